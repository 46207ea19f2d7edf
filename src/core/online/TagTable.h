#pragma once
// Tags by name: sorted without regard to letter case (names that differ
// only in case are one tag), reachable by position in that order. The table
// owns its tags.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tags.h"

namespace mv {

// Orders Windows-1251 names as the tag lists show them: letter case of Latin
// and Cyrillic letters ignored, Ё beside Е. Negative, 0 or positive.
int CompareTagNames(std::string_view a, std::string_view b);
// A key that is equal for two names exactly when CompareTagNames gives 0.
std::string FoldTagName(std::string_view name);

class TTagTable {
 public:
  TTagTable() = default;
  ~TTagTable() { Clear(); }
  TTagTable(const TTagTable&) = delete;
  TTagTable& operator=(const TTagTable&) = delete;

  // A present tag of that name is freed and the new one takes its place.
  TTag* Add(std::unique_ptr<TTag> tag);
  // Add for many tags in one merge (a later tag of a name wins over an
  // earlier one); linear in the table size instead of one insertion each.
  void AddAll(std::vector<std::unique_ptr<TTag>> tags);
  int IndexOf(std::string_view name) const;
  TTag* Find(std::string_view name) const;
  TTag* Items(int i) const { return items_[static_cast<size_t>(i)].get(); }
  int Count() const { return static_cast<int>(items_.size()); }
  // Frees every tag marked for removal.
  void Purge();
  void Clear() { items_.clear(); }

 private:
  // Position of the first tag not ordered before the name.
  size_t LowerBound(std::string_view name) const;
  std::vector<std::unique_ptr<TTag>> items_;
};

}  // namespace mv
