#include "ProjectFile.h"
#include "FileProgress.h"

#include <sys/time.h>

#include <ctime>
#include <thread>

#include "../model/Messages.h"
#include "../model/TagArchives.h"
#include "../platform/Fs.h"
#include "../text/Str.h"
#include "../text/XmlOut.h"
#include "Factory.h"
#include "../model/Order.h"
#include "../model/Project.h"
#include "../schema/SchemaBuild.h"

namespace mv {
namespace {

const char kReadError[] = "Ошибка открытия файла данных:\r\n";
const char kWriteError[] = "Ошибка записи в файл данных:\r\n";

// Iterates the lines of a text with their offsets.
struct LineCursor {
  std::string_view text;
  size_t pos = 0;
  bool Next(std::string_view& line, size_t& start, size_t& next) {
    if (pos >= text.size()) return false;
    start = pos;
    size_t e = pos;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
    line = text.substr(pos, e - pos);
    if (e < text.size() && text[e] == '\r') ++e;
    if (e < text.size() && text[e] == '\n') ++e;
    pos = next = e;
    return true;
  }
};

std::string_view After(std::string_view line, size_t n) { return n < line.size() ? line.substr(n) : std::string_view(); }

bool ParseHeader(std::string_view line, unsigned& addr, unsigned& order, std::string_view& type,
                 std::string_view& nameLine) {
  LineScanner s(line, 2);
  auto a = s.NextHex();
  auto o = s.NextHex();
  type = s.NextToken();
  if (a.empty() || o.empty() || type.empty()) return false;
  addr = HexToWord(a);
  order = HexToWord(o);
  // The name line is everything after the one character that follows the type.
  nameLine = s.pos < line.size() ? line.substr(s.pos + 1) : std::string_view();
  return true;
}

// Value texts that the 16-bit body number gives back exactly need no extra data line.
bool BodyKeepsValue(const TDevComp& c) {
  if (c.Type != kInt && c.Type >= kBool && c.Type <= kString) return false;
  // Plain decimal digits without a leading zero, up to 65535.
  const std::string& v = c.Value;
  if (v.empty() || v.size() > 5 || (v[0] == '0' && v.size() > 1)) return false;
  unsigned n = 0;
  for (char ch : v) {
    if (!IsDigit(ch)) return false;
    n = n * 10 + static_cast<unsigned>(ch - '0');
  }
  return n <= 65535;
}

// The lines after the extra data block's begin line (npos: the file has none).
void ReadExtraData(TProject& p, std::string_view text, size_t from, FileResult& res, const std::string& fileName) {
  LineCursor cur{text, from == std::string_view::npos ? text.size() : from};
  std::string_view line;
  size_t s, n;
  bool ended = false;
  while (cur.Next(line, s, n)) {
    if (line == "//ZIV_EXTRA_DATA_END") {
      ended = true;
      break;
    }
    if (!StartsWith(line, "//VAR")) continue;
    bool hasAddr = false, hasNum = false, hasType = false, hasValue = false;
    int32_t addr = 0, num = 0, type = kInt;
    std::string value;
    // Fields are TAB-separated key=value pairs (the key before the first "=").
    // The value runs to the name field, so a value holding a TAB survives.
    auto fields = SplitAll(line, '\t');
    for (size_t f = 1; f < fields.size(); ++f) {
      auto eq = fields[f].find('=');
      if (eq == std::string_view::npos) continue;
      std::string key = UpperAscii(Trim(fields[f].substr(0, eq)));
      std::string_view val = fields[f].substr(eq + 1);
      if (key == "ADDR") {
        hasAddr = true;
        addr = IntOr(val);
      } else if (key == "NUM") {
        hasNum = true;
        num = IntOr(val);
      } else if (key == "TYPE") {
        hasType = true;
        type = TagTypeFromName(val);
      } else if (key == "VALUE") {
        hasValue = true;
        size_t vstart = static_cast<size_t>(val.data() - line.data());
        size_t nameAt = line.rfind("\tname=");
        if (nameAt != std::string_view::npos && nameAt >= vstart) {
          value = std::string(line.substr(vstart, nameAt - vstart));
          // Fields inside the value are part of it.
          while (f + 1 < fields.size() && static_cast<size_t>(fields[f + 1].data() - line.data()) <= nameAt) ++f;
        } else {
          value = std::string(val);
        }
      }
    }
    if (!hasAddr || !hasNum || addr < 0) continue;
    TBaseDevice* d = p.Edit(static_cast<unsigned>(addr));
    if (!d || num < 0 || num > 255) continue;
    int o = d->FindOutput(static_cast<unsigned>(num));
    if (o < 0) continue;
    if (hasType) d->Comps[o].Type = type;
    if (hasValue) d->Comps[o].Value = value.substr(0, 255);
  }
  // Every project file ends with the extra data block: a file without its
  // end line was cut short.
  if (!ended) res.Fail(kReadError + fileName);
}

}  // namespace

std::string NormalizeIp(std::string_view text) {
  auto parts = SplitAll(text, '.');
  std::string out;
  for (size_t i = 0; i < 4; ++i) {
    std::string_view part = i < parts.size() ? parts[i] : std::string_view();
    if (i == 3) part = TrimView(part);
    if (i) out += '.';
    out += DecStr(IntOr(part));
  }
  return out;
}

std::string MakeProgId() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  char buf[96];
  snprintf(buf, sizeof buf, "%02d%02d%04d%02d%02d%02d%03d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
           tm.tm_min, tm.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  return buf;
}

namespace {

// How often a read reports how far it is: every this many bytes of text.
constexpr size_t kProgressStep = 1 << 18;

FileResult ReadZivText(TProject& p, std::string_view text, const std::string& fileName, const FileProgress& progress) {
  FileResult res;
  size_t reported = 0;
  // Opening resets the block table, the project name, the table counts and UseCrc8.
  p.ResetTable();
  p.Settings.ProjectName.clear();
  p.ExtMainCount = p.ExtReqCount = 0;
  p.Settings.UseCrc8 = false;
  auto& S = p.Settings;

  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    res.Fail(kReadError + fileName);  // a binary file: read what precedes the first NUL
    text = text.substr(0, nul);
  }
  if (!StartsWith(text, "//PROJNAME=")) res.Fail(kReadError + fileName);

