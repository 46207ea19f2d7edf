/*
 * Exports a group's subtree, its blocks and their component records as files sharing one base
 * name. These are .cpy groups, .cp0 archive and message names, .cp1 binary records, .cp2 block
 * texts, empty .cp3 to .cp6, and optionally .sch. ReadExchangeSet loads such a set and
 * ParseExchangeSet checks it whole, noting where each block's records start in .cp1. ImportGroup
 * builds every block aside and counts free addresses before changing the project, then adds
 * groups, places blocks and remaps references. ImportOptions has a fast mode with one replacement
 * and an extended mode with three find/replace pairs and a name filter.
 */
#include "GroupExchange.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "../model/CompRecord.h"
#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../project/Factory.h"
#include "../text/Str.h"
#include "SchemaExchange.h"

namespace mv {
namespace {

const char kOpenError[] = "Ошибка открытия файла данных:\r\n";
const char kReadError[] = "Ошибка чтения файла:\r\n";
const char kWriteError[] = "Ошибка записи в файл данных:\r\n";
const char kGroupMarker[] = "~group~";
const char kArchiveMarker[] = "~archive~";
const char kMessageMarker[] = "~message~";

// base carries no extension here, so the extension is simply appended.
std::string Ext(const std::string& base, const char* ext) { return base + ext; }

// ---- Writing

std::string GroupRecords(const TProject& p, int32_t groupId, size_t& count) {
  // One record per group, six lines: marker, id, parent id, name, masks, marks; ReadGroups reads
  // the same layout. count adds one per group written.
  std::string out;
  for (const TFilterRec* g : p.Groups.Subtree(groupId)) {
    out += kGroupMarker;
    out += kCrLf;
    out += DecStr(g->Id) + kCrLf;
    out += DecStr(g->ParentId) + kCrLf;
    out += g->Name + kCrLf;
    out += g->Masks + kCrLf;
    out += g->Marks + kCrLf;
    ++count;
  }
  return out;
}

// The blocks the group shows, in processing order.
std::vector<uint16_t> ExportedBlocks(const TProject& p, int32_t groupId) {
  // stable_sort keeps BlocksOfGroup's order for blocks with equal Order.
  std::vector<uint16_t> blocks = BlocksOfGroup(p, groupId);
  std::stable_sort(blocks.begin(), blocks.end(),
                   [&](uint16_t a, uint16_t b) { return p.Dev(a)->Order < p.Dev(b)->Order; });
  return blocks;
}

// The names of the archives and messages the exported tags use, so that the
// importing side can tell whether its archive of that id is the same one.
std::string UsedNames(const TProject& p, const std::vector<uint16_t>& blocks) {
  // The maps are keyed by id, so each id is written once, in ascending order. Each entry is three
  // lines (marker, id, name), as ReadUsedNames expects.
  std::map<int32_t, std::string> arcs, mess;
  for (uint16_t a : blocks)
    for (const TDevComp& c : p.Dev(a)->Comps) {
      if (!c.IsTag) continue;
      if (c.TagArcId)
        if (const TTagArchive* x = p.Archives.FindById(c.TagArcId)) arcs[x->ArcId] = x->Name;
      if (c.TagMesId)
        if (const TMessage* x = p.Messages.FindById(c.TagMesId)) mess[x->MesId] = x->Name;
    }
  std::string out;
  auto put = [&](const char* marker, const std::map<int32_t, std::string>& names) {
    for (const auto& [id, name] : names) out += std::string(marker) + kCrLf + DecStr(id) + kCrLf + name + kCrLf;
  };
  put(kArchiveMarker, arcs);
  put(kMessageMarker, mess);
  return out;
}

bool NamesAProject(const std::string& base) {
  // True when a .ziv project file with the base's name exists in the base's folder.
  std::string dir = DirName(base);
  return FileExists(FindNoCase(dir, BaseName(base) + ".ziv"));
}

// ---- Reading

struct LineAt {
  // line excludes its line end. start is the offset of its first character, and next is the offset
  // just past its line end, so a body can be cut out of the text between two lines.
  std::string_view line;
  size_t start = 0, next = 0;
};

std::vector<LineAt> LinesOf(std::string_view text) {
  std::vector<LineAt> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find_first_of("\r\n", pos);
    if (e == std::string_view::npos) e = text.size();
    LineAt l{text.substr(pos, e - pos), pos, e};
    // CR, LF and CR LF each end one line: "a\r\nb" gives "a" (start 0, next 3) and "b" (start 3,
    // next 4).
    if (e < text.size() && text[e] == '\r') ++e;
    if (e < text.size() && text[e] == '\n') ++e;
    l.next = e;
    out.push_back(l);
    pos = e;
  }
  return out;
}

bool ReadGroups(std::string_view text, std::vector<TFilterRec>& out) {
  auto lines = SplitLines(text);
  for (size_t i = 0; i < lines.size();) {
    if (lines[i] != kGroupMarker) {
      ++i;
      continue;
    }
    // A marker needs five lines after it; a truncated record fails the whole read. Lines outside
    // records are skipped. The result is also false when no group is found at all.
    if (i + 5 >= lines.size()) return false;
    auto id = ParseInt(lines[i + 1]);
    auto parent = ParseInt(lines[i + 2]);
    if (!id || !parent) return false;
    TFilterRec g;
    g.Id = *id;
    g.ParentId = *parent;
    g.Name = std::string(lines[i + 3]);
    g.Masks = std::string(lines[i + 4]);
    g.Marks = std::string(lines[i + 5]);
    out.push_back(std::move(g));
    i += 6;
  }
  return !out.empty();
}

bool ReadUsedNames(std::string_view text, ExchangeSet& set) {
  auto lines = SplitLines(text);
  for (size_t i = 0; i < lines.size();) {
    bool arc = lines[i] == kArchiveMarker, mes = lines[i] == kMessageMarker;
    if (!arc && !mes) {
      ++i;
      continue;
    }
    // A truncated entry fails the read; a repeated id keeps its last name. An empty text returns
    // true.
    if (i + 2 >= lines.size()) return false;
    auto id = ParseInt(lines[i + 1]);
    if (!id) return false;
    (arc ? set.archiveNames : set.messageNames)[*id] = std::string(lines[i + 2]);
    i += 3;
  }
  return true;
}

bool ParseHeader(std::string_view line, ExchangeBlock& b) {
  // Scanning starts at offset 2 of the line. The address and order are hex, the type is a token,
  // and the name line is the rest after one separator character, or empty.
  LineScanner s(line, 2);
  auto addr = s.NextHex();
  auto order = s.NextHex();
  auto type = s.NextToken();
  if (addr.empty() || order.empty() || type.empty()) return false;
  b.oldAddr = HexToWord(addr);
  b.oldOrder = HexToWord(order);
  b.type = std::string(type);
  b.nameLine = s.pos < line.size() ? std::string(line.substr(s.pos + 1)) : std::string();
  return true;
}

// Each block's text runs from its header to the next "~" line, whatever its
// body holds, so a short body never reads into the next block.
bool ReadBlockTexts(std::string_view text, std::vector<ExchangeBlock>& out, std::string& why) {
  // Lines before the first header are ignored because cur is null. A body is the raw text, line
  // ends included, from the line after its header to the start of the next "~" line. Command-list
  // lines stay in the body and are also collected into cmdList.
  auto lines = LinesOf(text);
  ExchangeBlock* cur = nullptr;
  size_t bodyStart = 0;
  auto close = [&](size_t end) {
    if (cur) cur->body = std::string(text.substr(bodyStart, end - bodyStart));
  };
  for (const LineAt& l : lines) {
    if (!l.line.empty() && l.line[0] == '~') {
      close(l.start);
      ExchangeBlock b;
      if (!ParseHeader(l.line, b)) {
        why = "Неверный заголовок блока: " + std::string(l.line.substr(0, 80));
        return false;
      }
      out.push_back(std::move(b));
      // cur points into out and is invalidated by the next push_back, so close() is always called
      // before a new block is added.
      cur = &out.back();
      bodyStart = l.next;
      continue;
    }
    if (cur && StartsWith(l.line, kCmdListLine)) {
      cur->cmdList.append(l.line.substr(kCmdListLine.size()));
      cur->cmdList += kCrLf;
    }
  }
  close(text.size());
  return true;
}

// A block built from its exchange text (not yet in any project).
std::unique_ptr<TBaseDevice> BuildBlock(TProject* p, const ExchangeBlock& b, std::string_view nameLine) {
  // An unknown type gives null. The project may be null when a block is built only to count its
  // components.
  auto dev = MakeBlockObject(b.type);
  if (!dev) return nullptr;
  dev->Project = p;
  TokenReader body(b.body, 0);
  dev->CreateFromText(body, nameLine, b.oldOrder, b.oldAddr);
  return dev;
}

// A block's records may say what its text does not (a set damaged or put
// together by hand): such a block would be saved as something other than
// what was imported. Its text is written and read back; it must write the
// same text again.
bool SavesAsItIs(TProject* p, const TBaseDevice& dev) {
  // Round trip: write, parse, build, write again. The text must hold exactly one block, both texts
  // must match, and each component must keep its name, direction flags and number.
  std::string text;
  dev.WriteText(text);
  std::vector<ExchangeBlock> again;
  std::string why;
  if (!ReadBlockTexts(text, again, why) || again.size() != 1) return false;
  auto rebuilt = BuildBlock(p, again[0], again[0].nameLine);
  if (!rebuilt) return false;
  std::string text2;
  rebuilt->WriteText(text2);
  if (text2 != text || rebuilt->Comps.size() != dev.Comps.size()) return false;
  // What the type or the text fixes of each component: its name and place.
  for (size_t i = 0; i < dev.Comps.size(); ++i) {
    const TDevComp &a = dev.Comps[i], &b = rebuilt->Comps[i];
    if (a.Name != b.Name || a.IsInp != b.IsInp || a.IsVar != b.IsVar || a.Num != b.Num) return false;
  }
  return true;
}

// Free addresses below the limit of the table.
size_t FreeSlots(const TProject& p) {
  // Counts the empty addresses below min(DeviceCount, kMaxBlocks), plus the addresses the table
  // has not grown to yet. With 10 devices and 3 empty, that is 3 + (kMaxBlocks − 10).
  size_t n = 0, limit = std::min<size_t>(p.DeviceCount(), kMaxBlocks);
  for (size_t a = 0; a < limit; ++a)
    if (!p.Dev(static_cast<unsigned>(a))) ++n;
  if (p.DeviceCount() < kMaxBlocks) n += kMaxBlocks - p.DeviceCount();
  return n;
}

// Names a component record for messages: its number in ".cp1" (from 1), the
// block and the component it belongs to.
std::string RecordName(size_t index, uint16_t block, size_t comp) {
  // index is 0-based and shown from 1; the block address is shown as four hex digits.
  return "Запись компонента " + std::to_string(index + 1) + " (блок " + Hex4(block) + ", компонент " +
         std::to_string(comp) + ")";
}

bool Taken(const ImportOptions& o, const std::string& nameLine) {
  // Fast mode takes a block when its name line contains oldText; an empty oldText takes every
  // block. Extended mode treats a blank filter as "*".
  if (!o.extended) return o.oldText.empty() || nameLine.find(o.oldText) != std::string::npos;
  return PassesFilter(nameLine, "", IsBlank(o.filter) ? std::string("*") : o.filter);
}

}  // namespace

