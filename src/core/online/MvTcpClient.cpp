/*
 * Drives the mvsvr text protocol from the client side. The import module sends one line at a time
 * through its TCP port holder and checks the code at the start of each answer. It loads the tag
 * list into records, or from a cache file when the server cannot be reached. Each Work cycle then
 * sends pending writes and flags, reads properties while they are still needed, and reads either
 * all values or only the changes. A CRC over all values decides whether the next cycle must read
 * everything. TmvTcpClient pairs the holder with the module, and TDataClientMvsvrtcp exposes the
 * records as integer tags.
 */
#include "MvTcpClient.h"

#include <cstdio>
#include <stdexcept>

#include "../platform/Fs.h"
#include "../platform/Tcp.h"
#include "../text/Crc.h"
#include "../platform/Ini.h"
#include "../text/Str.h"
#include "MvsvrText.h"
#include "TagTable.h"
#include "Tags.h"

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace mvsvr;

// Thrown for any answer that breaks the protocol; the retry loops catch it as std::exception and
// try again only while the link stays up.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A server may announce any count; records are made only for lists of a
// size a runtime can have.
constexpr uint32_t kMaxTags = 0x100000;

// Address text of a record: its position as at least four upper-case hex digits, so 26 gives
// "001A"; a list check compares it with each record's addr.
std::string PosText(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(i));
  return buf;
}

}  // namespace

TTcpImportClientModule::TTcpImportClientModule() { classTag = "ImportClient"; }

// The module's owner must be a TTcpPortHolder; any other owner throws like a bad answer, so
// callers inside the retry loops treat it the same way.
TTcpPortHolder& TTcpImportClientModule::Holder() const {
  auto* h = dynamic_cast<TTcpPortHolder*>(owner_);
  if (!h) throw ProtocolError("module without a TCP holder");
  return *h;
}

std::string TTcpImportClientModule::Ask(const std::string& line) {
  Holder().SendLine(line);
  return Holder().ReadAnswer();
}

// Requires the answer to begin with code, letter case ignored, and returns what follows its first
// four characters; for example, "103 1A" gives "1A".
std::string TTcpImportClientModule::Expect(const std::string& line, std::string_view code) {
  std::string a = Ask(line);
  if (!AnswerIs(a, code)) throw ProtocolError("unexpected answer to " + line);
  // The code and the blank after it.
  return a.size() > 4 ? a.substr(4) : std::string();
}

// Resets every value, write and flag field of record i, so a record reused from an earlier list
// keeps nothing of its old tag.
void TTcpImportClientModule::InitRecord(int i, std::string name) {
  TWorkRec& r = Rec(i);
  r.addr = PosText(i);
  r.name = std::move(name);
  r.value.store(0);
  r.writeValue.store(0);
  r.received.store(0);
  r.writePending.store(0);
  r.flagA = 0;
  r.props.store(0);
  r.flags.store(0);
}

std::string TTcpImportClientModule::CacheFileName() const {
  std::string file = "ImportClient_" + Name + ".dat";
  return cacheDir.empty() ? file : PathJoin(cacheDir, file);
}

// Cache layout: the record count on the first line, then two lines per record that both hold its
// name; ReadCache reads back the first line of each pair.
void TTcpImportClientModule::WriteCache() const {
  std::string text = std::to_string(recCount_) + "\r\n";
  for (int i = 0; i < recCount_; ++i) {
    text += Rec(i).name + "\r\n";
    text += Rec(i).name + "\r\n";
  }
  WriteFileAtomic(CacheFileName(), text);
}

bool TTcpImportClientModule::ReadCache() {
  std::string text;
  if (!ReadWholeFile(CacheFileName(), text)) return false;
  auto lines = SplitLines(text);
  if (lines.empty()) return false;
  auto n = ParseInt(Trim(lines[0]));
  if (!n || *n < 0) return false;
  // The count never reaches past the names the file holds.
  int count = std::min<int>(*n, static_cast<int>((lines.size() - 1) / 2));
  SetRecCount(count);
  for (int i = 0; i < count; ++i) InitRecord(i, std::string(lines[1 + 2 * static_cast<size_t>(i)]));
  return true;
}