  bool sawDevices = false;
  bool inBody = false;
  TBaseDevice* last = nullptr;
  // The external access table, the save table and the COM thread list apply
  // once every block is read; their lines are kept in file order.
  std::vector<std::string_view> tables;
  size_t extraData = std::string_view::npos;
  LineCursor cur{text};
  std::string_view line;
  size_t start, next;
  while (cur.Next(line, start, next)) {
    if (line.empty()) continue;
    if (progress && next >= reported + kProgressStep) {
      reported = next;
      progress(next, text.size());
    }
    char c0 = line[0];
    if (inBody && c0 == '.') inBody = false;
    if (c0 == '~') {
      if (inBody) res.Fail(kReadError + fileName);  // the previous body never ended
      inBody = true;
      last = nullptr;
      unsigned addr, order;
      std::string_view type, nameLine;
      // A header that names no free slot or no known type creates nothing.
      // This program never writes one, so it is reported: saving over such
      // a file would drop the block.
      if (!ParseHeader(line, addr, order, type, nameLine) || addr >= p.DeviceCount() || p.Dev(addr)) {
        res.Fail(kReadError + fileName);
        continue;
      }
      TokenReader body(text, next);
      last = ReadBlock(p, body, addr, static_cast<uint16_t>(order), nameLine, type);
      if (!last) res.Fail(kReadError + fileName);
      continue;
    }
    // A block's own lines (its body) are no settings or table lines, whatever
    // they begin with: a name of an imported variable may begin with "%".
    // Only the command list lines the body holds belong to the file.
    if (inBody && !StartsWith(line, kCmdListLine)) continue;
    if (c0 == '@' || c0 == '|' || c0 == '$') {
      tables.push_back(line);
      continue;
    }
    if (c0 == '/') {
      if (extraData == std::string_view::npos && line == "//ZIV_EXTRA_DATA_BEGIN") extraData = next;
      if (StartsWith(line, kCmdListLine)) {
        if (last) {
          last->CmdList.append(line.substr(kCmdListLine.size()));
          last->CmdList += kCrLf;
        }
      } else if (StartsWith(line, "//PROJNAME=")) {
        S.ProjectName = std::string(line.substr(11));
      } else if (StartsWith(line, "//MODULENAME=")) {
        S.ModuleName = std::string(line.substr(13));
      } else if (StartsWith(line, "//PLATFORM_PLC_ID=")) {
        if (auto v = ParseInt(line.substr(18)))
          S.PlatformId = *v;
        else
          res.Fail(kReadError + fileName);
      }
      continue;
    }
    if (c0 != '%') continue;
    if (StartsWith(line, "%DEVICES")) {
      sawDevices = true;
      LineScanner s(line, 9);
      p.ResetTable(s.NextHexValue());
      last = nullptr;  // freed with the table: later command list lines have no block
    }
    if (StartsWith(line, "%EXTMAIN")) p.ExtMainCount = LineScanner(line, 9).NextHexValue();
    if (StartsWith(line, "%EXTREQ")) p.ExtReqCount = LineScanner(line, 8).NextHexValue();
    if (StartsWith(line, "%CYCLE")) S.Cycle = std::string(LineScanner(line, 7).NextToken());
    static constexpr std::string_view kBaud[] = {"%COM1BAUD", "%COM2BAUD", "%COM3BAUD", "%COM4BAUD"};
    static constexpr std::string_view kParity[] = {"%COM1PARITY", "%COM2PARITY", "%COM3PARITY"};
    static constexpr std::string_view kStop[] = {"%COM1STOP", "%COM2STOP"};
    for (int k = 0; k < 4; ++k)
      if (StartsWith(line, kBaud[k])) S.ComBaud[k] = std::string(LineScanner(line, 10).NextToken());
    for (int k = 0; k < 3; ++k)
      if (StartsWith(line, kParity[k])) S.ComParity[k] = LineScanner(line, 12).NextHexValue();
    for (int k = 0; k < 2; ++k)
      if (StartsWith(line, kStop[k])) S.ComStop[k] = LineScanner(line, 10).NextHexValue();
    if (StartsWith(line, "%COMTHREAD")) {
      LineScanner s(line, 11);
      unsigned n = s.NextHexValue();
      std::string cycle(s.NextToken());
      std::string timeout(s.NextToken());
      if (n >= 1 && n <= 3) {
        S.ThreadCycle[n - 1] = cycle;
        S.ThreadTimeout[n - 1] = timeout;
      }
    }
    if (StartsWith(line, "%COM1GENERAL")) S.Com1General = IntOr(LineScanner(line, 13).NextToken()) != 0;
    if (StartsWith(line, "%USECRC8")) S.UseCrc8 = true;
    if (StartsWith(line, "%IPHOST=")) {
      std::string_view v = line.substr(8);
      auto colon = v.find(':');
      auto slash = v.find('/', colon == std::string_view::npos ? 0 : colon);
      S.IpAddr = NormalizeIp(v.substr(0, colon));
      if (colon != std::string_view::npos)
        S.IpPort = IntOr(v.substr(colon + 1, slash == std::string_view::npos ? std::string_view::npos : slash - colon - 1));
      else
        S.IpPort = 0;
      S.IpMask = NormalizeIp(slash == std::string_view::npos ? std::string_view() : v.substr(slash + 1, 15));
      if (S.IpMask == "0.0.0.0") S.IpMask = "255.255.255.0";
      if (S.IpAddr == "0.0.0.0") S.IpAddr = "192.168.0.10";
      if (S.IpPort == 0) S.IpPort = 10100;
    }
    if (StartsWith(line, "%VXNETADDR")) {
      if (auto v = ParseInt(After(line, 11)))
        S.VxNetAddr = *v;
      else
        res.Fail(kReadError + fileName);
    }
  }
  if (inBody) res.Fail(kReadError + fileName);  // the file ends inside a block
  if (!sawDevices) res.Fail(kReadError + fileName);

