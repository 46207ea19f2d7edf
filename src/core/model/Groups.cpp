/*
 * Keeps the group tree as a flat list of filter records linked by ParentId, and applies it to the
 * project's blocks. Subtree and GroupsInTreeOrder sort siblings with TreeLess and walk with
 * ChildIndex and an explicit stack, which copes with duplicate ids, self-parents and cycles.
 * GroupFilter turns a group's masks and marks into a filter string, and PassesFilter tests that
 * string against a block's name and GroupStr. The commands that add, delete, move or rename groups
 * or change marks edit the TProject directly and set its Modified flag.
 */
#include "Groups.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "../text/Mask.h"
#include "../text/Str.h"
#include "../text/Translit.h"
#include "Project.h"

namespace mv {

TFilterRec* GroupList::Find(int32_t id) {
  // Linear search, so with duplicate ids the first record in items wins; ChildIndex::First
  // reproduces this.
  for (auto& g : items)
    if (g.Id == id) return &g;
  return nullptr;
}

const TFilterRec* GroupList::Find(int32_t id) const {
  for (const auto& g : items)
    if (g.Id == id) return &g;
  return nullptr;
}

int32_t GroupList::NewId() const {
  std::set<int32_t> used;
  for (const auto& g : items) used.insert(g.Id);
  // Starts at 1 because 0 stands for the root; ids {1, 2, 4} give 3.
  int32_t id = 1;
  while (used.count(id)) ++id;
  return id;
}

namespace {
bool TreeLess(const TFilterRec* a, const TFilterRec* b) {
  // Compares the case-insensitive name first, then the exact name, then Id, so siblings with equal
  // names still get a fixed order.
  std::string ua = UpperText(a->Name), ub = UpperText(b->Name);
  if (ua != ub) return ua < ub;
  if (a->Name != b->Name) return a->Name < b->Name;
  return a->Id < b->Id;
}
}  // namespace

std::vector<const TFilterRec*> GroupList::Children(int32_t parentId) const {
  std::vector<const TFilterRec*> r;
  for (const auto& g : items)
    if (g.ParentId == parentId && g.Id != parentId) r.push_back(&g);
  std::sort(r.begin(), r.end(), TreeLess);
  return r;
}

namespace {

// The children of every group in tree order, found in one pass over the
// records rather than one pass per group.
class ChildIndex {
 public:
  explicit ChildIndex(const GroupList& g) {
    for (const auto& r : g.items) {
      // try_emplace keeps the first record for a duplicated id, matching Find.
      first_.try_emplace(r.Id, &r);
      // The children of all records sharing an id are pooled under that id.
      if (r.ParentId != r.Id) kids_[r.ParentId].push_back(&r);
    }
    for (auto& [parent, v] : kids_) std::sort(v.begin(), v.end(), TreeLess);
  }
  const std::vector<const TFilterRec*>& Of(int32_t id) const {
    static const std::vector<const TFilterRec*> none;
    auto it = kids_.find(id);
    return it == kids_.end() ? none : it->second;
  }
  // The first record with the number, as GroupList::Find gives it.
  const TFilterRec* First(int32_t id) const { return first_.at(id); }

