#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TProject;
class TBaseDevice;

// A group of the group tree. A group does not own blocks: it is a filter.
struct TFilterRec {
  int32_t Id = 0;
  int32_t ParentId = 0;  // 0 = under the root
  std::string Name;      // at most 64 characters
  std::string Masks;     // ";"-separated name masks; "---" marks a folder group
  std::string Marks;     // ";"-separated group marks
  bool operator==(const TFilterRec&) const = default;
};

// Result of reading a group file.
struct GroupFileResult {
  bool ok = true;
  std::string message;  // the error box text when not ok
};

class GroupList {
 public:
  std::vector<TFilterRec> items;

  void Clear() { items.clear(); }
  TFilterRec* Find(int32_t id);
  const TFilterRec* Find(int32_t id) const;
  int32_t NewId() const;  // the smallest positive number not used
  // Children of a group (0 = the root) sorted by name, as the tree shows them.
  std::vector<const TFilterRec*> Children(int32_t parentId) const;
  // The group and all its descendants in tree order (the group first).
  std::vector<const TFilterRec*> Subtree(int32_t id) const;
  bool IsDescendant(int32_t id, int32_t ofId) const;

  // ".flt" text and reading.
  std::string Write() const;
  GroupFileResult Read(std::string_view text, const std::string& fileName);
};

// The filter of a group: masks, then CR ";" and the marks when there are marks.
std::string GroupFilter(const TProject& p, int32_t groupId, bool withSubgroups);
// Whether a block passes a filter (the root's empty filter passes every block).
bool PassesFilter(std::string_view name, std::string_view groupStr, std::string_view filter);
bool BlockInFilter(const TBaseDevice& d, std::string_view filter);

// Addresses of the blocks a group shows (0 = the root), in address order;
// with complement, the blocks that do not pass its filter.
std::vector<uint16_t> BlocksOfGroup(const TProject& p, int32_t groupId, bool complement = false);

// Group commands on the project.
int32_t AddGroup(TProject& p, int32_t parentId, std::string name, std::string masks, std::string marks);
// Removes the group, its descendants and their schemas. False for the root or a missing group.
bool DeleteGroup(TProject& p, int32_t id);
// Moves a group under another node (0 = the root). Refused for the group
// itself, its current parent, and any of its own descendants.
bool MoveGroup(TProject& p, int32_t id, int32_t newParentId);

struct RenameOptions {
  std::string find;
  std::string replace;
  bool subgroups = true;
};
// Rename with replacement; returns the number of blocks processed.
size_t RenameGroup(TProject& p, int32_t id, const RenameOptions& o);


// Adds or removes marks on the given blocks; returns how many were processed.
size_t AddMarks(TProject& p, const std::vector<uint16_t>& blocks, const std::vector<std::string>& marks);
size_t RemoveMarks(TProject& p, const std::vector<uint16_t>& blocks, const std::vector<std::string>& marks);
// Adds one mark to a group list unless present (";" inserted as needed).
void AddMarkTo(std::string& groupStr, std::string_view mark);
bool HasMark(std::string_view groupStr, std::string_view mark);

// Every distinct mark of blocks and groups, in first-found order.
std::vector<std::string> ExistingMarks(const TProject& p);
// Groups (tree order) whose filter without subgroups contains the block.
std::vector<int32_t> GroupsContaining(const TProject& p, const TBaseDevice& d);

// All groups in tree order.
std::vector<const TFilterRec*> GroupsInTreeOrder(const GroupList& g);

}  // namespace mv