  for (std::string_view line : tables) {
    char c0 = line[0];
    if (c0 == '@') {
      LineScanner s(line, 1);
      unsigned i = s.NextHexValue(), addr = s.NextHexValue(), num = s.NextHexValue();
      TBaseDevice* d = p.Edit(addr);
      int o = d ? d->FindOutput(num) : -1;
      if (o < 0) continue;
      TDevComp& c = d->Comps[o];
      c.IsTag = 1;
      c.TagAccess = line.substr(std::min<size_t>(14, line.size()), 2) == "RO" ? 2 : 0;
      c.SetOpcTagName(std::string(After(line, 24)).substr(0, 255));
      c.TagExtType = i < p.ExtMainCount ? 0 : i < static_cast<unsigned>(p.ExtMainCount + p.ExtReqCount) ? 1 : 2;
    } else if (c0 == '|') {
      LineScanner s(line, 1);
      unsigned addr = s.NextHexValue(), thread = s.NextHexValue();
      if (TBaseDevice* d = p.Edit(addr)) d->ComThread = static_cast<uint8_t>(thread);
    } else if (c0 == '$') {
      LineScanner s(line, 1);
      s.NextHexValue();
      unsigned addr = s.NextHexValue(), num = s.NextHexValue();
      s.NextHexValue();
      unsigned kind = s.NextHexValue();
      TBaseDevice* d = p.Edit(addr);
      int o = d ? d->FindOutput(num) : -1;
      if (o < 0) continue;
      TDevComp& c = d->Comps[o];
      if (kind < 8)
        c.TagSaveable = 1;
      else if (kind == 11)
        c.TagSaveable = 2;
      else if (kind == 13)
        c.TagSaveable = 3;
    }
  }
  ReadExtraData(p, text, extraData, res, fileName);
  return res;
}

}  // namespace

