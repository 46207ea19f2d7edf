/*
 * Builds the text of the CSV export and carries out three bulk rewrites of project blocks. The
 * export goes section by section, MDTA, MCHB and ZDVA, and for each block of that type joins its
 * name fields and chosen parameter values, with channels rendered by ChannelText and the Flags
 * bits spelled out as texts. ReplaceMchaByMchb rebuilds each MCHA as an MCHB from its own saved
 * text and then carries over what the text loses. The two tag corrections go through
 * TProject::ChangeComps, which selects components and applies the change, and they collect report
 * lines as they go.
 */
#include "ServiceTransforms.h"

#include <algorithm>
#include <vector>

#include "../blocks/DevMcha.h"
#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../platform/OperationSink.h"
#include "../project/Factory.h"
#include "../text/Str.h"

namespace mv {
namespace {

// ---- CSV

std::string CsvField(const std::string& s) {
  // A field holding a separator, a quote or a line break is quoted, with inner quotes doubled: a"b
  // becomes "a""b"; any other field is written as it is.
  if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
  return "\"" + ReplaceAll(s, "\"", "\"\"") + "\"";
}

// Returns the value text of the named component, or null when the block has no such component, so
// callers can tell a missing parameter from an empty one.
const std::string* ValueOf(const TBaseDevice& d, const char* name) {
  int i = d.FindComp(name);
  return i < 0 ? nullptr : &d.Comps[static_cast<size_t>(i)].Value;
}

// A missing component gives an empty field; Chan does the same, and Flags gives 0.
std::string Val(const TBaseDevice& d, const char* name) {
  const std::string* v = ValueOf(d, name);
  return v ? CsvField(*v) : std::string();
}

std::string Chan(const TBaseDevice& d, const char* name) {
  const std::string* v = ValueOf(d, name);
  return v ? ChannelText(*v) : std::string();
}

int32_t Flags(const TBaseDevice& d) {
  const std::string* v = ValueOf(d, "Flags");
  return v ? IntOr(*v) : 0;
}

// The flag texts end with ";" themselves.
std::string MdtaFlags(int32_t f) {
  // Bit 0 picks the trigger text, bits 1-2 the mode (values 2 and 3 share a text), and bits 4-7
  // the last column, where every value above 2 gives "Нет;". Bit 3 is not read. Example f = 0x13:
  // bit 0 gives "Триггер;", (0x13 >> 1) & 3 = 1 gives "При работе;", and (0x13 >> 4) & 15 = 1
  // gives "При зав. сраб;".
  std::string s = (f & 1) ? "Триггер;" : "---;";
  switch ((f >> 1) & 3) {
    case 0: s += "Всегда;"; break;
    case 1: s += "При работе;"; break;
    default: s += "При раб. или зап.;";
  }
  switch ((f >> 4) & 15) {
    case 0: s += "При сраб;"; break;
    case 1: s += "При зав. сраб;"; break;
    case 2: s += "Всегда;"; break;
    default: s += "Нет;";
  }
  return s;
}

std::string MchbFlags(int32_t f) {
  static const char* const kText[] = {"1-упр 2-контр;", "1-упр 1-контр;", "Индикация;", "Эмуляция;"};
  // f & 3 is 0..3 for any f, so the index stays inside the four-entry table; higher bits are
  // ignored.
  return kText[f & 3];
}

std::string ZdvaFlags(int32_t f) {
  // Three two-bit fields at bits 0, 2 and 4 are read, then bit 7; bit 6 is not read. Example f =
  // 0x86: 0x86 & 3 = 2 gives "Пост;", (0x86 >> 2) & 3 = 1 gives "Один канал;", (0x86 >> 4) & 3 = 0
  // gives "Два канала;", and bit 7 gives "По 1;".
  std::string s;
  switch (f & 3) {
    case 0: s += "Импульс;"; break;
    case 1: s += "Импульс с повт;"; break;
    default: s += "Пост;";
  }
  switch ((f >> 2) & 3) {
    case 0: s += "Два канала;"; break;
    case 1: s += "Один канал;"; break;
    default: s += "----;";
  }
  switch ((f >> 4) & 3) {
    case 0: s += "Два канала;"; break;
    case 1: s += "Два одноврем;"; break;
    case 2: s += "Один;"; break;
    default: s += "----;";
  }
  s += (f & 0x80) ? "По 1;" : "По 0;";
  return s;
}

std::string Head(const TBaseDevice& d) {
  // These are the three leading columns shared by all sections, each followed by ";".
  return CsvField(d.DevType) + ";" + CsvField(d.Name) + ";" + CsvField(d.Descr) + ";";
}

std::string MdtaLine(const TBaseDevice& d) {
  // The flags fill three columns with their own separators, so no ";" is added after them; the
  // fifteen fields match the fifteen header columns.
  return Head(d) + Val(d, "Low") + ";" + Val(d, "High") + ";" + Val(d, "DlyDrebezg") + ";" + Val(d, "DlyOutput") + ";" +
         Chan(d, "Channel") + ";" + MdtaFlags(Flags(d)) + Val(d, "PointV") + ";" + Val(d, "PointP") + ";" +
         Val(d, "PointV1") + ";" + Val(d, "PointP1");
}

std::string MchbLine(const TBaseDevice& d) {
  // Seven fields match the seven header columns; the line ends with the ";" of the flag text.
  return Head(d) + Val(d, "TimeStart") + ";" + Chan(d, "Channel1") + ";" + Chan(d, "Channel2") + ";" +
         MchbFlags(Flags(d));
}

std::string ZdvaLine(const TBaseDevice& d) {
  // Twelve fields match the twelve header columns, the last four coming from the flag text.
  return Head(d) + Val(d, "TimeOut") + ";" + Chan(d, "Chnl1Out") + ";" + Chan(d, "Chnl2Out") + ";" +
         Chan(d, "Chnl1In") + ";" + Chan(d, "Chnl2In") + ";" + ZdvaFlags(Flags(d));
}

// ---- Irregular tags

struct IrregularRule {
  const char* type;
  std::vector<const char*> names;  // a component whose name contains one of them
};
// Names match by substring, so an entry also selects every longer component name that contains it.
const IrregularRule kIrregular[] = {
    {"MCHB", {"Flags", "TimeStart", "TimeStop", "Channel1", "Channel2"}},
    {"MDTA",
     {"Low", "High", "DlyDrebezg", "DlyStart", "DlyOutput", "Channel", "Flags", "PointV", "PointP", "PointV1", "PointP1",
      "Primeval"}},
    {"ZDVA",
     {"Opened", "Closed", "Flags", "Param1", "Param2", "Param3", "Param4", "Chnl1Out", "Chnl2Out", "Chnl1In",
      "Chnl2In"}},
    {"SEQC", {"Address", "Delays", "ModeFlags"}},
    {"ZCTA", {"Address", "Mode"}},
};

bool Irregularizable(const TBaseDevice& d, const TDevComp& c) {
  // Only variable components that are tags qualify; after that, any name of a rule for the block's
  // type that the component name contains decides.
  if (!c.IsVar || !c.IsTag) return false;
  for (const auto& rule : kIrregular) {
    if (d.DevType != rule.type) continue;
    for (const char* n : rule.names)
      if (c.Name.find(n) != std::string::npos) return true;
  }
  return false;
}

std::string Pad30(std::string s) {
  // Longer texts are kept whole, so a long name pushes its column out.
  if (s.size() < 30) s.append(30 - s.size(), ' ');
  return s;
}

}  // namespace

std::string ChannelText(const std::string& value) {
  // Example: value 421 (0x1A5) gives u >> 8 = 1, u & 0x7F = 37 and bit 0x80 set, so the result is
  // "#01-37A". The module part is every bit above the low byte, and numbers below 10 get a leading
  // zero.
  int64_t v = IntOr(value);
  if (v < 0) v += 255;
  // The parts are taken from the 32-bit pattern, as the shift of the stored integer does.
  uint32_t u = static_cast<uint32_t>(v);
  auto two = [](uint32_t n) { return (n < 10 ? "0" : "") + DecStr(n); };
  return "#" + two(u >> 8) + "-" + two(u & 0x7F) + ((u & 0x80) ? "A" : "");
}

std::string CsvExportText(const TProject& p) {
  struct Section {
    const char* type;
    const char* title;
    const char* header;
    std::string (*line)(const TBaseDevice&);
  };
  static const Section kSections[] = {
      {"MDTA", "Датчики",
       "Модуль;Название;Описание;Граница от;Граница до;Антидребезг;Задержка сработки;Канал;Триггер;Антидребезг;"
       "Сработка;Коэф перобр V1;Коэф перобр P1;Коэф перобр V2;Коэф перобр P2",
       MdtaLine},
      {"MCHB", "Машины", "Модуль;Название;Описание;Время запуска;Канал1;Канал2;Тип управления", MchbLine},
      {"ZDVA", "Задвижки",
       "Модуль;Название;Описание;Время задержки;КаналВых1;КаналВых2;КаналВх1;КаналВх2;Режим;Выходы;Входы;Значение",
       ZdvaLine},
  };
  std::string out;
  // Sections follow the table order. A section with no blocks of its type still gets its title and
  // header lines, and blocks appear in the order p.Blocks() yields them, with null entries
  // skipped.
  for (const Section& s : kSections) {
    out += std::string(s.title) + kCrLf + s.header + kCrLf;
    for (const TBaseDevice* d : p.Blocks())
      if (d && d->DevType == s.type) out += s.line(*d) + kCrLf;
  }
  return out;
}

bool ExportCsv(const TProject& p, const std::string& file) { return WriteFileAtomic(file, CsvExportText(p)); }

std::string CsvDoneMessage(const std::string& shownFile) { return "Готово. Сохранено в " + shownFile; }

ServiceResult ReplaceMchaByMchb(TProject& p, OperationSink& sink) {
  ServiceResult r;
  // Any answer but Yes returns with asked false, count 0 and no report, before any block is
  // touched.
  if (sink.Ask("Заменить все блоки типа MCHA на MCHB?", Buttons::YesNo) != Answer::Yes) {
    r.asked = false;
    return r;
  }
  // Addresses are visited by index; a block replaced here is then an MCHB and fails the type test.
  for (size_t a = 0; a < p.DeviceCount(); ++a) {
    const TBaseDevice* old = p.Dev(static_cast<unsigned>(a));
    if (!old || old->DevType != "MCHA") continue;
    // The MCHA text read as MCHB: after the counts and the four parameters
    // of the header come the new parameters Channel2 (0) and Flags (0x82).
    std::string text;
    old->WriteText(text);
    std::vector<std::string> lines;
    for (auto l : SplitLines(text)) lines.emplace_back(l);
    // The two lines go in at index 8 of the whole text, after the first line and the seven lines
    // that follow it; the first line is still in place here, so it counts. A text of fewer lines
    // gets them at its end.
    lines.insert(lines.begin() + static_cast<long>(std::min<size_t>(8, lines.size())), {"0", "82"});
    std::string head = lines.front();
    size_t at = head.find("MCHA");
    // The name is what follows "MCHA" and one more character on the first line; with no "MCHA"
    // there, or nothing after it, the name is empty. The first line is then dropped, and the rest,
    // joined with CR LF, is read as the MCHB body.
    std::string nameLine = at == std::string::npos || at + 5 > head.size() ? std::string() : Trim(head.substr(at + 5));
    lines.erase(lines.begin());
    std::string body;
    for (const auto& l : lines) body += l + kCrLf;
    auto mchb = MakeBlockObject("MCHB");
    mchb->Project = &p;
    TokenReader reader(body, 0);
    mchb->CreateFromText(reader, nameLine, old->Order, old->Addr);
    // What the text does not carry stays with the block: the command list,
    // the COM thread, and values and types the 16-bit body lines cannot hold.
    mchb->CmdList = old->CmdList;
    mchb->ComThread = old->ComThread;
    const auto* mcha = dynamic_cast<const TDevMcha*>(old);
    // Only the first FixedCount components, and no more than either block has, are paired by
    // index; a block that is not a TDevMcha gets none copied.
    size_t fixed = std::min({mcha ? mcha->FixedCount() : 0, old->Comps.size(), mchb->Comps.size()});
    for (size_t i = 0; i < fixed; ++i) {
      const TDevComp& from = old->Comps[i];
      TDevComp& to = mchb->Comps[i];
      // Values pass only between initialised, non-input variables on both sides, so inputs keep
      // what CreateFromText gave them.
      if (from.IsVar && from.Initiated && to.IsVar && to.Initiated && !from.IsInp && !to.IsInp) {
        to.Value = from.Value;
        to.Type = from.Type;
      }
      if (!from.IsVar || !from.IsTag || !to.IsVar) continue;
      // With the same name, the whole component, tag settings included, is taken over.
      if (from.Name == to.Name) {
        to = from;
        continue;
      }
      // Channel becomes Channel1: the tag moves, the name stays the MCHB's.
      to.IsTag = from.IsTag;
      to.TagAccess = from.TagAccess;
      to.TagArcId = from.TagArcId;
      to.TagMesId = from.TagMesId;
      to.SetTagMesPlace(from.TagMesPlace());
      to.SetTagMesText(from.TagMesText());
      to.TagMesUseText = from.TagMesUseText;
      to.TagSaveable = from.TagSaveable;
      to.TagExtType = from.TagExtType;
      to.SetOpcTagName(from.OpcTagName());
    }
    // Place puts the new block at index a, where the MCHA was.
    p.Place(static_cast<unsigned>(a), std::move(mchb));
    ++r.count;
  }
  r.report = "Сконвертировано логических блоков: " + DecStr(static_cast<int64_t>(r.count));
  return r;
}

ServiceResult MarkIrregularTags(TProject& p) {
  ServiceResult r;
  std::string lines;
  // ChangeComps applies the second lambda to each component the first one selects and returns how
  // many there were; each change appends its OPC tag name, padded to 30, to the lines under the
  // "старые" heading.
  r.count = p.ChangeComps([](const TBaseDevice& d, const TDevComp& c) { return Irregularizable(d, c); },
                          [&](TBaseDevice&, TDevComp& c) {
                            c.TagExtType = 2;
                            lines += Pad30(c.OpcTagName()) + kCrLf;
                          });
  // When nothing is selected, the result has only a short message and no title.
  if (r.count == 0) {
    r.report = "Корректировать нечего.";
    return r;
  }
  r.title = "Коррекция имен тегов";
  r.report = "Выполнено " + DecStr(static_cast<int64_t>(r.count)) + " коррекций:" + kCrLf + Pad30("старые") +
             "     новые" + kCrLf + lines;
  return r;
}

ServiceResult IrregularToRequest(TProject& p) {
  ServiceResult r;
  std::string names;
  int last = -1;
  // Irregular tags (kind 2) become request tags (kind 1). A block's name is prepended once for
  // each run of consecutive components with the same address, so the latest block is listed first.
  // The report is built even when count is 0, and it has no title.
  r.count = p.ChangeComps([](const TBaseDevice&, const TDevComp& c) { return c.IsVar && c.IsTag && c.TagExtType == 2; },
                          [&](TBaseDevice& d, TDevComp& c) {
                            c.TagExtType = 1;
                            if (last != d.Addr) names = d.Name + kCrLf + names;  // the latest first
                            last = d.Addr;
                          });
  r.report = "Выполнено " + DecStr(static_cast<int64_t>(r.count)) + " коррекций:" + kCrLf + names +
             "Замена типа тегов. С иррегуальных на по запросу" + kCrLf;
  return r;
}

}  // namespace mv
