#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mv {

class TProject;
class TDevComp;

// The first tag component of each external tag name, in block address and
// component order. The index is made on the first look-up, so a file that
// names no tags costs no pass over the blocks.
class TagIndex {
 public:
  explicit TagIndex(TProject& p) : p_(p) {}
  // The tag component of that name, taken for change; null when none.
  TDevComp* Find(const std::string& name) const;

 private:
  TProject& p_;
  mutable bool made_ = false;
  mutable std::unordered_map<std::string, std::pair<uint16_t, uint16_t>> first_;  // address, component
};

// A cyclic archive of tag values kept by the controller runtime.
struct TTagArchive {
  int32_t ArcId = 1;
  std::string Name;  // at most 32 characters, unique
  int32_t Period = 1000;
  int32_t Size = 100;
  std::string Description;  // at most 255 characters
  bool operator==(const TTagArchive&) const = default;
};

struct ArchiveFileResult {
  bool ok = true;
  std::string message;
};

class TagArchiveList {
 public:
  std::vector<TTagArchive> items;
  void Clear() { items.clear(); }
  int32_t NextFreeArcId() const;
  const TTagArchive* FindById(int32_t id) const;
  // Removes an archive: its tags get no archive; the last record takes its place.
  void Remove(TProject& p, size_t index);
};

// The ".atg" text of a project; reading assigns TagArcId of the tag components.
std::string WriteTagArchives(const TProject& p);
ArchiveFileResult ReadTagArchives(TProject& p, std::string_view text, const std::string& fileName);

}  // namespace mv