FileResult ReadZivText(TProject& p, std::string_view text, const std::string& fileName) {
  return ReadZivText(p, text, fileName, {});
}

namespace {

// What writing the project file stores back into the project: default line
// speeds, addresses in their normal form, tag names trimmed.
void NormalizeForText(TProject& p) {
  auto& S = p.Settings;
  for (int k = 0; k < 3; ++k)
    if (IsBlank(S.ComBaud[k])) S.ComBaud[k] = "9600";
  if (IsBlank(S.ComBaud[3])) S.ComBaud[3] = "57600";
  S.IpAddr = NormalizeIp(S.IpAddr);
  S.IpMask = NormalizeIp(S.IpMask);
  for (size_t a = 0; a < p.DeviceCount(); ++a) {
    const TBaseDevice* d = p.Dev(static_cast<unsigned>(a));
    if (!d) continue;
    std::string tag = Trim(d->TagName);
    if (tag != d->TagName) p.Edit(static_cast<unsigned>(a))->TagName = std::move(tag);
  }
}

// The project file of a project already normalized; reads it only.
std::string ZivText(const TProject& p) {
  const auto& S = p.Settings;
  std::string out;
  out.reserve(p.BlockCount() * 600 + 4096);  // free slots take no text
  auto line = [&](std::string_view s) {
    out += s;
    out += kCrLf;
  };

  line("//PROJNAME=" + S.ProjectName);
  line("//MODULENAME=" + S.ModuleName);
  line("//PLATFORM_PLC_ID=" + DecStr(S.PlatformId));
  line("%CYCLE=" + S.Cycle);
  line("%IPHOST=" + S.IpAddr + ":" + DecStr(S.IpPort) + "/" + S.IpMask);
  line("%COM1GENERAL=" + Hex2(S.Com1General ? 1 : 0));
  if (S.UseCrc8) line("%USECRC8");
  for (int k = 0; k < 4; ++k) line("%COM" + DecStr(k + 1) + "BAUD=" + S.ComBaud[k]);
  for (int k = 0; k < 3; ++k) line("%COM" + DecStr(k + 1) + "PARITY=" + DecStr(S.ComParity[k]));
  for (int k = 0; k < 2; ++k) line("%COM" + DecStr(k + 1) + "STOP=" + DecStr(S.ComStop[k]));

  // One walk over the components finds what the tables after the blocks
  // list; the tables are then written from these lists.
  struct CompOf {
    const TBaseDevice* d;
    const TDevComp* c;
  };
  std::vector<CompOf> external[3], saved, extra;
  size_t highest = 0;
  unsigned externalCount = 0;
  for (size_t a = 0; a < p.DeviceCount(); ++a) {
    const TBaseDevice* d = p.Dev(static_cast<unsigned>(a));
    if (!d) continue;
    highest = a + 1;
    for (const auto& c : d->Comps) {
      if (c.IsVar && !BodyKeepsValue(c)) extra.push_back({d, &c});
      if (!c.IsTag) continue;
      if (c.TagAccess == 0 || c.TagAccess == 2) {
        ++externalCount;
        if (c.TagExtType <= 2) external[c.TagExtType].push_back({d, &c});
      }
      if (c.TagSaveable) saved.push_back({d, &c});
    }
  }
  line("%DEVICES=" + Hex4(static_cast<unsigned>(highest)));
  line("%EXTERNAL=" + Hex4(externalCount));
  line("%EXTMAIN=" + Hex4(static_cast<unsigned>(external[0].size())));
  line("%EXTREQ=" + Hex4(static_cast<unsigned>(external[1].size())));
  line("%EXTIRR=" + Hex4(static_cast<unsigned>(external[2].size())));
  line("%SAVETBL=" + Hex4(static_cast<unsigned>(saved.size())));
  for (int k = 0; k < 3; ++k) line("%COMTHREAD=" + DecStr(k + 1) + "," + S.ThreadCycle[k] + "," + S.ThreadTimeout[k]);
  line("%VXNETADDR=" + DecStr(S.VxNetAddr));
  line("%PROGID=" + S.ProgId);
  line("");
  line("// Устройства");
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    d->WriteText(out);
    d->WriteCmdList(out);
    line(".");
  }
  line("");
  line("//Таблица внешнего доступа");
  unsigned i = 0;
  for (const auto& kind : external)
    for (const auto& [d, c] : kind) {
      out += '@';
      AppendHex4(out, i++);
      out += ':';
      AppendHex4(out, d->Addr);
      out += '.';
      AppendHex2(out, c->Num);
      out += c->TagAccess ? " RO - -" : " RW - -";
      if (!c->OpcTagName().empty()) {
        out += " 00.";
        out += c->OpcTagName();
      }
      out += kCrLf;
    }
  line("");
  line("// Таблица SaveTbl");
  unsigned j = 0, byte = 0, bit = 0, bitByte = 0;
  for (const auto& [d, c] : saved) {
    out += '$';
    AppendHex4(out, j++);
    out += ':';
    AppendHex4(out, d->Addr);
    out += '.';
    AppendHex2(out, c->Num);
    out += '=';
    switch (c->TagSaveable) {
      case 1:
        if (bit == 0) bitByte = byte++;
        AppendHexTrim(out, bitByte);
        out += '.';
        AppendDec(out, bit);
        bit = (bit + 1) % 8;
        break;
      case 2:
        AppendHexTrim(out, byte);
        out += ".B";
        byte += 1;
        break;
      default:
        AppendHexTrim(out, byte);
        out += ".D";
        byte += 2;
    }
    out += kCrLf;
  }
  line("");
  line("// COM-threads devices list");
  for (const TBaseDevice* d : p.Blocks())
    if (d && d->ComThread) line("|" + Hex4(d->Addr) + "=" + Hex2(d->ComThread));