std::string ExchangeBase(std::string_view path) {
  std::string p(path);
  // Only a ".cpy" extension, in any letter case, is stripped; "x.cp1" stays as it is and gets
  // ".cpy" appended later.
  if (EqualNoCase(ExtOf(p), ".cpy")) return ChangeExt(p, "");
  return p;
}

ExportResult ExportGroup(const TProject& p, int32_t groupId, const std::string& baseIn, const SchemaExchange* schemas) {
  ExportResult r;
  // Id 0 means that no group was chosen.
  if (groupId == 0 || !p.Groups.Find(groupId)) {
    r.message = "Группа не выбрана";
    return r;
  }
  std::string base = ExchangeBase(baseIn);
  if (NamesAProject(base)) {
    r.message = "Файлы экспорта не могут носить имя проекта:\r\n" + base + ".ziv";
    return r;
  }
  std::vector<uint16_t> blocks = ExportedBlocks(p, groupId);
  std::string cp1, cp2;
  cp1.reserve(blocks.size() * 8 * kCompRecordSize);
  for (uint16_t a : blocks) {
    const TBaseDevice* d = p.Dev(a);
    // cp2 gets each block's text, its command list and a blank line.
    d->WriteText(cp2);
    d->WriteCmdList(cp2);
    cp2 += kCrLf;
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      CompRecord rec = SerializeComp(d->Comps[i]);
      // A set the import would refuse is not written.
      if (std::string fault = CompRecordFault(rec.data()); !fault.empty()) {
        // cp1's current size divided by the record size is the 0-based index of the failing record
        // in the set.
        r.message = RecordName(cp1.size() / kCompRecordSize, a, i) + ": " + fault;
        return r;
      }
      cp1.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    }
  }
  std::string schema;
  bool hasSchema = schemas && schemas->SchemaText(p, groupId, schema);

  struct File {
    const char* ext;
    std::string data;
  };
  // The empty .cp3 to .cp6 are written because ReadExchangeSet requires them. GroupRecords fills
  // r.groups.
  std::vector<File> files = {{".cpy", GroupRecords(p, groupId, r.groups)},
                             {".cp0", UsedNames(p, blocks)},
                             {".cp1", std::move(cp1)},
                             {".cp2", std::move(cp2)},
                             {".cp3", {}},
                             {".cp4", {}},
                             {".cp5", {}},
                             {".cp6", {}}};
  if (hasSchema) files.push_back({".sch", std::move(schema)});
  if (!MakeDirs(DirName(base))) {
    r.message = kWriteError + Ext(base, ".cpy");
    return r;
  }
  // Stops at the first write failure; the files already written stay.
  for (const File& f : files)
    if (!WriteFileAtomic(Ext(base, f.ext), f.data)) {
      r.message = kWriteError + Ext(base, f.ext);
      return r;
    }
  // A schema of an earlier export to this base must not travel with this group.
  if (schemas && !hasSchema) ::unlink(Ext(base, ".sch").c_str());
  r.ok = true;
  r.blocks = blocks.size();
  r.schema = hasSchema;
  return r;
}

