/*
 * Edit commands act on the components of one block and on groups of blocks. Single-block commands
 * find a component by index and change its reference, inverter or tag fields. Group commands take
 * block addresses, usually from TypeGroup, reach each block through TProject::Edit and skip
 * addresses without a block; they match components by output number or by name. The commands
 * return whether something changed or how many components changed. Only CorrectTagNames and
 * CopyBlock set p.Modified; the rest leave that to the caller.
 */
#include "Editing.h"

#include <algorithm>

#include "../text/Str.h"
#include "../text/Translit.h"
#include "Factory.h"
#include "../model/Project.h"
#include "../model/TagSettings.h"

namespace mv {

bool ToggleInverter(TBaseDevice& d, size_t comp) {
  // at() throws std::out_of_range for an index past the components, so the index must be valid.
  TDevComp& c = d.Comps.at(comp);
  // Only inputs whose reference address is at most 0x6FFF can be inverted; any higher reference is
  // refused unchanged.
  if (!c.IsInp || c.RefAddr > 0x6FFF) return false;
  c.Invertor = c.Invertor ? 0 : 1;
  return true;
}

bool SetInputEmpty(TBaseDevice& d, size_t comp) {
  TDevComp& c = d.Comps.at(comp);
  if (!c.IsInp) return false;
  c.RefAddr = kRefEmpty;
  c.RefNum = 0;
  c.Invertor = 0;
  return true;
}

bool SetInputConstant(TBaseDevice& d, size_t comp, uint8_t value) {
  TDevComp& c = d.Comps.at(comp);
  if (!c.IsInp) return false;
  c.RefAddr = kRefConst;
  c.RefNum = value;
  c.Invertor = 0;  // a constant is never inverted
  return true;
}

bool ToggleTag(TBaseDevice& d, size_t comp) {
  TDevComp& c = d.Comps.at(comp);
  if (!c.IsVar) return false;
  // Removing a tag clears only its flag; its access, save kind and external name stay as they
  // were.
  if (c.IsTag) {
    c.IsTag = 0;
    return true;
  }
  if (!d.Project) return false;
  // The dialog state is driven as a user would drive it. Read is switched on and the rules
  // applied, then write is switched on through ClickAccess, and the rules run again against the
  // component's Access.
  TagDialogState s = TagDialogState::Open(c);
  s.read = true;
  s.ApplyRules(c.Access);
  s.write = true;
  s.ClickAccess(d, comp);
  s.ApplyRules(c.Access);
  return s.Apply(*d.Project, d, comp);
}

bool ToggleSaveKind(TBaseDevice& d, size_t comp, uint8_t kind) {
  TDevComp& c = d.Comps.at(comp);
  if (!c.IsTag) return false;
  // Example: kind 2 on a tag saved as 2 clears it to 0; kind 2 on a tag saved as 1 changes it to
  // 2.
  c.TagSaveable = c.TagSaveable == kind ? 0 : kind;
  return true;
}

bool FullTagSetup(TBaseDevice& d) {
  bool changed = false;
  for (size_t i = 0; i < d.Comps.size(); ++i) {
    TDevComp& c = d.Comps[i];
    if (!c.IsVar || c.IsTag) continue;
    c.IsTag = 1;
    // New tags get external type 1 and the component's own Access, and a name built from the
    // component's index.
    c.TagExtType = 1;
    c.TagAccess = c.Access;
    c.SetOpcTagName(d.MakeOpcTagName(i, true));
    changed = true;
  }
  return changed;
}

bool RemoveAllTags(TBaseDevice& d) {
  bool changed = false;
  for (auto& c : d.Comps)
    if (c.IsTag) {
      c.IsTag = 0;
      // The external name is cleared as well, unlike ToggleTag, which drops only the flag.
      c.SetOpcTagName("");
      changed = true;
    }
  return changed;
}

std::vector<uint16_t> TypeGroup(const TProject& p, const std::vector<uint16_t>& shown, const std::string& type) {
  std::vector<uint16_t> out;
  for (uint16_t a : shown)
    if (const TBaseDevice* d = p.Dev(a); d && d->DevType == type) out.push_back(a);
  return out;
}

size_t CopyValueToGroup(TProject& p, const std::vector<uint16_t>& group, const TBaseDevice& src, size_t comp) {
  const TDevComp& from = src.Comps.at(comp);
  // The value is converted once, and the same decimal text is written to every target.
  std::string value = DecStr(IntOr(from.Value));
  size_t n = 0;
  for (uint16_t a : group) {
    TBaseDevice* d = p.Edit(a);
    // Matching is by output number, not by index, so blocks with a different component layout
    // still get the right output. A block that lacks the output is skipped, and the source block
    // is updated too when its address is in the group.
    int o = d ? d->FindOutput(from.Num) : -1;
    if (o < 0) continue;
    d->Comps[static_cast<size_t>(o)].Value = value;
    ++n;
  }
  return n;
}

size_t CopyRefToGroup(TProject& p, const std::vector<uint16_t>& group, const TBaseDevice& src, size_t comp) {
  const TDevComp& from = src.Comps.at(comp);
  // Copied into locals first, since the source block may be one of the targets being written.
  uint16_t addr = from.RefAddr;
  uint8_t num = from.RefNum;
  std::string name = from.Name;
  size_t n = 0;
  for (uint16_t a : group) {
    TBaseDevice* d = p.Edit(a);
    if (!d) continue;
    // Every component with that name matches, input or not, and each match counts; the inverter is
    // left alone.
    for (auto& c : d->Comps)
      if (c.Name == name) {
        c.RefAddr = addr;
        c.RefNum = num;
        ++n;
      }
  }
  return n;
}

size_t CopyTagSettingsToGroup(TProject& p, const std::vector<uint16_t>& group, const TBaseDevice& src, size_t comp) {
  // Taken by value, since the source block may be among the targets written below.
  const TDevComp from = src.Comps.at(comp);
  size_t n = 0;
  for (uint16_t a : group) {
    TBaseDevice* d = p.Edit(a);
    int o = d ? d->FindOutput(from.Num) : -1;
    if (o < 0) continue;
    TDevComp& c = d->Comps[static_cast<size_t>(o)];
    c.IsTag = from.IsTag;
    c.TagAccess = from.TagAccess;
    c.TagSaveable = from.TagSaveable;
    c.TagExtType = from.TagExtType;
    c.TagArcId = from.TagArcId;
    c.TagMesId = from.TagMesId;
    c.TagMesUseText = from.TagMesUseText;
    c.SetTagMesText(from.TagMesText());
    // The name is rebuilt for the target block rather than copied, so each target gets its own
    // external name.
    c.SetOpcTagName(d->MakeOpcTagName(static_cast<size_t>(o), true));
    ++n;
  }
  return n;
}

TagNameCorrection CorrectTagNames(TProject& p, const std::vector<uint16_t>& blocks) {
  TagNameCorrection r;
  // Pads old names to 30 characters so the new names line up in a column; longer names are not
  // cut.
  auto pad = [](std::string s) {
    if (s.size() < 30) s.append(30 - s.size(), ' ');
    return s;
  };
  std::string lines;
  for (uint16_t a : blocks) {
    TBaseDevice* d = p.Edit(a);
    if (!d) continue;
    // The block's tag name is transliterated before the names are rebuilt, even when no component
    // changes; p.Modified is still set only when count is above 0.
    d->TagName = TranslitTagName(d->TagName);
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      TDevComp& c = d->Comps[i];
      if (!c.IsTag) continue;
      std::string fresh = d->MakeOpcTagName(i, true);
      // Only tags whose stored name differs from the rebuilt one are listed and counted.
      if (fresh == c.OpcTagName()) continue;
      lines += pad(c.OpcTagName()) + "     " + fresh + "\r\n";
      c.SetOpcTagName(fresh);
      ++r.count;
    }
  }
  if (r.count == 0) {
    r.report = "Корректировать нечего.";
    return r;
  }
  // Example: with two changes the report is the count line, a header row, then one row per change,
  // each ending in CR LF.
  r.report = "Выполнено " + DecStr(static_cast<int64_t>(r.count)) + " коррекций:\r\n" + pad("старые") + "     новые\r\n" + lines;
  p.Modified = true;
  return r;
}

