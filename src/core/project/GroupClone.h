#pragma once
// Cloning a group: its subtree of groups and the blocks it shows, with
// replacements in the names, and references redirected inside the copy.
#include <cstdint>
#include <string>

namespace mv {

class TProject;

struct CloneOptions {
  bool extended = false;
  std::string oldText, newText;  // fast clone
  std::string filter;            // extended: mask list, blank means "*"
  std::string find[3], replace[3];
  bool cloneGroups = true;
  bool cloneBlocks = true;
};
struct CloneResult {
  bool ok = false;
  int32_t newGroupId = 0;
  size_t blocks = 0;  // taken blocks
  std::string message;
};
CloneResult CloneGroup(TProject& p, int32_t id, CloneOptions o);

}  // namespace mv
