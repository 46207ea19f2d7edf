#pragma once
// The three-way merge of whole projects on their model (never on text
// lines): what each side changed against the common base combines; the same
// field changed differently on both sides, or a thing removed on one side
// and changed on the other, is a conflict.
//
// Both sides number new things from the same free places, so blocks, groups,
// archives and messages that both sides added would meet at one address or
// id: ours keep theirs, theirs move to free ones, and every reference of
// theirs to them follows (blocks, schema bricks and lines, tags).
#include <cstdint>
#include <string>
#include <vector>

#include "ProjectDiff.h"

namespace mv {

class TProject;

enum class Prefer : uint8_t { None, Ours, Theirs };

struct MergeOptions {
  Prefer prefer = Prefer::None;  // settles every conflict that way
  // Theirs' new things keep their numbers and ours' move instead (for a
  // merge inside git, when git keeps a file of theirs as it is).
  bool oursMove = false;
};

struct MergeConflict {
  DiffKind kind = DiffKind::Block;
  int32_t id = 0;         // block address, group, archive or message id, the group of a schema
  std::string type;       // a block's type
  std::string title;      // name line, name, alias
  std::string field;      // key (FieldCaption)
  std::string component;  // a block's component or a schema's brick, line or comment
  std::string base, ours, theirs;  // as the lists show them; empty when absent
};

struct MergeResult {
  bool ok = false;  // merged (conflicts settled by the preference, if any)
  std::vector<MergeConflict> conflicts;
  std::vector<std::string> notes;  // what moved: "0012 -> 0015 AND Насос 2"
};

// Merges into out (an empty project). With conflicts and no preference, ok is
// false and out holds a partial result that must not be saved.
MergeResult MergeProjects(const TProject& base, const TProject& ours, const TProject& theirs, TProject& out,
                          const MergeOptions& options = {});

// The conflicts as people read them: per conflict the address and name line
// (or the thing), what, then the base, ours and theirs values on lines of their own.
std::string ConflictText(const std::vector<MergeConflict>& conflicts);

}  // namespace mv