std::string ClipboardBase(const ProgramFolder& home) {
  // The result of MakeDirs is not checked; the base is "temp" inside the temp folder.
  std::string dir = home.Find("temp");
  MakeDirs(dir);
  return PathJoin(dir, "temp");
}

std::string ClipboardText(const std::string& cpyPath) { return std::string(kClipboardMarker) + cpyPath; }

bool ClipboardPath(std::string_view text, std::string& cpyPath, std::string& message) {
  if (!StartsWith(text, kClipboardMarker)) {
    message = "В буфере обмена нет скопированной группы";
    return false;
  }
  std::string path(text.substr(kClipboardMarker.size()));
  struct stat st {};
  // Accepted only when the path is absolute, has no NUL, ends in .cpy in any letter case, and stat
  // reports a regular file.
  bool regular = !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos &&
                 EqualNoCase(ExtOf(path), ".cpy") && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!regular) {
    message = "Буфер обмена не указывает на существующий файл группы";
    return false;
  }
  cpyPath = std::move(path);
  return true;
}

std::string ExportDir(const ProgramFolder& home) { return home.Setting("Path", "ExportDir"); }

void RememberExportDir(const ProgramFolder& home, const std::string& path) {
  ProgramFolder h = home;  // copies share the one parsed cfg/mv.ini
  h.SetSetting("Path", "ExportDir", DirName(path));
  h.SaveConfig();
}

