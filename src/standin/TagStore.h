#pragma once
// The tags of a stand-in runtime: typed values with a change counter, shared
// by its tag-bus and mvsvr servers. All access goes through the store's lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mv::standin {

struct ServedTag {
  std::string name;  // Windows-1251
  int32_t type = 2;  // 1..5
  int64_t i = 0;     // BOOL, INT, LONG
  double d = 0;      // DOUBLE
  std::string s;     // STRING
  uint64_t version = 1;  // raised by every change of the value
  uint8_t props = 0;
  uint8_t flags = 0;
};

class TagStore {
 public:
  std::mutex& Mutex() const { return m_; }

  // The functions below expect the caller to hold Mutex().
  int Add(std::string name, int32_t type, std::string_view initialText = "0");
  void Remove(int index);
  void ChangeType(int index, int32_t type);
  size_t Count() const { return tags_.size(); }
  ServedTag& At(int index) { return tags_[static_cast<size_t>(index)]; }
  const ServedTag& At(int index) const { return tags_[static_cast<size_t>(index)]; }
  int Find(std::string_view name) const;
  // Raised whenever tags are added, removed or change their type.
  uint64_t ListVersion() const { return listVersion_; }

  // Stores a value converted to the tag's type; the version rises when the
  // value changed.
  void SetInt(int index, int64_t v);
  void SetDouble(int index, double v);
  void SetText(int index, std::string_view v);
  // The value as text (as a tag shows it) and as the 32-bit integer the
  // mvsvr protocol carries.
  std::string Text(int index) const;
  int32_t AsInt32(int index) const;

  // One step of the slow drift of a demo: numbers move, switches toggle now
  // and then.
  void Drift(uint64_t step);

 private:
  void Touch(ServedTag& t) { ++t.version; }
  mutable std::mutex m_;
  std::vector<ServedTag> tags_;
  uint64_t listVersion_ = 1;
};

}  // namespace mv::standin
