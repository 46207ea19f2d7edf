/*
 * Copies a group's subtree of groups and the blocks the group shows, applying up to three
 * find-and-replace pairs to names, masks, marks and tag names. Fast mode builds the filter and one
 * pair from the old and new text; extended mode uses the options as given. Group copies get fresh
 * ids linked through a map. Blocks are then recreated in processing order, and a final pass points
 * references between copied blocks at their copies.
 */
#include "GroupClone.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "../model/Groups.h"
#include "../model/Project.h"
#include "../text/Str.h"
#include "Factory.h"

namespace mv {

CloneResult CloneGroup(TProject& p, int32_t id, CloneOptions o) {
  CloneResult res;
  const TFilterRec* sel = p.Groups.Find(id);
  if (!sel) return res;
  if (!o.extended) {
    if (IsBlank(o.oldText) || IsBlank(o.newText)) return res;
    // Fast mode: old text "P1" gives the filter "*P1*", so only blocks whose name contains P1 are
    // copied.
    o.cloneGroups = o.cloneBlocks = true;
    o.filter = "*" + o.oldText + "*";
    o.find[0] = o.oldText;
    o.replace[0] = o.newText;
    o.find[1] = o.find[2] = o.replace[1] = o.replace[2] = "";
  } else {
    if (!o.cloneGroups && !o.cloneBlocks) return res;
    if (IsBlank(o.filter)) o.filter = "*";
  }
  auto repl = [&](std::string s) {
    for (int k = 0; k < 3; ++k)
      if (!o.find[k].empty()) s = ReplaceAll(s, o.find[k], o.replace[k]);
    return s;
  };

  // The blocks the selected group shows, taken before anything is added.
  std::vector<uint16_t> taken;
  for (uint16_t a : BlocksOfGroup(p, id))
    if (PassesFilter(p.Dev(a)->Name, "", o.filter)) taken.push_back(a);

  if (o.cloneGroups) {
    std::unordered_map<int32_t, int32_t> newIds;
    std::vector<TFilterRec> copies;
    int32_t parentOfSel = sel->ParentId;
    // The subtree is copied out before new groups are appended to the same list.
    for (const auto* g : p.Groups.Subtree(id)) copies.push_back(*g);
    for (auto& c : copies) {
      TFilterRec n;
      n.Id = p.Groups.NewId();
      newIds[c.Id] = n.Id;
      n.ParentId = (c.Id == id) ? parentOfSel : newIds[c.ParentId];
      // Group names are cut to 64 characters after replacement.
      n.Name = repl(c.Name).substr(0, 64);
      n.Masks = repl(c.Masks);
      n.Marks = repl(c.Marks);
      p.Groups.items.push_back(n);
    }
    res.newGroupId = newIds[id];
  }

  if (o.cloneBlocks) {
    std::stable_sort(taken.begin(), taken.end(),
                     [&](uint16_t a, uint16_t b) { return p.Dev(a)->Order < p.Dev(b)->Order; });
    std::unordered_map<uint16_t, uint16_t> newAddr;
    std::vector<uint16_t> created;
    for (uint16_t a : taken) {
      const TBaseDevice* src = p.Dev(a);
      auto r = CreateBlockAsDialog(p, src->DevType, repl(src->Name), repl(src->TagName), id);
      if (!r.created) continue;
      TBaseDevice* n = p.Edit(r.addr);
      // The source is looked up again, since creating the clone has edited the project.
      src = p.Dev(a);
      n->Comps = src->Comps;
      n->CopyTypeState(*src);
      for (size_t i = 0; i < n->Comps.size(); ++i) {
        auto& c = n->Comps[i];
        if (c.IsVar && c.IsTag) c.SetOpcTagName(n->MakeOpcTagName(i, true));
        c.OnlineIndex = 0;
        c.OnlineValid = 0;
      }
      newAddr[a] = r.addr;
      created.push_back(r.addr);
    }
    // This runs only after every clone exists, so references to blocks later in order are
    // redirected too; references to blocks outside the clone stay unchanged.
    for (uint16_t na : created)
      for (auto& c : p.Edit(na)->Comps) {
        auto it = newAddr.find(c.RefAddr);
        if (c.RefersToBlock() && it != newAddr.end()) c.RefAddr = it->second;
      }
  }
  res.ok = true;
  // Counts every block taken, including any whose creation failed.
  res.blocks = taken.size();
  res.message = "Склонировано логических блоков: " + DecStr(static_cast<int64_t>(taken.size()));
  p.Modified = true;
  return res;
}

}  // namespace mv