ExchangeReadResult ReadExchangeSet(const std::string& baseIn, ExchangeSet& set) {
  ExchangeReadResult r;
  std::string base = ExchangeBase(baseIn);
  ExchangeTexts t;
  std::string unused;
  // .cp3 to .cp6 are read into unused only so that a missing file fails the read. .cp0 and .sch
  // are optional. A failure resets set.
  for (const char* ext : {".cpy", ".cp1", ".cp2", ".cp3", ".cp4", ".cp5", ".cp6"}) {
    std::string_view e(ext);
    std::string* into = e == ".cpy" ? &t.cpy : e == ".cp1" ? &t.cp1 : e == ".cp2" ? &t.cp2 : &unused;
    if (!ReadWholeFile(Ext(base, ext), *into)) {
      set = ExchangeSet{};
      r.message = kOpenError + Ext(base, ext);
      return r;
    }
  }
  // A missing .cp0 leaves an empty text, which ReadUsedNames accepts.
  ReadWholeFile(Ext(base, ".cp0"), t.cp0);
  t.hasSchema = ReadWholeFile(Ext(base, ".sch"), t.sch);
  return ParseExchangeSet(base, std::move(t), set);
}

ExchangeReadResult ParseExchangeSet(const std::string& base, ExchangeTexts t, ExchangeSet& set) {
  ExchangeReadResult r;
  set = ExchangeSet{};
  set.base = base;
  // A .cpy that does not start with the marker sets notAGroup with no message, and ok stays false.
  if (!StartsWith(t.cpy, kGroupMarker)) {
    r.notAGroup = true;
    return r;
  }
  // The text files of a set never hold NUL bytes: one that does is damaged,
  // and a name with one would make the project file unreadable.
  for (auto [text, ext] : {std::pair{&t.cpy, ".cpy"}, std::pair{&t.cp0, ".cp0"}, std::pair{&t.cp2, ".cp2"}})
    if (text->find('\0') != std::string::npos) {
      r.message = kReadError + Ext(base, ext) + kCrLf + "Файл содержит байты NUL";
      return r;
    }
  if (!ReadGroups(t.cpy, set.groups)) {
    r.message = kReadError + Ext(base, ".cpy");
    return r;
  }
  if (!ReadUsedNames(t.cp0, set)) {
    r.message = kReadError + Ext(base, ".cp0");
    return r;
  }
  std::string why;
  if (!ReadBlockTexts(t.cp2, set.blocks, why)) {
    r.message = kReadError + Ext(base, ".cp2") + kCrLf + why;
    return r;
  }
  // Every block's records follow its text's component count; the records of
  // the whole set must be exactly those.
  size_t total = 0;
  // Each block is built aside only to learn its component count. With blocks of 3 and 5
  // components, firstRecord is 0 and 3, the total is 8, and .cp1 must be exactly 8 ×
  // kCompRecordSize bytes.
  for (ExchangeBlock& b : set.blocks) {
    auto dev = BuildBlock(nullptr, b, b.nameLine);
    if (!dev) {
      r.message = kReadError + Ext(base, ".cp2") + kCrLf + "Неизвестный тип логического блока: " + b.type;
      return r;
    }
    b.firstRecord = total;
    b.records = dev->Comps.size();
    total += b.records;
  }
  set.records = std::move(t.cp1);
  if (set.records.size() != total * kCompRecordSize) {
    r.message = kReadError + Ext(base, ".cp1") + kCrLf + "Записи компонентов не соответствуют блокам";
    return r;
  }
  // A record damaged in transit refuses the set before anything is imported.
  const auto* rec = reinterpret_cast<const uint8_t*>(set.records.data());
  for (const ExchangeBlock& b : set.blocks)
    for (size_t i = 0; i < b.records; ++i) {
      const size_t k = b.firstRecord + i;
      if (std::string fault = CompRecordFault(rec + k * kCompRecordSize); !fault.empty()) {
        r.message = kReadError + Ext(base, ".cp1") + kCrLf + RecordName(k, b.oldAddr, i) + ": " + fault;
        return r;
      }
    }
  set.hasSchema = t.hasSchema;
  set.schema = std::move(t.sch);
  r.ok = true;
  return r;
}