// Asks the server to build its list under the filter and reads it page by page. Without check, the
// records are sized to the server's count and filled in. With check, the existing records are
// compared instead: the first difference sets DataValid to 2 and returns kListGrew or
// kListChanged. Protocol errors throw, and LoadTagList does the retrying.
int TTcpImportClientModule::TryLoadList(bool check) {
  Expect("SETFILTER " + TagFilterStr, "101 OK");
  Expect("GETFILTER", "102 '" + TagFilterStr + "'");
  Ask("CLEAREXTRALIST");  // a wrong answer here does not matter
  for (const auto& e : extraTags) Expect("ADDEXTRATAG " + e, "111 OK");
  uint32_t n;
  // The count arrives in hex and is capped at kMaxTags before any record is made.
  if (!ParseHex(Trim(Expect("CREATETAGLIST", "103")), n) || n > kMaxTags) throw ProtocolError("bad tag count");
  if (!check) {
    SetRecCount(static_cast<int>(n));
  } else if (static_cast<int>(n) > recCount_) {
    DataValid.store(2);
    return kListGrew;
  }
  // p and last are 64-bit so first + count - 1 cannot wrap: a first of 0xFFFFFFFF with a count of
  // 2 gives 0x100000000, which fails the last >= n test.
  uint64_t p = 0;
  while (p < n) {
    Checked ck;
    NamePage page;
    if (!SplitChecked(Expect("GETTAGLIST " + Hex(static_cast<uint32_t>(p)), "104"), ck) || !ParseNamePage(ck.body, page))
      throw ProtocolError("bad tag list page");
    // An empty page ends the list early, and the positions after it are not filled.
    if (page.count == 0) break;
    uint64_t last = uint64_t{page.first} + page.count - 1;
    // A page may not start before p or end at or past n; it may skip ahead, which leaves the
    // skipped positions unfilled.
    if (page.first < p || last >= n || page.names.size() < page.count) throw ProtocolError("tag list page out of place");
    // All names are checked before any record is touched, so a page with an empty name changes
    // nothing.
    for (uint32_t j = 0; j < page.count; ++j)
      if (page.names[j].empty()) throw ProtocolError("empty tag name");
    for (uint32_t j = 0; j < page.count; ++j) {
      int pos = static_cast<int>(page.first + j);
      if (!check) {
        InitRecord(pos, std::move(page.names[j]));
      } else if (!EqualNoCase(Rec(pos).name, page.names[j]) || !EqualNoCase(Rec(pos).addr, PosText(pos))) {
        DataValid.store(2);
        return kListChanged;
      }
    }
    p = last + 1;
  }
  // Only a full load writes the cache file; a check leaves it as it is.
  if (!check) WriteCache();
  DataValid.store(0);
  return kListLoaded;
}

// Tries TryLoadList up to Retr times, and at least once even when Retr is 0 or negative, stopping
// early when the link drops. CrcSupported is reset first, so every load tries GETCRC again. A
// successful load sets NeedFullRead, so the next Work reads all values.
int TTcpImportClientModule::LoadTagList(bool check) {
  CrcSupported.store(1);
  TTcpPortHolder& h = Holder();
  if (h.LinkUp()) {
    for (int attempt = 0; attempt < std::max(Retr, 1); ++attempt) {
      try {
        int r = TryLoadList(check);
        if (r == kListLoaded) NeedFullRead.store(1);
        return r;
      } catch (const std::exception&) {
        if (!h.LinkUp()) break;
      }
    }
  }
  DataValid.store(1);
  // Only the first load takes the cache file: a check runs in the polling
  // thread while the records are being read elsewhere, so it must not
  // rebuild them. Without a cache file no half-loaded list is kept.
  if (!check && !ReadCache()) SetRecCount(0);
  NeedFullRead.store(1);
  return kListFailed;
}

// Keys are folded names; emplace keeps the first position when two records fold to the same key.
void TTcpImportClientModule::RebuildNames() {
  names_.clear();
  names_.reserve(static_cast<size_t>(recCount_));
  for (int i = 0; i < recCount_; ++i) names_.emplace(FoldTagName(Rec(i).name), i);
}

int TTcpImportClientModule::IndexOfName(std::string_view name) const {
  auto it = names_.find(FoldTagName(name));
  return it == names_.end() ? -1 : it->second;
}

// The list must be loaded before the names are rebuilt from the records; setting NeedProps makes
// the first Work read the properties.
void TTcpImportClientModule::Start() {
  TBaseModule::Start();
  TTcpPortHolder& h = Holder();
  std::string prefix = h.Host + "_" + std::to_string(h.Port);
  AddStatus(prefix + "_HostError", &h.HostError);
  AddStatus(prefix + "_DataValid", &DataValid);
  AddStatus("CrcErrorCnt", &CrcErrorCnt);
  LoadTagList(false);
  RebuildNames();
  NeedProps.store(1);
  RefreshStatus();
}

void TTcpImportClientModule::Clear() {
  TBaseModule::Clear();
  names_.clear();
}