int CopyBlock(TProject& p, const TBaseDevice& srcRef, const std::string& name, const std::string& tagTemplate,
              const std::string& groupStr, int32_t selectedGroupId) {
  uint16_t srcAddr = srcRef.Addr;
  // The copy goes through the same name and slot allocation as a block added by hand; only
  // components and type state come from the source.
  AddBlockResult r = CreateBlockAsDialog(p, srcRef.DevType, name, tagTemplate, selectedGroupId);
  if (!r.created) return -1;
  // srcRef supplies only the address and type; the components are read from the block found at
  // that address after the new one is placed.
  const TBaseDevice* src = p.Dev(srcAddr);
  TBaseDevice* n = p.Edit(r.addr);
  n->Comps = src->Comps;
  // Counts and tables of a type must agree with the copied components.
  n->CopyTypeState(*src);
  for (size_t i = 0; i < n->Comps.size(); ++i) {
    TDevComp& c = n->Comps[i];
    // Copied tags get names built for the new block, and the online state is reset so no live
    // value of the source carries over.
    if (c.IsVar && c.IsTag) c.SetOpcTagName(n->MakeOpcTagName(i, true));
    c.OnlineIndex = 0;
    c.OnlineValid = 0;
  }
  // groupStr replaces any group mark that CreateBlockAsDialog added from selectedGroupId.
  n->GroupStr = groupStr;
  p.Modified = true;
  return r.addr;
}

bool RunAllScripts(TProject& p) {
  bool changed = false;
  // Only blocks with a command list have anything to run.
  for (const TBaseDevice* d : p.Blocks())
    if (d && !d->CmdList.empty() && p.Edit(d->Addr)->ProcessCmdList()) changed = true;
  return changed;
}

std::vector<ReferringInput> ReferringInputs(const TProject& p, uint16_t addr, uint8_t num) {
  std::vector<ReferringInput> out;
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      // Any component with this reference matches, not only inputs; an inverted one shows "~" in
      // the inv column.
      if (c.RefAddr == addr && c.RefNum == num)
        out.push_back({d->Addr, i, c.Invertor ? "~" : "", d->DevType, d->Name + "\\" + c.Name});
    }
  }
  // Sorted by the upper-cased "block\component" text, then by type; stable_sort keeps the scan
  // order for full ties.
  std::stable_sort(out.begin(), out.end(), [](const ReferringInput& a, const ReferringInput& b) {
    std::string ka = UpperText(a.text), kb = UpperText(b.text);
    return ka != kb ? ka < kb : a.type < b.type;
  });
  return out;
}

}  // namespace mv
