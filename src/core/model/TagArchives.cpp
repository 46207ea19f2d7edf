/*
 * Maintains the project's tag archives and their ".atg" INI text. Each tag component links to an
 * archive only through its TagArcId; the archive list itself names no tags. Writing gathers, for
 * each archive, the tag components whose TagArcId matches, in block and component order. Reading
 * clears the list, rebuilds it section by section, and sets TagArcId on every tag it finds by
 * external name through a TagIndex. Remove clears the links of the removed archive's tags.
 */
#include "TagArchives.h"

#include <set>

#include "../model/Project.h"
#include "../platform/Ini.h"
#include "../text/Str.h"

namespace mv {

TDevComp* TagIndex::Find(const std::string& name) const {
  if (!made_) {
    made_ = true;
    // Built once on the first look-up; emplace never overwrites a key, so the first block in
    // Blocks() order wins for duplicate names.
    for (const TBaseDevice* d : p_.Blocks())
      if (d)
        for (size_t i = 0; i < d->Comps.size(); ++i)
          if (d->Comps[i].IsTag)  // keeps the first of equal names
            first_.emplace(d->Comps[i].OpcTagName(), std::make_pair(d->Addr, static_cast<uint16_t>(i)));
  }
  auto it = first_.find(name);
  if (it == first_.end()) return nullptr;
  // The block is fetched again for change by address; if the block is gone, the result is null.
  TBaseDevice* d = p_.Edit(it->second.first);
  return d ? &d->Comps[it->second.second] : nullptr;
}

int32_t TagArchiveList::NextFreeArcId() const {
  std::set<int32_t> used;
  for (const auto& a : items) used.insert(a.ArcId);
  // Returns the smallest positive id not in use: for ids {1, 2, 4} it gives 3, and for no archives
  // it gives 1.
  int32_t id = 1;
  while (used.count(id)) ++id;
  return id;
}

const TTagArchive* TagArchiveList::FindById(int32_t id) const {
  for (const auto& a : items)
    if (a.ArcId == id) return &a;
  return nullptr;
}

void TagArchiveList::Remove(TProject& p, size_t index) {
  if (index >= items.size()) return;
  int32_t id = items[index].ArcId;
  p.ChangeComps([&](const TBaseDevice&, const TDevComp& c) { return c.IsTag && c.TagArcId == id; },
                [](TBaseDevice&, TDevComp& c) { c.TagArcId = 0; });
  // The last archive fills the gap, so order changes: removing index 0 from [A, B, C] leaves [C,
  // B].
  items[index] = items.back();
  items.pop_back();
  p.Modified = true;
}

std::string WriteTagArchives(const TProject& p) {
  std::string out;
  auto kv = [&](std::string_view k, std::string_view v) {
    out += k;
    out += '=';
    out += v;
    out += kCrLf;
  };
  out += "[TagLogMain]\r\n";
  kv("OpcAccessPath", p.Settings.ModuleName);
  kv("ArcCount", DecStr(static_cast<int64_t>(p.Archives.items.size())));
  for (size_t i = 0; i < p.Archives.items.size(); ++i) {
    const auto& a = p.Archives.items[i];
    // Sections are numbered by list position 0..n-1, not by ArcId; ArcId is written as its own
    // key.
    out += "[TagLogArc" + DecStr(static_cast<int64_t>(i)) + "]\r\n";
    kv("ArcId", DecStr(a.ArcId));
    kv("Name", a.Name);
    kv("Description", a.Description);
    kv("Period", DecStr(a.Period));
    kv("Size", DecStr(a.Size));
    std::vector<std::string> tags;
    for (const TBaseDevice* d : p.Blocks()) {
      if (!d) continue;
      for (const auto& c : d->Comps)
        if (c.IsTag && c.TagArcId == a.ArcId)
          tags.push_back(c.OpcTagName() + ";" + d->DevType + " " + d->Name + " " + c.Name);
    }
    kv("TagCount", DecStr(static_cast<int64_t>(tags.size())));
    for (size_t j = 0; j < tags.size(); ++j) kv("Tag" + DecStr(static_cast<int64_t>(j)), tags[j]);
  }
  return out;
}

ArchiveFileResult ReadTagArchives(TProject& p, std::string_view text, const std::string& fileName) {
  ArchiveFileResult res;
  p.Archives.Clear();
  IniFile ini;
  bool clean = ini.Parse(text);
  // The writer ends every line; a last line without its end was cut short.
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') clean = false;
  int32_t count = ini.ReadInteger("TagLogMain", "ArcCount", 0);
  // Archives whose section has no ArcId get ids counted 1, 2, ... in the order they are met.
  int32_t running = 1;
  TagIndex tagIndex(p);
  for (int32_t i = 0; i < count; ++i) {
    std::string sec = "TagLogArc" + DecStr(i);
    if (!ini.HasSection(sec)) {
      clean = false;  // the file promises more archives than it holds
      // Reading stops at the first missing section; the archives read so far stay in the list.
      break;
    }
    TTagArchive a;
    a.ArcId = ini.ReadInteger(sec, "ArcId", -1);
    if (a.ArcId == -1) a.ArcId = running++;
    // UpperText's result is cut to its first 32 bytes.
    a.Name = UpperText(ini.ReadString(sec, "Name")).substr(0, 32);
    a.Description = ini.ReadString(sec, "Description");
    a.Period = ini.ReadInteger(sec, "Period", 1000);
    a.Size = ini.ReadInteger(sec, "Size", 100);
    int32_t tags = ini.ReadInteger(sec, "TagCount", 0);
    for (int32_t j = 0; j < tags; ++j) {
      if (!ini.HasKey(sec, "Tag" + DecStr(j))) {
        clean = false;  // fewer tags than the count says
        break;
      }
      std::string v = ini.ReadString(sec, "Tag" + DecStr(j));
      // The name is the part before the first ";", or the whole value when there is none; unknown
      // names are skipped. Tags not named in the file keep their TagArcId.
      if (TDevComp* c = tagIndex.Find(v.substr(0, v.find(';')))) c->TagArcId = a.ArcId;
    }
    p.Archives.items.push_back(std::move(a));
  }
  // A file that is not clean still leaves everything already read in place; only the result
  // reports the failure, along with the file name.
  if (!clean) {
    res.ok = false;
    res.message = "Ошибка открытия файла данных:\r\n" + fileName;
  }
  return res;
}

}  // namespace mv