std::string TTcpImportClientModule::TagFullName(int i) const {
  return i >= 0 && i < recCount_ ? Rec(i).name : std::string();
}

bool TTcpImportClientModule::SendWrites() {
  for (int attempt = 0; attempt < std::max(Retr, 1); ++attempt) {
    try {
      // After an error the walk starts again from the first record; what was
      // acknowledged is no longer pending.
      for (int i = 0; i < recCount_; ++i) {
        TWorkRec& r = Rec(i);
        uint32_t id = r.writePending.load(std::memory_order_acquire);
        if (id != 0) {
          std::string t = Hex(static_cast<uint32_t>(i)) + " " + SignedHex(r.writeValue.load());
          Expect("WNM " + WithCrc(t), "109 !");
          // The pending mark is cleared only if it still equals the value read before sending, so
          // a write requested during the exchange stays pending for the next cycle.
          r.writePending.compare_exchange_strong(id, 0);
        }
        uint8_t f = r.flags.load();
        // Flags go out only for records whose props is 1; the same compare-and-clear keeps flags
        // that were set in the meantime.
        if (r.props.load() == 1 && f != 0) {
          std::string t = Hex(static_cast<uint32_t>(i)) + " " + Hex(f);
          Expect("SETFLAG " + WithCrc(t), "117 !");
          r.flags.compare_exchange_strong(f, 0);
        }
      }
      return true;
    } catch (const std::exception&) {
      if (!Holder().LinkUp()) break;
    }
  }
  return false;
}

// GETALL, GETCHG and GETPROPS share one paging loop; value reads fill value and received, and a
// property read fills props.
bool TTcpImportClientModule::ReadValues(Read what) {
  const char* cmd = what == Read::All ? "GETALL" : what == Read::Changes ? "GETCHG" : "GETPROPS";
  const char* code = what == Read::All ? "106" : what == Read::Changes ? "107" : "116";
  for (int attempt = 0; attempt < std::max(Retr, 1); ++attempt) {
    try {
      if (what != Read::Props) {
        Expect("FIXALL", "105");
        if (CrcSupported.load()) {
          std::string a = Ask("GETCRC");
          // A 400 answer to GETCRC turns the CRC check off until the next list load; any other
          // answer only clears ServerCrc for this cycle.
          if (AnswerIs(a, "118")) {
            ServerCrc = a.size() > 4 ? Trim(a.substr(4)) : std::string();
          } else {
            ServerCrc.clear();
            if (AnswerIs(a, "400")) CrcSupported.store(0);
          }
        }
      }
      uint32_t p = 0;
      ValuePage page;
      for (;;) {
        std::string a = Ask(std::string(cmd) + " " + Hex(p));
        // A 400 answer ends the reading without error, so a server that lacks these data still
        // counts as a success.
        if (AnswerIs(a, "400")) break;  // the server does not offer these data
        Checked ck;
        if (!AnswerIs(a, code) || !SplitChecked(a.size() > 4 ? std::string_view(a).substr(4) : std::string_view(), ck) ||
            !ParseValuePage(ck.body, page))
          throw ProtocolError("bad value page");
        if (page.count == 0 || page.values.empty()) break;
        for (const auto& [pos, v] : page.values) {
          // Positions past the records are skipped and not treated as errors.
          if (pos >= static_cast<uint32_t>(recCount_)) continue;
          TWorkRec& r = Rec(static_cast<int>(pos));
          if (what == Read::Props) {
            r.props.store(static_cast<uint8_t>(v));
          } else {
            r.value.store(v);
            r.received.store(1);
          }
        }
        if (ck.last) break;
        // The next request starts after the last position received; a page that does not move
        // forward would make the loop run forever, so it throws.
        uint32_t next = page.values.back().first + 1;
        if (next <= p) throw ProtocolError("value pages do not advance");
        p = next;
      }
      if (what != Read::Props) {
        NeedFullRead.store(0);
        if (CrcSupported.load()) {
          // Two CRC-16/MODBUS checksums, each over one byte per record: bits 8 to 15 of each value
          // in one string and the low byte in the other. They are printed as eight hex digits and
          // compared with the server's, letter case ignored. A mismatch forces a full read on the
          // next cycle.
          std::string high(static_cast<size_t>(recCount_), '\0'), low(high);
          for (int i = 0; i < recCount_; ++i) {
            auto v = static_cast<uint32_t>(Rec(i).value.load());
            high[static_cast<size_t>(i)] = static_cast<char>(v >> 8);
            low[static_cast<size_t>(i)] = static_cast<char>(v);
          }
          char mine[16];
          std::snprintf(mine, sizeof mine, "%04X%04X", Crc16Modbus(high), Crc16Modbus(low));
          if (!EqualNoCase(mine, ServerCrc)) {
            NeedFullRead.store(1);
            CrcErrorCnt.fetch_add(1);
          }
        }
      }
      return true;
    } catch (const std::exception&) {
      if (!Holder().LinkUp()) break;
    }
  }
  return false;
}