ImportOptions InitialImportOptions(const ExchangeSet& set) {
  ImportOptions o;
  // The first group's name is the default text to replace.
  if (!set.groups.empty()) o.oldText = set.groups[0].Name;
  SyncFastFields(o);
  return o;
}

void SyncFastFields(ImportOptions& o) {
  // The filter becomes "*old*". Slot 0 mirrors the fast texts; slots 1 and 2 are cleared only in
  // fast mode, so extended mode keeps its extra pairs.
  o.filter = "*" + o.oldText + "*";
  o.find[0] = o.oldText;
  o.replace[0] = o.newText;
  if (!o.extended)
    for (int k = 1; k < 3; ++k) o.find[k].clear(), o.replace[k].clear();
}

void SetImportMode(ImportOptions& o, bool extended) {
  o.extended = extended;
  if (!extended) {
    o.copyGroups = o.copyBlocks = true;
    SyncFastFields(o);
  }
}

bool AcceptImportOptions(ImportOptions& o) {
  if (!o.extended) {
    // Fast mode needs both texts to be non-blank. Extended mode needs at least one kind of copy,
    // and a blank filter becomes "*".
    if (IsBlank(o.oldText) || IsBlank(o.newText)) return false;
    SetImportMode(o, false);
    return true;
  }
  if (!o.copyGroups && !o.copyBlocks) return false;
  if (IsBlank(o.filter)) o.filter = "*";
  return true;
}

