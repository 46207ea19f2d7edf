/*
 * Translates a project into the assembler tables that the VX-30 runtime includes. TranslateProject
 * visits object addresses 0 to DeviceCount-1 once: each object's record is written through its
 * class translator (VXMModule) into the object table, while CollectBlock gathers what the class,
 * memory map, cycle, channel, tag and stored-tag tables need. Those six tables are then built from
 * the Collected state. TVXConf::Generate first writes prjset.asm with the include list, then the
 * seven tbl_*.asm files in the objects folder, reporting through the progress callback. A missing
 * translator or a failed table write raises VxError, which Generate catches and reports.
 */
#include "VxConf.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../text/Str.h"
#include "VxTranslators.h"

namespace mv {
namespace {

const std::string kBlank8 = "        ";

void Add(std::string& out, std::string_view line) {
  out += line;
  out += kCrLf;
}

// Every table opens with a comment banner, a relocatable segment (CODE unless given, DATA16_N for
// the memory map) and EVEN alignment.
std::string Header(std::string_view what, std::string_view segment = "CODE") {
  std::string h;
  Add(h, ";" + std::string(47, '-'));
  Add(h, ";  Файл содержит " + std::string(what));
  Add(h, "");
  Add(h, kBlank8 + "RSEG   " + std::string(segment));
  Add(h, kBlank8 + "EVEN");
  Add(h, "");
  return h;
}

std::string Dashes() { return ";" + std::string(47, '-'); }

std::string SizeText(const TBaseDevice& d, int64_t size) {
  // A size of -1 leaves the size to a symbol named after the class, so "ai" becomes
  // "AI_RAM_SPACE". Any other size is written in hex through HexMin with 4.
  return size == -1 ? UpperAscii(d.DevType) + "_RAM_SPACE" : "0x" + HexMin(size, 4);
}

// What the object table pass collects for the other tables.
struct Collected {
  std::vector<std::string> classes;
  std::vector<std::string> bitLines, byteLines, wordLines;
  // Counts bit objects; each one takes the next index, and OramTable reserves words for all of
  // them.
  unsigned bits = 0;
  // Per cycle kind: processing order -> address (a later block with the same
  // order takes the place of an earlier one).
  std::map<unsigned, unsigned> cycles[3];
  std::vector<unsigned> inChannels, outChannels;
  std::vector<std::pair<unsigned, unsigned>> mainTags, otherTags;
  struct Stored {
    unsigned addr, num, offset, code;
  };
  std::vector<Stored> stored;
  unsigned storedBytes = 0;  // the stored-value counter
  unsigned bitByte = 0;      // offset of the byte the bit tags fill
  unsigned nextBit = 0;      // 0..7
};

void CollectBlock(Collected& c, const TBaseDevice& d, const VXMModule& m) {
  unsigned a = d.Addr;
  switch (m.OramKind()) {
    case kOramBit:
      // Bit objects get consecutive indices (0x0000, 0x0001, ...) in visiting order, not
      // addresses.
      c.bitLines.push_back("#define ORAM_" + Hex4(a) + " 0x" + HexMin(c.bits++, 4));
      break;
    case kOramBytes:
      c.byteLines.push_back("ORAM_" + Hex4(a) + ": DS8   " + SizeText(d, m.OramSize(d)));
      break;
    case kOramWords:
      c.wordLines.push_back("ORAM_" + Hex4(a) + ": DS16  " + SizeText(d, m.OramSize(d)));
      break;
    default: break;
  }
  int cycle = m.CycleKind();
  // Only cycle kinds 0 to 2 are scheduled. The map is keyed by Order, so each cycle table comes
  // out sorted by processing order.
  if (cycle >= 0 && cycle < 3) c.cycles[cycle][d.Order] = a;
  int channel = m.ChannelKind(d);
  if (channel == kChannelIn) c.inChannels.push_back(a);
  if (channel == kChannelOut) c.outChannels.push_back(a);
  for (const TDevComp& comp : d.Comps) {
    if (!comp.IsTag) continue;
    (comp.TagExtType == 0 ? c.mainTags : c.otherTags).emplace_back(a, comp.Num);
    switch (comp.TagSaveable) {
      case 1:
        // Bit tags fill one byte after the other; byte and word tags taken
        // meanwhile do not close the current bit byte.
        if (c.nextBit == 0) c.bitByte = c.storedBytes++;
        // Bit, word, bit gives this: the first bit opens byte 0 with mask 1, the word takes
        // offsets 1 and 2, and the second bit reuses byte 0 with mask 2. After eight bits nextBit
        // wraps to 0, and the next bit opens a new byte.
        c.stored.push_back({a, comp.Num, c.bitByte, 1u << c.nextBit});
        c.nextBit = (c.nextBit + 1) % 8;
        break;
      case 2:
        // A byte tag takes one offset and code 0. A word tag takes two offsets and code 3.
        c.stored.push_back({a, comp.Num, c.storedBytes++, 0});
        break;
      case 3:
        c.stored.push_back({a, comp.Num, c.storedBytes, 3});
        c.storedBytes += 2;
        break;
      default: break;
    }
  }
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& ch : r)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return r;
}

std::vector<std::string> SortedUnique(const std::vector<std::string>& in, bool upper) {
  std::set<std::string> s;
  // Case is folded before the set sorts and merges the names, so "AI" and "ai" give one entry.
  for (const auto& c : in) s.insert(upper ? UpperAscii(c) : LowerAscii(c));
  return {s.begin(), s.end()};
}

std::string ClassTable(const Collected& c) {
  std::string out = Header("таблицу классов.");
  // The include names are lowercase. Every empty address adds "empty", so core\dev_empty.asm is
  // included whenever the project has a gap.
  for (const auto& cls : SortedUnique(c.classes, false)) Add(out, "#include \"core\\dev_" + cls + ".asm\"");
  Add(out, "");
  std::vector<std::string> upper = SortedUnique(c.classes, true);
  for (size_t i = 0; i < upper.size(); ++i) {
    std::string name = upper[i];
    if (name.size() < 10) name.append(10 - name.size(), ' ');
    // A class id is twice its position in the sorted uppercase list (the third class is 0x0004),
    // which makes it a word offset into the four jump tables below. Names are padded to 10
    // characters only to align the columns.
    Add(out, "#define class_" + name + " 0x" + HexMin(static_cast<int64_t>(2 * i), 4));
  }
  const char* parts[][2] = {{"Class_Cycle:", "_cycle"}, {"Class_Init:", "_init"}, {"Class_Get:", "_get"},
                            {"Class_Set:", "_set"}};
  for (size_t p = 0; p < 4; ++p) {
    Add(out, "");
    Add(out, parts[p][0]);
    // Each jump table lists the classes in the same order, so one class id selects the same row in
    // Cycle, Init, Get and Set.
    for (const auto& cls : upper) Add(out, kBlank8 + "DW   " + cls + parts[p][1]);
  }
  return out;
}

std::string OramTable(const Collected& c) {
  std::string out = Header("\"карту\" памти объектов.", "DATA16_N");
  Add(out, Dashes());
  Add(out, ";  Битовое поле.");
  for (const auto& l : c.bitLines) Add(out, l);
  // The bit field is rounded up to whole words: 17 bit objects reserve 0x0002 words.
  Add(out, "ORAM_BITS: DS16  0x" + HexMin((c.bits + 15) / 16, 4));
  Add(out, "");
  Add(out, Dashes());
  Add(out, ";  Область объектов кратных двум байтам.");
  for (const auto& l : c.wordLines) Add(out, l);
  Add(out, "");
  Add(out, Dashes());
  Add(out, ";  Область объектов кратных одному байту.");
  for (const auto& l : c.byteLines) Add(out, l);
  return out;
}

std::string CycleTable(const Collected& c) {
  std::string out = Header("таблицы циклов обработки.");
  const char* names[] = {"Cycle", "Int", "MCU"};
  for (int k = 0; k < 3; ++k) {
    if (k > 0) Add(out, "");
    Add(out, std::string(names[k]) + "_Table:");
    // Entries follow ascending Order; the count after each table is the number of distinct orders.
    for (const auto& [order, addr] : c.cycles[k]) Add(out, kBlank8 + "DW   Obj_" + Hex4(addr));
    Add(out, std::string(names[k]) + "_Count:");
    Add(out, kBlank8 + "DW   0x" + HexMin(static_cast<int64_t>(c.cycles[k].size()), 4));
  }
  return out;
}

std::string ChannelTable(const TProject& p, const Collected& c) {
  std::string out = Header("таблицы доступных каналов.");
  auto list = [&](const char* name, const char* end, const std::vector<unsigned>& addrs, const char* fn) {
    Add(out, name);
    for (unsigned a : addrs) {
      Add(out, kBlank8 + "DW   ORAM_" + Hex4(a));
      // Each channel takes two words: its ORAM address and its class's _GetChannel or _SetChannel
      // routine. The addresses come only from objects that exist, and a TEnd label marks the end
      // of the table instead of a count.
      Add(out, kBlank8 + "DW   " + p.Dev(a)->DevType + fn);
    }
    Add(out, end);
  };
  list("InChn_Table:", "InChn_TEnd:", c.inChannels, "_GetChannel");
  Add(out, "");
  list("OutChn_Table:", "OutChn_TEnd:", c.outChannels, "_SetChannel");
  return out;
}

std::string TagTable(const Collected& c) {
  std::string out = Header("\"карту\" тегов внешнего доступа.");
  Add(out, "Tag_Count:");
  // The count covers both lists, and the entries follow with main tags first, each as object
  // address and tag number.
  Add(out, kBlank8 + "DW   0x" + HexMin(static_cast<int64_t>(c.mainTags.size() + c.otherTags.size()), 4));
  Add(out, "Tags: ");
  for (const auto* list : {&c.mainTags, &c.otherTags})
    for (const auto& [addr, num] : *list) Add(out, kBlank8 + "DW  0x" + Hex4(addr) + ", 0x" + Hex4(num) + " ");
  return out;
}

std::string StoredTagTable(const Collected& c) {
  std::string out = Header("\"карту\" сохран~емых тегов.");
  Add(out, "StoredTag_Count:");
  Add(out, kBlank8 + "DW   0x" + HexMin(static_cast<int64_t>(c.stored.size()), 4));
  Add(out, "StoredTags: ");
  for (const auto& s : c.stored) {
    // Each stored tag takes two words (object address and byte offset in the stored area), then
    // two bytes (tag number and code). The code is the bit mask for bit tags, 0 for byte tags and
    // 3 for word tags.
    Add(out, kBlank8 + "DW  0x" + Hex4(s.addr) + ", 0x" + HexMin(s.offset, 4));
    Add(out, kBlank8 + "DB  0x" + Hex2(s.num) + ", 0x" + Hex2(s.code));
  }
  return out;
}

}  // namespace

