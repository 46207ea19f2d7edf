/*
 * Builds the rows of the block search, the tag table, the statistics text and the input and output
 * filter lists, each by scanning every block and component. Matching uses MatchMaskList against
 * "type.name" or "type.name.component" text. Most sorts are stable and compare upper-cased text,
 * so ties keep the table's address order. Also reads and writes filter presets and moves checked
 * rows in a list.
 */
#include "ProjectTables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "../platform/Fs.h"
#include "../text/Mask.h"
#include "../text/Str.h"
#include "Project.h"

namespace mv {

std::vector<BlockRow> SearchBlocks(const TProject& p, const std::string& text) {
  std::vector<BlockRow> out;
  if (IsBlank(text)) return out;
  // Wrapping the text in "*" lets it match anywhere; a blank search returns nothing.
  std::string mask = "*" + text + "*";
  for (const TBaseDevice* d : p.Blocks())
    if (d && MatchMaskList(d->DevType + "." + d->Name, mask)) out.push_back({d->Addr, d->DevType, d->Name});
  std::stable_sort(out.begin(), out.end(), [](const BlockRow& a, const BlockRow& b) {
    // Upper-cased copies are made on every comparison; equal type and name fall back to the
    // address.
    std::string ta = UpperText(a.type), tb = UpperText(b.type);
    if (ta != tb) return ta < tb;
    std::string na = UpperText(a.name), nb = UpperText(b.name);
    if (na != nb) return na < nb;
    return a.addr < b.addr;
  });
  return out;
}

std::vector<TagRow> TagTableRows(const TProject& p, const std::string& filter, bool hexMode) {
  std::vector<TagRow> out;
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      // Only outputs that are tags with a non-empty OPC tag name are listed.
      if (!c.IsVar || !c.IsTag || c.OpcTagName().empty()) continue;
      if (!MatchMaskList(d->DevType + "." + d->Name + "." + c.Name, filter)) continue;
      out.push_back({d->Addr, i, Hex4(d->Addr) + "." + Hex2(c.Num), d->DevType, d->Name, c.Name,
                     d->FormatInitValue(i, hexMode)});
    }
  }
  return out;
}

void SortTagRows(const TProject& p, std::vector<TagRow>& rows, TagSort by) {
  auto key = [&](const TagRow& r) {
    std::string t = UpperText(r.type), n = UpperText(r.name), o = UpperText(r.output);
    switch (by) {
      // The vectors compare element by element; Type, for example, sorts by type, then name, then
      // output.
      case TagSort::Address: return std::vector<std::string>{UpperText(r.address)};
      case TagSort::Type: return std::vector<std::string>{t, n, o};
      case TagSort::Name: return std::vector<std::string>{n, o};
      case TagSort::Output: return std::vector<std::string>{o, t, n};
      default: return std::vector<std::string>{t, n, o};
    }
  };
  // None leaves the rows in the order they were built.
  if (by == TagSort::None) return;
  if (by == TagSort::Value) {
    std::stable_sort(rows.begin(), rows.end(), [&](const TagRow& a, const TagRow& b) {
      // Value sorts by the component's current Value read through IntOr, with ties broken by type,
      // name and output.
      int64_t va = IntOr(p.Dev(a.addr)->Comps[a.comp].Value), vb = IntOr(p.Dev(b.addr)->Comps[b.comp].Value);
      if (va != vb) return va < vb;
      return key(a) < key(b);
    });
    return;
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const TagRow& a, const TagRow& b) { return key(a) < key(b); });
}

std::vector<size_t> EquivalentRows(std::vector<TagRow>& rows) {
  // The rows are reordered in place, and the indexes returned refer to the new order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TagRow& a, const TagRow& b) { return UpperText(a.value) < UpperText(b.value); });
  std::set<size_t> marked;
  for (size_t i = 1; i < rows.size(); ++i)
    if (EqualNoCase(rows[i].value, rows[i - 1].value)) {
      marked.insert(i - 1);
      marked.insert(i);
    }
  return {marked.begin(), marked.end()};
}

std::string TagTableExport(const std::vector<TagRow>& rows) {
  std::string out;
  for (const auto& r : rows) {
    char buf[512];
    // Fixed columns; snprintf cuts a row at 511 characters.
    snprintf(buf, sizeof buf, "%-7s  %-10s%-50s%-15s=  %s", r.address.c_str(), r.type.c_str(), r.name.c_str(),
             r.output.c_str(), r.value.c_str());
    out += buf;
    out += "\r\n";
  }
  return out;
}