std::string ApplyReplacements(const ImportOptions& o, std::string_view text) {
  if (!o.extended) return ReplaceAll(text, o.oldText, o.newText);
  std::string s(text);
  // The pairs apply in turn, each to the previous result: A→B followed by B→C turns A into C.
  for (int k = 0; k < 3; ++k) s = ReplaceAll(s, o.find[k], o.replace[k]);
  return s;
}

ImportResult ImportGroup(TProject& p, const ExchangeSet& set, int32_t underGroupId, const ImportOptions& oIn,
                         const SchemaExchange* schemas) {
  ImportResult r;
  ImportOptions o = oIn;
  // Fast mode always copies both groups and blocks, whatever flags the options carry.
  if (!o.extended) o.copyGroups = o.copyBlocks = true;
  // Id 0 means the root, so no group needs to exist.
  if (underGroupId != 0 && !p.Groups.Find(underGroupId)) {
    r.message = "Группа не найдена";
    return r;
  }
  if (set.groups.empty()) {
    r.message = kReadError + Ext(set.base, ".cpy");
    return r;
  }
  auto repl = [&](const std::string& s) { return ApplyReplacements(o, s); };

  // Everything that can fail is settled before the project changes: the
  // blocks are built aside, the free addresses counted, the schema checked.
  struct Planned {
    const ExchangeBlock* src;
    std::unique_ptr<TBaseDevice> dev;
  };
  std::vector<Planned> planned;
  if (o.copyBlocks)
    for (const ExchangeBlock& b : set.blocks) {
      if (!Taken(o, b.nameLine)) {
        auto dev = BuildBlock(nullptr, b, b.nameLine);
        // A skipped block is listed by its built name when its type is known, else by its raw name
        // line.
        r.skipped.push_back(b.type + " " + (dev ? dev->Name : b.nameLine));
        continue;
      }
      // Built with the replaced name line, then its components are overwritten from the records; a
      // count that differs fails the import.
      auto dev = BuildBlock(&p, b, repl(b.nameLine));
      if (!dev || dev->Comps.size() != b.records) {
        r.message = kReadError + Ext(set.base, ".cp2");
        return r;
      }
      const auto* rec = reinterpret_cast<const uint8_t*>(set.records.data()) + b.firstRecord * kCompRecordSize;
      for (size_t i = 0; i < dev->Comps.size(); ++i) dev->Comps[i] = DeserializeComp(rec + i * kCompRecordSize);
      if (!SavesAsItIs(&p, *dev)) {
        r.message = kReadError + Ext(set.base, ".cp1") + kCrLf + "Записи компонентов блока " + Hex4(b.oldAddr) +
                    " не соответствуют его тексту";
        return r;
      }
      planned.push_back({&b, std::move(dev)});
    }
  // Checked after every block is built, before the project changes.
  if (planned.size() > FreeSlots(p)) {
    r.message = "Нет свободных адресов для " + DecStr(static_cast<int64_t>(planned.size())) + " логических блоков";
    return r;
  }
  bool loadSchema = o.copyGroups && set.hasSchema && schemas;
  if (loadSchema && !schemas->Loadable(set.schema)) {
    r.message = kReadError + Ext(set.base, ".sch");
    return r;
  }

  // Groups: the first record goes below the chosen group, every other one
  // below the copy of its parent; a record whose parent is not in the set
  // is skipped rather than hung below an unrelated group of this project.
  if (o.copyGroups) {
    // newId maps old group ids to new ones. Example: groups 10 (parent 1), 11 (parent 10), 12
    // (parent 1), 13 (parent 99). Groups 10 and 12 go below the chosen group, 11 goes below the
    // copy of 10, and 13 is skipped. A parent must come earlier in the set than its child.
    std::map<int32_t, int32_t> newId;
    for (size_t k = 0; k < set.groups.size(); ++k) {
      const TFilterRec& g = set.groups[k];
      int32_t parent;
      auto it = newId.find(g.ParentId);
      if (k != 0 && it != newId.end()) {
        parent = it->second;
      } else if (k == 0 || g.ParentId == set.groups[0].ParentId) {
        parent = underGroupId;
      } else {
        continue;
      }
      TFilterRec n;
      n.Id = p.Groups.NewId();
      n.ParentId = parent;
      // The name is cut to 64 bytes after the replacement.
      n.Name = repl(g.Name).substr(0, 64);
      n.Masks = repl(g.Masks);
      n.Marks = repl(g.Marks);
      p.Groups.items.push_back(n);
      newId[g.Id] = n.Id;
      if (k == 0) r.rootGroupId = n.Id;
      ++r.groups;
    }
  }

  // Blocks, at the addresses and orders a new block gets.
  std::map<uint16_t, uint16_t> newAddr;
  for (Planned& pl : planned) {
    BlockSlot slot = AllocBlockSlot(p);
    TBaseDevice* d = p.Place(slot.addr, std::move(pl.dev));
    d->Order = slot.order;
    UniqueTagName(p, d->DevType, d->TagName, slot.addr);
    d->CmdList = pl.src->cmdList;
    // newAddr maps each old address to the new one; reference remapping and the schema load use
    // it.
    newAddr[pl.src->oldAddr] = slot.addr;
    r.blocks.push_back(slot.addr);
  }

  // An id this project has no entry for stays as the record has it (an
  // archive of that id made later takes the tag) and is reported.
  auto missing = [&](uint16_t addr, const TDevComp& c, bool message, int32_t id) {
    const auto& names = message ? set.messageNames : set.archiveNames;
    auto it = names.find(id);
    r.missingEntries.push_back({addr, c.OpcTagName(), message, id, it == names.end() ? std::string() : it->second});
  };
  for (uint16_t a : r.blocks) {
    TBaseDevice* d = p.Edit(a);
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      TDevComp& c = d->Comps[i];
      // Online state from the source project is cleared.
      c.OnlineIndex = 0;
      c.OnlineValid = 0;
      // A reference to a block imported in the same run follows it to its new address. Any other
      // reference is emptied, so it never points at whatever block this project holds at the old
      // address.
      if (c.IsInp && c.RefersToBlock()) {
        auto it = newAddr.find(c.RefAddr);
        if (it != newAddr.end()) {
          c.RefAddr = it->second;
        } else {
          c.RefAddr = kRefEmpty;
          c.RefNum = 0;
        }
      }
      if (c.IsTag) {
        // A variable tag gets the name its new block makes for it.
        if (c.IsVar) c.SetOpcTagName(d->MakeOpcTagName(i, true));
        if (c.TagArcId != 0 && !p.Archives.FindById(c.TagArcId)) missing(a, c, false, c.TagArcId);
        if (c.TagMesId != 0 && !p.Messages.FindById(c.TagMesId)) missing(a, c, true, c.TagMesId);
      }
    }
  }

  // A schema is loaded only when a root group was created, which needs copyGroups.
  if (loadSchema && r.rootGroupId != 0) {
    schemas->Load(p, r.rootGroupId, set.schema, newAddr, repl);
    r.schema = true;
  }
  r.ok = true;
  return r;
}