// With the link down, a cycle only marks a full read for later. Otherwise it sends writes (unless
// ReadOnly), reads properties while NeedProps is set, then reads all values or just the changes.
void TTcpImportClientModule::Work() {
  auto t0 = Clock::now();
  bool failed = false;
  if (!Holder().LinkUp()) {
    NeedFullRead.store(1);
    failed = true;
  } else {
    if (!ReadOnly && !SendWrites()) failed = true;
    if (NeedProps.load() && ReadValues(Read::Props)) NeedProps.store(0);
    if (!ReadValues(NeedFullRead.load() ? Read::All : Read::Changes)) failed = true;
  }
  errorFlag.store(failed ? 1 : 0);
  // errorCount counts consecutive failed cycles, restarting at 1 when it was negative; a
  // successful cycle only resets a negative count to 0 and leaves a positive count as it is.
  int32_t e = errorCount.load();
  if (failed)
    errorCount.store(e < 0 ? 1 : e + 1);
  else if (e < 0)
    errorCount.store(0);
  cycleTime.store(static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()));
  RefreshStatus();
}

void TTcpImportClientModule::LoadOwn(const IniFile& ini, std::string_view section) {
  TagFilterStr = ini.ReadString(section, "TagFilterStr", "*");
  ReadOnly = ini.ReadBool(section, "ReadOnly", false);
}

void TTcpImportClientModule::SaveOwn(IniFile& ini, std::string_view section) const {
  ini.WriteString(section, "TagFilterStr", TagFilterStr);
  ini.WriteBool(section, "ReadOnly", ReadOnly);
}

// ---------------------------------------------------------------- client

TmvTcpClient::TmvTcpClient() {
  // The holder takes ownership of the module; module_ is a plain pointer into it and stays valid
  // as long as holder_ does.
  auto m = std::make_unique<TTcpImportClientModule>();
  module_ = m.get();
  holder_.AddModule(std::move(m));
}

// Stopping here ends the holder's thread before holder_ and the module it owns are destroyed.
TmvTcpClient::~TmvTcpClient() { Stop(); }

void TmvTcpClient::Start() {
  started_ = true;
  holder_.Open();
  holder_.Run();
}

void TmvTcpClient::Stop() {
  holder_.Halt();
  holder_.WaitForThread();
  started_ = false;
}

// ---------------------------------------------------------------- data client

void TDataClientMvsvrtcp::LoadSettings(const IniFile& ini, std::string_view section) {
  // Both read the same section: the holder's connection settings first, then the module's filter
  // and ReadOnly.
  client_.Holder().LoadSettings(ini, section);
  client_.Module().LoadSettings(ini, section);
}

void TDataClientMvsvrtcp::SaveSettings(IniFile& ini, std::string_view section) const {
  client_.Holder().SaveSettings(ini, section);
  client_.Module().SaveSettings(ini, section);
}

std::string TDataClientMvsvrtcp::TagNameAt(int i) const {
  return Valid(i) ? client_.Module().Rec(i).name : std::string();
}

void TDataClientMvsvrtcp::Put(int i, int32_t v) {
  if (Valid(i)) client_.Module().Rec(i).RequestWrite(v);
}

void TDataClientMvsvrtcp::PutLong(int i, int64_t v) { Put(i, tagconv::ToInt(v)); }
void TDataClientMvsvrtcp::PutDouble(int i, double v) { Put(i, tagconv::DoubleToInt(v)); }
// Text that does not parse as an integer writes 0.
void TDataClientMvsvrtcp::PutString(int i, std::string_view v) { Put(i, ParseInt(v).value_or(0)); }

uint8_t TDataClientMvsvrtcp::TagFlagA(int i) const { return Valid(i) ? client_.Module().Rec(i).flagA : 0; }
uint8_t TDataClientMvsvrtcp::TagProps(int i) const { return Valid(i) ? client_.Module().Rec(i).props.load() : 0; }
void TDataClientMvsvrtcp::SetTagFlags(int i, uint8_t flags) {
  if (Valid(i)) client_.Module().Rec(i).flags.store(flags);
}

}  // namespace mv