  // Values the 16-bit body numbers cannot carry.
  line("//ZIV_EXTRA_DATA_BEGIN");
  for (const auto& [d, c] : extra) {
    out += "//VAR\taddr=";
    AppendDec(out, d->Addr);
    out += "\tnum=";
    AppendDec(out, c->Num);
    out += "\ttype=";
    out += TagTypeName(c->Type);
    out += "\tvalue=";
    out += c->Value;
    out += "\tname=";
    out += d->DevType;
    out += '.';
    out += d->TagName;
    out += '.';
    out += c->Name;
    out += kCrLf;
  }
  line("//ZIV_EXTRA_DATA_END");
  return out;
}

}  // namespace

std::string WriteZivText(TProject& p) {
  NormalizeForText(p);
  return ZivText(p);
}

namespace {

// The XML copy, block by block. After each block, spill (when given) may take
// what the text holds so far and empty it.
template <class Spill>
void WriteMvp(const TProject& p, std::string& out, Spill spill) {
  XmlOut x(out);
  x.Declaration("windows-1251");
  x.Open("MorvantisProject");
  x.Open("devices");
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    x.Open("dev");
    d->WriteXml(x);
    x.Close();
    x.Flush();
    spill(out);
  }
  x.Close();
  x.Close();
}

}  // namespace

std::string WriteMvpText(const TProject& p) {
  std::string out;
  out.reserve(p.BlockCount() * 1500 + 1024);
  WriteMvp(p, out, [](std::string&) {});
  return out;
}

FileResult OpenProject(TProject& p, const std::string& path, const SchemaEnv& env) {
  return OpenProject(p, path, env, FileProgress());
}