std::string ImportReport(const ImportOptions& o, const ImportResult& r) {
  std::string out = "Импортировано логических блоков: " + DecStr(static_cast<int64_t>(r.blocks.size())) + kCrLf;
  if (!r.skipped.empty()) {
    out += "Пропущено логических блоков: " + DecStr(static_cast<int64_t>(r.skipped.size()));
    // In fast mode with an empty oldText the count gets no explanation.
    if (!o.extended && !o.oldText.empty())
      out += " (быстрое копирование берёт блок, только если его название содержит \"" + o.oldText + "\")";
    else if (o.extended)
      out += " (их названия не проходят фильтр \"" + (IsBlank(o.filter) ? std::string("*") : o.filter) + "\")";
    out += std::string(":") + kCrLf;
    for (const std::string& b : r.skipped) out += "  " + b + kCrLf;
  }
  if (!r.missingEntries.empty()) {
    out += "В проекте нет архивов и сообщений, на которые указывают импортированные теги (без них эта связь "
           "при сохранении пропадёт):" + std::string(kCrLf);
    for (const MissingTagEntry& m : r.missingEntries) {
      // Each missing entry gives the new block address, the tag, the kind of entry and the id,
      // plus the exporting side's name when .cp0 had one.
      out += "  " + Hex4(m.addr) + " " + m.tag + " - " + (m.message ? "сообщение " : "архив ") + DecStr(m.id);
      if (!m.name.empty()) out += " \"" + m.name + "\"";
      out += kCrLf;
    }
  }
  return out;
}

}  // namespace mv
