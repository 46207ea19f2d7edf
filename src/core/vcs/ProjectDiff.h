#pragma once
// Comparing two projects by what they hold: blocks with their components and
// command lists, groups, schemas (layout included), archives, messages, the
// settings and the COM threads. The XML copy, the program id of a save, line
// ends and the order of equal items in a file are no differences, nor is the
// numbering of the processing order: a block counts as moved in it only when
// its place relative to the other blocks changed.
//
// Texts are Windows-1251, values shown as the lists show them.
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class TProject;
class TBaseDevice;
class TDevComp;
struct ProjectSettings;
struct TslComment;

enum class DiffKind : uint8_t { Settings, Block, Group, Schema, Archive, Message };
enum class DiffChange : uint8_t { Added, Removed, Changed };

// One changed field. field is a fixed English key (FieldCaption gives the
// caption people read); component names the block's component it belongs
// to; addr names the block of a schema's brick or line (-1 none).
struct FieldDiff {
  std::string field;
  std::string component;
  int32_t addr = -1;
  std::string oldValue, newValue;
};

struct DiffEntry {
  DiffKind kind = DiffKind::Block;
  DiffChange change = DiffChange::Changed;
  int32_t id = 0;      // block address; group, archive or message id; the group of a schema
  std::string type;    // a block's type
  std::string title;   // block name line, group name, schema alias, archive name, message text
  std::vector<FieldDiff> fields;
};

struct ProjectDiff {
  std::vector<DiffEntry> entries;  // settings, blocks by address, groups, schemas, archives, messages
  bool Equal() const { return entries.empty(); }
};

ProjectDiff DiffProjects(const TProject& oldP, const TProject& newP);

// Keys and captions.
const char* KindKey(DiffKind k);       // "block" ...
const char* KindCaption(DiffKind k);   // "Блоки" ...
const char* ChangeKey(DiffChange c);   // "added", "removed", "changed"
std::string FieldCaption(const std::string& field);

// Helpers shared with the merge.

// The place of every block in the processing order (index by address, -1 free).
std::vector<int32_t> OrderRanks(const TProject& p);
// The blocks present in both projects whose place in the processing order
// moved relative to the others (those outside a longest run kept in order).
std::vector<uint16_t> MovedInOrder(const TProject& a, const TProject& b);
// The project settings one by one: a key, the value as text, and a copy.
struct SettingField {
  const char* key;
  std::string (*get)(const ProjectSettings&);
  void (*copy)(ProjectSettings& to, const ProjectSettings& from);
};
const std::vector<SettingField>& SettingFields();
// The settings as a save stores them (default line speeds, addresses normalised).
ProjectSettings NormalizedSettings(ProjectSettings s);
// The comparisons of a component, one per field key; equal components by
// every field are equal components as the file keeps them.
struct CompField {
  const char* key;
  bool (*same)(const TDevComp& a, const TDevComp& b);
  void (*copy)(TDevComp& to, const TDevComp& from);
};
const std::vector<CompField>& CompFields();
bool SameSavedComp(const TDevComp& a, const TDevComp& b);
// A component's value of a field as the lists show it (references resolved in p).
std::string CompFieldText(const TProject& p, const TDevComp& c, const std::string& key);
// "TRIG.Пуск насоса 1.Output", "~" in front when inverted, "пустая", "CONST.05".
std::string RefDisplay(const TProject& p, const TDevComp& c);
// The components of b aligned to those of a (by name and kind): for every
// component of a, the index in b or -1; same when the lists match one to one.
std::vector<int> AlignComps(const TBaseDevice& a, const TBaseDevice& b, bool* same = nullptr);
// Whether two blocks of a type keep the same state beside their components
// (step tables, counts).
bool SameTypeState(const TBaseDevice& a, const TBaseDevice& b);
// The comments of b paired with those of a (index in b or -1): equal ones
// first, then those with the same caption, then those at the same place.
std::vector<int> MatchComments(const std::vector<TslComment>& a, const std::vector<TslComment>& b);
// Whether two blocks hold the same project data as the file keeps it (order aside).
bool SameSavedBlock(const TBaseDevice& a, const TBaseDevice& b);
// What the file writes of a command list (its lines, each with CR LF).
std::string SavedCmdList(const std::string& cmdList);
// "0012 TRIG [PUMP1]Насос 1" and the name line alone.
std::string BlockTitle(const TBaseDevice& d);

}  // namespace mv