 private:
  std::unordered_map<int32_t, std::vector<const TFilterRec*>> kids_;
  std::unordered_map<int32_t, const TFilterRec*> first_;
};

// Depth first in tree order with a stack of its own: a damaged file may
// chain its groups deeper than the call stack goes. The seen set guards
// against a cycle.
void AppendSubtree(const TFilterRec* g, const ChildIndex& kids, std::vector<const TFilterRec*>& out) {
  std::set<int32_t> seen;
  std::vector<const TFilterRec*> stack{g};
  while (!stack.empty()) {
    const TFilterRec* n = stack.back();
    stack.pop_back();
    // Ids already emitted are skipped, so a cycle or a duplicated id ends that branch instead of
    // repeating it.
    if (!seen.insert(n->Id).second) continue;
    out.push_back(n);
    const auto& c = kids.Of(n->Id);
    // Children are pushed in reverse so the first one in tree order is popped next. This gives
    // pre-order: the parent, then its first child's whole subtree, then the next child.
    stack.insert(stack.end(), c.rbegin(), c.rend());
  }
}

}  // namespace

std::vector<const TFilterRec*> GroupList::Subtree(int32_t id) const {
  std::vector<const TFilterRec*> out;
  // An unknown id gives an empty list; the child index is rebuilt on every call.
  if (const TFilterRec* g = Find(id)) AppendSubtree(g, ChildIndex(*this), out);
  return out;
}

bool GroupList::IsDescendant(int32_t id, int32_t ofId) const {
  for (const auto* g : Subtree(ofId))
    if (g->Id == id && id != ofId) return true;
  return false;
}

std::vector<const TFilterRec*> GroupsInTreeOrder(const GroupList& g) {
  std::vector<const TFilterRec*> out;
  ChildIndex kids(g);
  // Each top group from the first record with its number, as Subtree takes it.
  for (const auto* top : kids.Of(0)) AppendSubtree(kids.First(top->Id), kids, out);
  return out;
}

std::string GroupList::Write() const {
  std::string out;
  for (const auto& g : items) {
    out += "~\r\n";
    out += DecStr(g.Id) + "\r\n";
    out += DecStr(g.ParentId) + "\r\n";
    out += g.Name + "\r\n";
    out += g.Masks;
    if (!IsBlank(g.Marks)) out += "/*GROUPS*/" + g.Marks;
    out += "\r\n";
  }
  return out;
}

GroupFileResult GroupList::Read(std::string_view text, const std::string& fileName) {
  items.clear();
  GroupFileResult res;
  auto fail = [&] {
    res.ok = false;
    res.message = "Ошибка чтения файла:\r\n" + fileName;
  };
  // Text after a NUL is dropped and the read is reported as failed, but the records before it are
  // still loaded.
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    fail();
    text = text.substr(0, nul);
  }
  // The writer ends every line; a last line without its end was cut short.
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') fail();
  auto lines = SplitLines(text);
  size_t i = 0;
  while (i < lines.size()) {
    // Lines outside records are skipped until the next "~".
    if (lines[i] != "~") {
      ++i;
      continue;
    }
    // A record needs the "~" line plus four more. With "~" at index 10, indices up to 14 are
    // needed, so a text of 14 lines (last index 13) is too short.
    if (i + 4 >= lines.size()) {
      fail();  // a record cut short
      break;
    }
    auto id = ParseInt(lines[i + 1]);
    auto parent = ParseInt(lines[i + 2]);
    if (!id || !parent) {
      fail();
      // Only the "~" line is passed over, so the search for the next record resumes inside the
      // broken one.
      i += 1;
      continue;
    }
    TFilterRec g;
    g.Id = *id;
    g.ParentId = *parent;
    // Names are cut to 64 bytes, the same limit AddGroup applies.
    g.Name = std::string(lines[i + 3].substr(0, 64));
    auto l5 = lines[i + 4];
    auto p = l5.find("/*GROUPS*/");
    if (p == std::string_view::npos) {
      g.Masks = std::string(l5);
    } else {
      g.Masks = std::string(l5.substr(0, p));
      g.Marks = std::string(l5.substr(p + 10));
    }
    items.push_back(std::move(g));
    i += 5;
  }
  return res;
}

std::string GroupFilter(const TProject& p, int32_t groupId, bool withSubgroups) {
  const TFilterRec* g = p.Groups.Find(groupId);
  if (!g) return {};
  std::string masks = g->Masks;
  // The group's own marks get a trailing ";" so further marks can be appended.
  std::string marks = g->Marks.empty() ? std::string() : g->Marks + ";";
  // A folder group ("---") with descendants uses their masks and marks in tree order instead of
  // its own; sub[0] is the group itself and is skipped. For children with masks "A*" and "B*",
  // masks becomes "A*;B*;".
  if (withSubgroups && g->Masks == "---") {
    auto sub = p.Groups.Subtree(groupId);
    if (sub.size() > 1) {
      masks.clear();
      for (size_t k = 1; k < sub.size(); ++k) {
        masks += sub[k]->Masks + ";";
        if (!sub[k]->Marks.empty()) marks += sub[k]->Marks + ";";
      }
    }
  }
  // A mark held by the group's schema is appended to the marks.
  if (const std::string* m = p.Schemas.MarkOf(groupId)) {
    if (!marks.empty()) marks += ";";
    marks += *m;
  }
  // CR separates masks from marks: masks "A*" and own mark "M" give "A*\r;M;".
  return marks.empty() ? masks : masks + "\r;" + marks;
}