std::string ProjectStatistics(const TProject& p) {
  std::string out = "Сбор информации...\r\n";
  size_t blocks = 0, tags = 0;
  std::map<std::string, size_t> byType;
  std::set<uint16_t> referred;
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    ++blocks;
    for (const auto& c : d->Comps) {
      if (c.IsTag) ++tags;
      // The per-type counts include only tags with TagAccess 0 or 2 and a non-empty tag name,
      // while the total counts every tag.
      if (c.IsTag && (c.TagAccess == 0 || c.TagAccess == 2) && !c.OpcTagName().empty()) byType[d->DevType]++;
      // A block counts as used when any block input refers to its address; the list below shows
      // the blocks that no input refers to.
      if (c.IsInp && c.RefersToBlock()) referred.insert(c.RefAddr);
    }
  }
  out += "Количество лог.блоков: " + DecStr(static_cast<int64_t>(blocks)) + "\r\n";
  out += "Количество тегов: " + DecStr(static_cast<int64_t>(tags)) + "\r\n";
  out += "\r\nСтатистика тегов по типам логических блоков:\r\n";
  for (const auto& [type, n] : byType) out += type + " = " + DecStr(static_cast<int64_t>(n)) + "\r\n";
  out += "\r\nУстройства с пустыми выходами\r\n";
  std::vector<std::string> unused;
  for (const TBaseDevice* d : p.Blocks())
    if (d && !referred.count(d->Addr)) unused.push_back("  - " + d->DevType + "." + d->Name);
  // Sorted by bytes, not case-insensitively.
  std::sort(unused.begin(), unused.end());
  for (const auto& u : unused) out += u + "\r\n";
  return out;
}

std::vector<CompRow> FilteredOutputs(const TProject& p, const std::string& expression) {
  std::vector<CompRow> out;
  if (IsBlank(expression)) return out;
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      std::string full = d->DevType + "." + d->Name + "." + c.Name;
      // Only outputs are listed.
      if (c.IsVar && MatchMaskList(full, expression)) out.push_back({d->Addr, i, full});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const CompRow& a, const CompRow& b) { return UpperText(a.text) < UpperText(b.text); });
  return out;
}

std::vector<size_t> ReadableOutputs(const TProject& p, uint16_t addr) {
  std::vector<size_t> out;
  if (const TBaseDevice* d = p.Dev(addr))
    for (size_t i = 0; i < d->Comps.size(); ++i)
      if (d->Comps[i].IsVar && (d->Comps[i].Access == 0 || d->Comps[i].Access == 2)) out.push_back(i);
  return out;
}

std::string InputRefText(const TProject& p, uint16_t addr, size_t comp) {
  const TBaseDevice* d = p.Dev(addr);
  if (!d) return {};
  // at() throws on a bad component index.
  const TDevComp& c = d->Comps.at(comp);
  if (c.IsEmptyRef()) return {};
  // A constant reference shows its number in hex.
  if (c.IsConstRef()) return HexTrim(c.RefNum);
  const TBaseDevice* src = p.Dev(c.RefAddr);
  // A block reference shows "type.name.output" when RefNum is below the source's component count;
  // otherwise it shows the raw "address.number" form.
  if (src && c.RefNum < src->CompCount()) {
    int o = src->FindOutput(c.RefNum);
    return src->DevType + "." + src->Name + "." + (o >= 0 ? src->Comps[static_cast<size_t>(o)].Name : std::string());
  }
  return Hex4(c.RefAddr) + "." + Hex2(c.RefNum);
}

std::vector<CompRow> FilteredInputs(const TProject& p, const std::string& expression, bool onlyEmpty) {
  std::vector<CompRow> out;
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      if (!d->Comps[i].IsInp) continue;
      std::string full = d->DevType + "." + d->Name + "." + d->Comps[i].Name;
      if (!MatchMaskList(full, expression)) continue;
      std::string ref = InputRefText(p, d->Addr, i);
      // With onlyEmpty, only inputs whose reference text is empty are kept.
      if (onlyEmpty && !ref.empty()) continue;
      out.push_back({d->Addr, i, full + " = " + ref});
    }
  }
  return out;
}

std::vector<std::string> ReadFilterPresets(const std::string& path) {
  std::vector<std::string> out;
  std::string text;
  if (!ReadWholeFile(path, text)) return out;
  for (auto l : SplitLines(text))
    if (!IsBlank(l)) out.emplace_back(l);
  return out;
}

bool WriteFilterPresets(const std::string& path, const std::vector<std::string>& presets) {
  std::string text;
  for (const auto& p : presets) text += p + "\r\n";
  return WriteFileAtomic(path, text);
}

std::string ApplyTemplate(const std::string& expression, const std::string& tmpl) {
  // Every "^" is replaced: "^.Out*" with "PUMP" gives "PUMP.Out*".
  return ReplaceAll(expression, "^", tmpl);
}

bool MoveCheckedBefore(std::vector<uint16_t>& rows, const std::vector<bool>& checked, size_t target,
                       std::vector<uint16_t>* moved) {
  // The target must be an unchecked row, since the checked rows move before it.
  if (target >= rows.size() || checked.at(target)) return false;
  std::vector<uint16_t> picked, rest;
  // Checked rows keep their relative order.
  for (size_t i = 0; i < rows.size(); ++i) (checked[i] ? picked : rest).push_back(rows[i]);
  if (picked.empty()) return false;
  uint16_t anchor = rows[target];
  auto pos = std::find(rest.begin(), rest.end(), anchor);
  // Example: rows [A,B,C,D] with B and D checked and target A give rest [A,C], picked [B,D] and
  // the result [B,D,A,C].
  rest.insert(pos, picked.begin(), picked.end());
  rows = rest;
  if (moved) *moved = picked;
  return true;
}

}  // namespace mv
