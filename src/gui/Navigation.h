#pragma once
// The navigation history of block selections: at most 101 entries, newest
// first, with a current position.
#include <cstddef>
#include <cstdint>
#include <deque>

namespace mv {

class NavigationHistory {
 public:
  struct Entry {
    uint16_t addr = 0;
    int32_t groupId = 0;  // 0: no group was selected
  };
  static constexpr size_t kMax = 101;

  void Record(uint16_t addr, int32_t groupId);
  bool CanBack() const { return pos_ + 1 < entries_.size(); }
  bool CanForward() const { return pos_ > 0 && !entries_.empty(); }
  // Moves one entry older / newer (staying put at either end); the entry then current.
  const Entry* Back();
  const Entry* Forward();
  void Clear() {
    entries_.clear();
    pos_ = 0;
  }
  size_t size() const { return entries_.size(); }

 private:
  std::deque<Entry> entries_;  // newest first
  size_t pos_ = 0;
};

}  // namespace mv