bool PassesFilter(std::string_view name, std::string_view groupStr, std::string_view filter) {
  std::string_view maskPart = filter, markPart;
  // Everything after CR is the mark list; without a CR the whole filter is masks.
  auto cr = filter.find('\r');
  if (cr != std::string_view::npos) {
    maskPart = filter.substr(0, cr);
    markPart = filter.substr(cr + 1);
  }
  auto masks = SplitWords(TrimView(maskPart), ';');
  // No masks and no marks is the root's filter and passes every block. No masks but some marks
  // leaves only the mark test.
  if (masks.empty()) {
    if (markPart.empty()) return true;
  } else {
    for (auto m : masks)
      if (MatchMask(name, m)) return true;
  }
  if (groupStr.empty() || markPart.empty()) return false;
  // Wrapping in ";" makes the search match whole items, so a block marked "AB" does not pass mark
  // "A".
  std::string list = ";" + std::string(markPart) + ";";
  for (auto item : SplitWords(groupStr, ';'))
    if (list.find(";" + std::string(item) + ";") != std::string::npos) return true;
  return false;
}

bool BlockInFilter(const TBaseDevice& d, std::string_view filter) { return PassesFilter(d.Name, d.GroupStr, filter); }

std::vector<uint16_t> BlocksOfGroup(const TProject& p, int32_t groupId, bool complement) {
  // Group 0 uses the empty filter, so every existing block is returned, or none with complement.
  std::string filter = groupId == 0 ? std::string() : GroupFilter(p, groupId, true);
  std::vector<uint16_t> out;
  for (size_t a = 0; a < p.DeviceCount(); ++a)
    if (p.Dev(a) && BlockInFilter(*p.Dev(a), filter) != complement) out.push_back(static_cast<uint16_t>(a));
  return out;
}

int32_t AddGroup(TProject& p, int32_t parentId, std::string name, std::string masks, std::string marks) {
  TFilterRec g;
  g.Id = p.Groups.NewId();
  g.ParentId = parentId;
  // Cut to 64 bytes, like names read from a file.
  g.Name = name.substr(0, 64);
  g.Masks = std::move(masks);
  g.Marks = std::move(marks);
  p.Groups.items.push_back(g);
  p.Modified = true;
  return g.Id;
}

bool DeleteGroup(TProject& p, int32_t id) {
  if (id == 0 || !p.Groups.Find(id)) return false;
  std::set<int32_t> gone;
  // Ids are gathered first, so the schemas and every record with one of these ids, duplicates
  // included, are removed together.
  for (const auto* g : p.Groups.Subtree(id)) gone.insert(g->Id);
  for (int32_t g : gone) p.Schemas.Remove(g);
  auto& v = p.Groups.items;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const TFilterRec& g) { return gone.count(g.Id) > 0; }), v.end());
  p.Modified = true;
  return true;
}

bool MoveGroup(TProject& p, int32_t id, int32_t newParentId) {
  TFilterRec* g = p.Groups.Find(id);
  // Moving a group to its current parent counts as no change and returns false.
  if (!g || id == newParentId || g->ParentId == newParentId) return false;
  if (newParentId != 0 && !p.Groups.Find(newParentId)) return false;
  // Dropping a group onto one of its own descendants would cut the subtree off the tree.
  if (p.Groups.IsDescendant(newParentId, id)) return false;
  g->ParentId = newParentId;
  p.Modified = true;
  return true;
}

namespace {

void RenameBlock(TBaseDevice& d, const RenameOptions& o) {
  d.Name = ReplaceAll(d.Name, o.find, o.replace);
  // The tag name is transliterated after the replacement. The OPC names of variable tag components
  // are then rebuilt from the renamed block.
  d.TagName = TranslitTagName(ReplaceAll(d.TagName, o.find, o.replace));
  d.GroupStr = ReplaceAll(d.GroupStr, o.find, o.replace);
  for (size_t i = 0; i < d.Comps.size(); ++i)
    if (d.Comps[i].IsVar && d.Comps[i].IsTag) d.Comps[i].SetOpcTagName(d.MakeOpcTagName(i, true));
}

void RenameOne(TProject& p, int32_t id, const RenameOptions& o, std::set<uint16_t>& done, size_t& count) {
  // The blocks the group shows are taken before its own filter changes.
  auto blocks = BlocksOfGroup(p, id);
  if (TFilterRec* g = p.Groups.Find(id)) {
    g->Name = ReplaceAll(g->Name, o.find, o.replace).substr(0, 64);
    g->Masks = ReplaceAll(g->Masks, o.find, o.replace);
    g->Marks = ReplaceAll(g->Marks, o.find, o.replace);
    if (const std::string* m = p.Schemas.MarkOf(id)) p.Schemas.SetMark(id, ReplaceAll(*m, o.find, o.replace));
  }
  for (uint16_t a : blocks) {
    // A block shown by several of the groups is renamed once.
    if (!done.insert(a).second) continue;
    if (TBaseDevice* d = p.Edit(a)) {
      RenameBlock(*d, o);
      ++count;
    }
  }
  if (!o.subgroups) return;
  std::vector<int32_t> kids;
  // Child ids are copied before recursing, so the list stays fixed while the children's names are
  // edited.
  for (const auto* c : p.Groups.Children(id)) kids.push_back(c->Id);
  for (int32_t k : kids) RenameOne(p, k, o, done, count);
}

}  // namespace