FileResult OpenProject(TProject& p, const std::string& path, const SchemaEnv& env, const FileProgress& progress) {
  FileResult res;
  std::string text;
  p.Groups.Clear();
  p.Schemas.Clear();
  p.Archives.Clear();
  p.Messages.Clear();
  if (!ReadWholeFile(path, text)) {
    p.ResetTable();
    p.Settings.ProjectName.clear();
    res.Fail(kReadError + path);
    return res;
  }
  res = ReadZivText(p, text, path, progress);
  p.FileName = path;
  std::string companion;
  std::string atg = ChangeExt(path, ".atg");
  if (ReadWholeFile(atg, companion)) {
    auto r = ReadTagArchives(p, companion, atg);
    if (!r.ok) res.Fail(r.message);
  }
  std::string ams = ChangeExt(path, ".ams");
  if (ReadWholeFile(ams, companion)) {
    auto r = ReadMessages(p, companion, ams);
    if (!r.ok) res.Fail(r.message);
  }
  std::string flt = ChangeExt(path, ".flt");
  if (ReadWholeFile(flt, companion)) {
    auto r = p.Groups.Read(companion, flt);
    if (!r.ok) res.Fail(r.message);
  }
  std::string sch = ChangeExt(path, ".sch");
  if (ReadWholeFile(sch, companion)) {
    if (!p.Schemas.Load(companion, p)) res.Fail("Ошибка чтения файла:\r\n" + sch);
    DropLinesWithoutPins(p, env);
  }
  // A folder group with a schema filters by the schema's mark instead.
  for (auto& g : p.Groups.items) {
    const std::string* mark = p.Schemas.MarkOf(g.Id);
    if (g.Masks == "---" && mark) {
      if (!g.Marks.empty()) g.Marks += ";";
      g.Marks += *mark;
      g.Masks.clear();
    }
  }
  p.Modified = false;
  return res;
}

FileResult SaveProject(TProject& p, const std::string& path) { return SaveProject(p, path, {}); }

FileResult SaveProject(TProject& p, const std::string& path, const FileProgress& progress) {
  FileResult res;
  p.Settings.ProgId = MakeProgId();
  ApplyProcessingOrder(p);
  auto write = [&](const std::string& file, const std::string& data, const char* err) {
    if (!res.ok) return;
    if (!WriteFileAtomic(file, data)) res.Fail(err + file);
  };
  // The XML copy is the largest file by far. A second thread makes it, hands
  // it to the disk in pieces and puts it in place while this one makes the
  // project file, which is put in place after it, as a reader expects.
  // Normalized first: from here on both threads only read the project.
  NormalizeForText(p);
  std::string mvp = ChangeExt(path, ".mvp");
  AtomicFileWriter mvpFile(mvp), zivFile(path);
  bool mvpOk = false;
  {
    std::jthread xml([&] {
      try {
        constexpr size_t kPiece = 1 << 20;
        std::string text;
        text.reserve(kPiece + (kPiece >> 2));
        bool ok = true;
        uint64_t written = 0;
        WriteMvp(p, text, [&](std::string& t) {
          if (t.size() < kPiece) return;
          ok = ok && mvpFile.Write(t);
          written += t.size();
          // The XML copy's size is known only at its end.
          if (progress) progress(written, 0);
          t.clear();
        });
        mvpOk = ok && mvpFile.Write(text) && mvpFile.Commit();
      } catch (...) {
        mvpOk = false;
      }
    });
    zivFile.Write(ZivText(p));
    zivFile.Sync();
  }
  if (!mvpOk) res.Fail(kWriteError + mvp);
  if (res.ok && !zivFile.Commit()) res.Fail(kWriteError + path);
  write(ChangeExt(path, ".atg"), WriteTagArchives(p), kWriteError);
  write(ChangeExt(path, ".ams"), WriteMessages(p), kWriteError);
  write(ChangeExt(path, ".flt"), p.Groups.Write(), kWriteError);
  // Schemas of groups that are gone, bricks of removed blocks and lines
  // without an end are not written.
  if (p.Schemas.Present() || p.Schemas.Count()) write(ChangeExt(path, ".sch"), p.Schemas.Text(p), kWriteError);
  if (res.ok) {
    p.FileName = path;
    p.Modified = false;
  } else {
    p.Modified = true;
  }
  return res;
}

}  // namespace mv