std::string PrjSetText(const std::string& module) {
  std::string out;
  // The module's file comes first, followed by the seven tables that Generate writes into the
  // objects folder.
  for (const std::string& f :
       {"modules\\" + module + ".asm", std::string("objects\\tbl_class.asm"), std::string("objects\\tbl_oram.asm"),
        std::string("objects\\tbl_cycles.asm"), std::string("objects\\tbl_object.asm"),
        std::string("objects\\tbl_channel.asm"), std::string("objects\\tbl_tags.asm"),
        std::string("objects\\tbl_storedtags.asm")})
    Add(out, "#include \"" + f + "\"");
  return out;
}

VxTables TranslateProject(const TProject& p, const VxProgress& progress) {
  VxTables t;
  Collected c;
  const size_t count = p.DeviceCount();
  std::string& o = t.object;
  // The object table begins with the PROGID string and a pointer for every address, empty ones
  // included, so an object's address is its index in Object_Table.
  o = Header("таблицу объектов.");
  Add(o, "PROGID:");
  Add(o, kBlank8 + "DC8  '" + p.Settings.ProgId + "'");
  Add(o, "");
  Add(o, kBlank8 + "EVEN");
  Add(o, "");
  Add(o, "Object_Table:");
  for (size_t a = 0; a < count; ++a) Add(o, kBlank8 + "DW   Obj_" + Hex4(static_cast<unsigned>(a)));
  Add(o, "");
  Add(o, "Object_Count:");
  Add(o, kBlank8 + "DW   0x" + HexMin(static_cast<int64_t>(count), 4));
  VxLines lines(o);
  for (size_t a = 0; a < count; ++a) {
    Add(o, "");
    Add(o, kBlank8 + "EVEN");
    Add(o, "Obj_" + Hex4(static_cast<unsigned>(a)) + ":");
    const TBaseDevice* d = p.Dev(static_cast<unsigned>(a));
    // An empty address keeps its Obj_ label with no record after it and adds the "empty" class.
    if (!d) {
      c.classes.emplace_back("empty");
      continue;
    }
    // Passing true makes each object's line replace the previous one in the log.
    if (progress)
      progress(Hex4(static_cast<unsigned>(a)) + ":" + Hex4(d->Order) + " " + d->DevType + "    ; " + d->Name, true);
    const VXMModule* m = FindTranslator(d->DevType);
    // The throw skips every table; Generate catches it before any tbl_ file is written.
    if (!m) throw VxError("Не найден класс: " + d->DevType);
    // The record's first word is the class id that ClassTable defines, followed by what the class
    // translator writes.
    lines.Line("DW", "class_" + d->DevType + "    ; " + d->Name);
    m->WriteObject(lines, *d);
    c.classes.push_back(d->DevType);
    CollectBlock(c, *d, *m);
  }
  t.cls = ClassTable(c);
  t.oram = OramTable(c);
  t.cycles = CycleTable(c);
  t.channel = ChannelTable(p, c);
  t.tags = TagTable(c);
  t.storedTags = StoredTagTable(c);
  return t;
}