size_t RenameGroup(TProject& p, int32_t id, const RenameOptions& o) {
  // An empty search string renames nothing and leaves Modified unset.
  if (!p.Groups.Find(id) || o.find.empty()) return 0;
  std::set<uint16_t> done;
  size_t count = 0;
  RenameOne(p, id, o, done, count);
  // Set whenever the group exists, even if nothing matched.
  p.Modified = true;
  return count;
}

bool HasMark(std::string_view groupStr, std::string_view mark) {
  std::string list = ";" + std::string(groupStr) + ";";
  // For example, "AB;C" has mark "C" but not "A".
  return list.find(";" + std::string(mark) + ";") != std::string::npos;
}

void AddMarkTo(std::string& groupStr, std::string_view mark) {
  if (HasMark(groupStr, mark)) return;
  // A separator is added only when missing: "A" plus "B" gives "A;B", and "A;" plus "B" also gives
  // "A;B".
  if (!groupStr.empty() && groupStr.back() != ';') groupStr += ';';
  groupStr += mark;
}

size_t AddMarks(TProject& p, const std::vector<uint16_t>& blocks, const std::vector<std::string>& marks) {
  size_t n = 0;
  for (uint16_t a : blocks)
    if (TBaseDevice* d = p.Edit(a)) {
      for (const auto& m : marks)
        if (!IsBlank(m)) AddMarkTo(d->GroupStr, Trim(m));
      // Counted for every existing block, whether or not any mark was new.
      ++n;
    }
  if (n) p.Modified = true;
  return n;
}

size_t RemoveMarks(TProject& p, const std::vector<uint16_t>& blocks, const std::vector<std::string>& marks) {
  size_t n = 0;
  for (uint16_t a : blocks)
    if (TBaseDevice* d = p.Edit(a)) {
      for (const auto& raw : marks) {
        std::string m = Trim(raw);
        if (m.empty()) continue;
        std::string list = ";" + d->GroupStr + ";";
        // Removing "B" from GroupStr "A;B;C": ";A;B;C;" has ";B;" at 2, which is B's index in
        // GroupStr, so "B;" is erased, leaving "A;C". Only the first occurrence of each mark is
        // removed.
        auto pos = list.find(";" + m + ";");
        if (pos == std::string::npos) continue;
        // The mark and the character after it go (pos is that of the mark in GroupStr).
        d->GroupStr.erase(pos, m.size() + 1);
      }
      ++n;
    }
  if (n) p.Modified = true;
  return n;
}

std::vector<std::string> ExistingMarks(const TProject& p) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto take = [&](std::string_view list) {
    for (auto item : SplitWords(list, ';')) {
      if (IsBlank(item)) continue;
      std::string s(item);
      if (seen.insert(s).second) out.push_back(s);
    }
  };
  // Block marks are collected before group marks. Group Marks that are exactly "---" are skipped.
  for (const TBaseDevice* d : p.Blocks())
    if (d) take(d->GroupStr);
  for (const auto* g : GroupsInTreeOrder(p.Groups))
    if (g->Marks != "---") take(g->Marks);
  return out;
}

std::vector<int32_t> GroupsContaining(const TProject& p, const TBaseDevice& d) {
  std::vector<int32_t> out;
  for (const auto* g : GroupsInTreeOrder(p.Groups)) {
    std::string f = GroupFilter(p, g->Id, false);
    // Groups whose filter starts with "---" are skipped; only groups with a filter of their own
    // are reported.
    if (StartsWith(f, "---")) continue;
    if (BlockInFilter(d, f)) out.push_back(g->Id);
  }
  return out;
}

}  // namespace mv