TVXConf::TVXConf(std::string module, VxProgress progress) : module_(std::move(module)), progress_(std::move(progress)) {}

void TVXConf::Report(const std::string& text, bool replaceLast) const {
  if (progress_) progress_(text, replaceLast);
}

int TVXConf::Generate(const TProject& p, const std::string& workDir) {
  auto writeFailed = [](const std::string& path) { return "Ошибка записи в файл данных:" + std::string(kCrLf) + path; };
  Report("Create settings file...");
  std::string prjset = PathJoin(workDir, "prjset.asm");
  // prjset.asm is written first; if that fails, neither the objects folder nor the tables are
  // touched.
  if (!WriteFileAtomic(prjset, PrjSetText(module_))) {
    Report(writeFailed(prjset));
    Report("Ошибка создания конфигурации!");
    return 1;
  }
  Report("Ok");
  Report("Create asm files...");
  std::string objects = FindNoCase(workDir, "objects");
  // The objects folder is found without regard to case and created if it is missing.
  if (!DirExists(objects) && !MakeDirs(objects)) {
    Report("Ошибка создания папки:" + std::string(kCrLf) + objects);
    Report("Ошибка создания конфигурации!");
    return 1;
  }
  try {
    // All tables are built in memory before any file is written. A failed write stops the loop,
    // leaving the files written before it.
    VxTables t = TranslateProject(p, progress_);
    const std::pair<const char*, const std::string*> files[] = {
        {"tbl_object.asm", &t.object},   {"tbl_class.asm", &t.cls},   {"tbl_oram.asm", &t.oram},
        {"tbl_cycles.asm", &t.cycles},   {"tbl_channel.asm", &t.channel}, {"tbl_tags.asm", &t.tags},
        {"tbl_storedtags.asm", &t.storedTags}};
    for (const auto& [name, text] : files) {
      std::string path = PathJoin(objects, name);
      if (!WriteFileAtomic(path, *text)) throw VxError(writeFailed(path));
    }
  } catch (const VxError& e) {
    Report(e.what());
    Report("Error!");
    return 1;
  }
  // The closing Ok replaces the last progress line instead of adding a new one.
  Report("Ok", true);
  return 0;
}

}  // namespace mv
