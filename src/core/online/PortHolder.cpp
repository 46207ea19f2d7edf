/*
 * Implements device modules and the port holders that poll them. A module keeps tag records and
 * status records that mirror its counters, stores its settings as INI keys, and in emulation turns
 * pending writes into values. The TCP holder connects to an mvsvr server, checks its greeting and
 * starts its single module; Run then starts a thread that, every Period, calls each module's Work
 * (or Emulate) while the link is up, and retries the connection while it is down. Halt wakes that
 * thread's sleep and makes a read in progress give up; WaitForThread joins the thread and clears
 * the modules.
 */
#include "PortHolder.h"

#include <random>
#include <stdexcept>

#include "../platform/Tcp.h"
#include "../platform/Ini.h"
#include "../text/Str.h"
#include "MvTcpClient.h"
#include "MvsvrText.h"

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;

// Request numbers of record writes; 0 means none.
std::atomic<uint32_t> gWriteRequest{0};

// Hands out request numbers for RequestWrite; fetch_add gives concurrent callers distinct numbers.
// When the counter wraps, the loop skips 0 so a request never reads as none pending: at 0xFFFFFFFF
// the first pass yields 0 and the second yields 1.
uint32_t NextWriteRequest() {
  uint32_t n;
  do n = gWriteRequest.fetch_add(1) + 1;
  while (n == 0);
  return n;
}

// Each ReadLine waits at most this long, so Halt or a closed connection is noticed within about 50
// ms even while a slow answer is awaited.
constexpr int kReadSliceMs = 50;
// No answer of the protocol comes near this; a longer one is refused.
constexpr size_t kMaxAnswer = 4u << 20;

}  // namespace

// The value is stored before the request number is released, so a thread that loads writePending
// with acquire (as Emulate does) sees this value and not an older one.
void TWorkRec::RequestWrite(int32_t v) {
  writeValue.store(v, std::memory_order_relaxed);
  writePending.store(NextWriteRequest(), std::memory_order_release);
}

// ---------------------------------------------------------------- module

TBaseModule::TBaseModule() = default;

// Replaces every record with n zeroed ones pointing back at this module; zero or a negative n
// leaves a null array and no records. References to the old records dangle afterwards.
void TBaseModule::SetRecCount(int n) {
  recs_ = n > 0 ? std::make_unique<TWorkRec[]>(static_cast<size_t>(n)) : nullptr;
  recCount_ = n > 0 ? n : 0;
  for (int i = 0; i < recCount_; ++i) recs_[static_cast<size_t>(i)].owner = this;
}

// The address uses the index the record is about to take, so the first status gets "s0000".
// Seeding last with the current value means RefreshStatus flags only later changes.
void TBaseModule::AddStatus(std::string name, const std::atomic<int32_t>* v) {
  auto r = std::make_unique<TModuleStatusRec>();
  r->owner = this;
  r->kind = 0;
  r->addr = "s" + Hex4(static_cast<unsigned>(status_.size()));
  r->name = "SYSTEM." + name;
  r->watchedInt = v;
  r->last.store(v->load());
  status_.push_back(std::move(r));
}

// Any non-zero byte counts as 1, so a flag moving from 1 to 2 raises no change.
void TBaseModule::AddStatus(std::string name, const std::atomic<uint8_t>* v) {
  auto r = std::make_unique<TModuleStatusRec>();
  r->owner = this;
  r->kind = 1;
  r->addr = "s" + Hex4(static_cast<unsigned>(status_.size()));
  r->name = "SYSTEM." + name;
  r->watchedByte = v;
  r->last.store(v->load() ? 1 : 0);
  status_.push_back(std::move(r));
}

// errorCount is set to -1 before its record is made, so the record starts at -1 and Emulate counts
// its idle steps from there. The base records always take s0000 to s0003 in this order.
void TBaseModule::Start() {
  status_.clear();  // a second start does not publish everything twice
  errorCount.store(-1);
  netAddr.store(Addr);
  AddStatus("ErrorCount", &errorCount);
  AddStatus("ErrorFlag", &errorFlag);
  AddStatus("NetAddr", &netAddr);
  AddStatus("TimePeriod", &cycleTime);
  RefreshStatus();
}

// References obtained from Rec or Status are invalid after this.
void TBaseModule::Clear() {
  recs_.reset();
  recCount_ = 0;
  status_.clear();
}

// For example, module "Pump" and tag "P1" give "Pump.P1"; an index outside the records gives an
// empty string.
std::string TBaseModule::TagFullName(int i) const {
  if (i < 0 || i >= recCount_) return {};
  return Name + "." + Rec(i).name;
}

// Only a differing value is stored and flags changed; this code only ever sets changed to 1.
void TBaseModule::RefreshStatus() {
  for (auto& s : status_) {
    int32_t v = s->kind == 0 ? s->watchedInt->load() : (s->watchedByte->load() ? 1 : 0);
    if (v != s->last.load()) {
      s->last.store(v);
      s->changed.store(1);
    }
  }
}

// Trace: -1 becomes -2, then -3, -4, -5, each step returning at once; the fifth step sees -5,
// stores 0 and applies writes.
void TBaseModule::Emulate() {
  if (!Enable) return;
  // The first four steps after the start do nothing.
  int32_t e = errorCount.load();
  if (e <= -1 && e >= -4) {
    errorCount.store(e - 1);
    return;
  }
  errorCount.store(0);
  for (int i = 0; i < recCount_; ++i) {
    TWorkRec& r = Rec(i);
    // Acquire pairs with RequestWrite's release. The compare-exchange clears the mark only while
    // it still holds id, so a request made after the load keeps its newer number and is applied on
    // the next step.
    uint32_t id = r.writePending.load(std::memory_order_acquire);
    if (id == 0) continue;
    r.value.store(r.writeValue.load());
    r.writePending.compare_exchange_strong(id, 0);
    r.received.store(1);
  }
  // Each thread seeds its own generator once; the emulated cycle time falls between 0 and 499.
  static thread_local std::mt19937 rng{std::random_device{}()};
  cycleTime.store(static_cast<int32_t>(rng() % 500));
  RefreshStatus();
}

// Addr is read as hex text ("1F" gives 31). The Retr default here is 5, not the member's 3, so a
// section without Retr changes it.
void TBaseModule::LoadBaseKeys(const IniFile& ini, std::string_view section) {
  Addr = HexToWord(ini.ReadString(section, "Addr", "00"));
  Name = ini.ReadString(section, "Name", "Module");
  Descr = ini.ReadString(section, "Descr", "");
  Enable = ini.ReadBool(section, "Enable", true);
  Emmu = ini.ReadBool(section, "Emmu", false);
  Retr = ini.ReadInteger(section, "Retr", 5);
}

void TBaseModule::SaveBaseKeys(IniFile& ini, std::string_view section) const {
  ini.WriteString(section, "ClassName", ClassName());
  ini.WriteString(section, "Addr", Hex2(static_cast<unsigned>(Addr)));
  ini.WriteString(section, "Name", Name);
  ini.WriteString(section, "Descr", Descr);
  ini.WriteBool(section, "Enable", Enable);
  ini.WriteBool(section, "Emmu", Emmu);
  ini.WriteInteger(section, "Retr", Retr);
}

void TBaseModule::LoadSettings(const IniFile& ini, std::string_view section) {
  LoadBaseKeys(ini, section);
  LoadOwn(ini, section);
}

void TBaseModule::SaveSettings(IniFile& ini, std::string_view section) const {
  SaveBaseKeys(ini, section);
  SaveOwn(ini, section);
}

// The base keys go under "TBaseModule" and the class's keys under SettingsSection; SetSettingsText
// reads the same two sections back, so both must keep them in step.
std::string TBaseModule::SettingsText() const {
  IniFile ini;
  SaveBaseKeys(ini, "TBaseModule");
  SaveOwn(ini, SettingsSection());
  return ini.Text();
}

void TBaseModule::SetSettingsText(std::string_view text) {
  IniFile ini;
  ini.Parse(text);
  LoadBaseKeys(ini, "TBaseModule");
  LoadOwn(ini, SettingsSection());
}

// ---------------------------------------------------------------- holder

TPortHolder::~TPortHolder() {
  // Halt wakes the thread first, or the join would wait for a loop that never ends.
  Halt();
  if (thread_) thread_->Join();
}

bool TPortHolder::CanAddModule(std::string*) const { return true; }

// A refused module is destroyed with the unique_ptr passed in.
bool TPortHolder::AddModule(std::unique_ptr<TBaseModule> m, std::string* error) {
  if (!CanAddModule(error)) return false;
  m->owner_ = this;
  modules_.push_back(std::move(m));
  return true;
}

// Moving the last module into the slot changes the order, so indices past the removed module
// shift; the removed module is destroyed when overwritten. An unknown pointer is ignored.
void TPortHolder::RemoveModule(TBaseModule* m) {
  for (size_t i = 0; i < modules_.size(); ++i)
    if (modules_[i].get() == m) {
      // The last module takes its place.
      modules_[i] = std::move(modules_.back());
      modules_.pop_back();
      return;
    }
}

void TPortHolder::LoadBaseKeys(const IniFile& ini, std::string_view section) {
  Enable = ini.ReadBool(section, "Enable", true);
  Period = ini.ReadInteger(section, "Period", 500);
  EmmulateMode = ini.ReadBool(section, "EmmulateMode", false);
}

void TPortHolder::SaveBaseKeys(IniFile& ini, std::string_view section) const {
  ini.WriteString(section, "ClassName", ClassName());
  ini.WriteBool(section, "Enable", Enable);
  ini.WriteInteger(section, "Period", Period.load());
  ini.WriteBool(section, "EmmulateMode", EmmulateMode);
}

void TPortHolder::LoadSettings(const IniFile& ini, std::string_view section) {
  LoadBaseKeys(ini, section);
  LoadOwn(ini, section);
}

void TPortHolder::SaveSettings(IniFile& ini, std::string_view section) const {
  SaveBaseKeys(ini, section);
  SaveOwn(ini, section);
}

std::string TPortHolder::SettingsText() const {
  IniFile ini;
  SaveBaseKeys(ini, "TPortHolder");
  SaveOwn(ini, SettingsSection());
  return ini.Text();
}

void TPortHolder::SetSettingsText(std::string_view text) {
  IniFile ini;
  ini.Parse(text);
  LoadBaseKeys(ini, "TPortHolder");
  LoadOwn(ini, SettingsSection());
}

// Setting running_ under sleepMutex_ keeps a SleepUntil that has just tested its predicate from
// missing the notify.
void TPortHolder::Halt() {
  {
    std::lock_guard<std::mutex> g(sleepMutex_);
    running_.store(false);
    halted_.store(true);
  }
  sleepCv_.notify_all();
}

// Joins only a thread that exists; Halt must come first, or the join waits on a loop that is still
// running.
void TPortHolder::WaitForThread() {
  if (thread_) {
    thread_->Join();
    thread_.reset();
    ThreadEnded();
  }
}

void TPortHolder::ThreadEnded() {
  threadActive_.store(false);
  for (auto& m : modules_) m->Clear();
}

// Returns at once if running_ is already false; the predicate also absorbs spurious wake-ups.
void TPortHolder::SleepUntil(Clock::time_point t) {
  std::unique_lock<std::mutex> lk(sleepMutex_);
  sleepCv_.wait_until(lk, t, [this] { return !running_.load(); });
}

// ---------------------------------------------------------------- TCP holder

class TTcpPortThread : public TWorkThread {
 public:
  explicit TTcpPortThread(TTcpPortHolder& h) : h_(h) {}

 protected:
  // Returns when running_ goes false.
  void Execute() override { h_.ThreadLoop(); }

 private:
  TTcpPortHolder& h_;
};

// The thread runs ThreadLoop on this derived object, so it is joined here, before tcp_ and the
// settings are destroyed; the reset leaves the base destructor nothing to join.
TTcpPortHolder::~TTcpPortHolder() {
  Halt();
  if (thread_) thread_->Join();
  thread_.reset();
}

// One module at most; the reason goes to error only when the caller gives one.
bool TTcpPortHolder::CanAddModule(std::string* error) const {
  if (modules_.empty()) return true;
  if (error) *error = "TCP-порт может иметь не более одного клиента";
  return false;
}

void TTcpPortHolder::LoadOwn(const IniFile& ini, std::string_view section) {
  Host = ini.ReadString(section, "Host", "localhost");
  Port = ini.ReadInteger(section, "Port", 3033);
  TimeReconnect = ini.ReadInteger(section, "TimeReconnect", 60);
}

void TTcpPortHolder::SaveOwn(IniFile& ini, std::string_view section) const {
  ini.WriteString(section, "Host", Host);
  ini.WriteInteger(section, "Port", Port);
  ini.WriteInteger(section, "TimeReconnect", TimeReconnect);
}

// The polling thread checks this each cycle to choose between working and reconnecting.
bool TTcpPortHolder::LinkUp() const { return tcp_ && tcp_->Connected() && !tcp_->PeerClosed(); }

std::string TTcpPortHolder::LinkError() const {
  std::lock_guard<std::mutex> g(errorMutex_);
  return linkError_;
}

void TTcpPortHolder::SetLinkError(const std::string& why) {
  std::lock_guard<std::mutex> g(errorMutex_);
  linkError_ = why;
}

void TTcpPortHolder::Fail(const std::string& why, bool close) {
  SetLinkError(why);
  // An answer that did not come, or came broken, leaves the stream out of
  // step: a late answer would be taken for the next command's. The
  // connection goes, and the polling thread connects again.
  if (close && tcp_) tcp_->Close();
  throw std::runtime_error(why);
}

// The first line is read and ignored; the second, trimmed and upper-cased, must equal kGreeting. A
// read failure throws and is caught here, keeping the reason Fail stored. On failure the client is
// closed but kept, so the next call reconnects it.
bool TTcpPortHolder::ConnectAndGreet() {
  if (!tcp_) tcp_ = std::make_unique<TcpClient>();
  if (!tcp_->Connect(Host, Port, ConnectTimeoutMs)) {
    SetLinkError("соединение не установлено (" + tcp_->Error() + ")");
    return false;
  }
  try {
    ReadOneLine();
    std::string second = ReadOneLine();
    if (UpperAscii(Trim(second)) == mvsvr::kGreeting) return true;
    SetLinkError("сервер ответил не приветствием mvsvr");
  } catch (const std::exception&) {
  }
  tcp_->Close();
  return false;
}

// halted_ is cleared so reads after an earlier Halt do not give up at once. A disabled holder
// returns with threadMayRun_ false, so Run starts no thread. In emulation no connection is made
// and the result is true.
bool TTcpPortHolder::Open() {
  threadMayRun_ = false;
  halted_.store(false);
  if (!Enable) return false;
  CloseExclusive();
  bool ok = true;
  if (!EmmulateMode) ok = ConnectAndGreet();
  HostError.store(EmmulateMode || ok ? 0 : 1);
  // The modules start whether or not the connection came up: the tag-import
  // module then takes its list from the cache file.
  running_.store(true);
  for (auto& m : modules_) m->Start();
  threadMayRun_ = true;
  return ok;
}

// running_ is set even when no thread starts; a second Run while the thread exists starts nothing.
void TTcpPortHolder::Run() {
  running_.store(true);
  if (!threadMayRun_ || thread_) return;
  threadActive_.store(true);
  thread_ = std::make_unique<TTcpPortThread>(*this);
  thread_->Start();
}

// In emulation the connection is left alone; HostError becomes 1 either way.
void TTcpPortHolder::ThreadEnded() {
  TPortHolder::ThreadEnded();
  if (!EmmulateMode && tcp_) {
    tcp_->Close();
    tcp_.reset();
  }
  HostError.store(1);
}

// Refused while a polling connection exists; a failed connect drops the client so a later Open
// makes a fresh one.
bool TTcpPortHolder::OpenExclusive() {
  if (exclusive_) return true;
  if (EmmulateMode) {
    exclusive_ = true;
    return true;
  }
  if (!Enable || tcp_) return false;
  halted_.store(false);
  bool ok = ConnectAndGreet();
  if (!ok) {
    tcp_.reset();
    return false;
  }
  exclusive_ = true;
  return true;
}

// Touches only a connection made by OpenExclusive; Open calls it so a test connection goes before
// polling connects.
void TTcpPortHolder::CloseExclusive() {
  if (!exclusive_) return;
  exclusive_ = false;
  if (Enable && !EmmulateMode && tcp_) {
    tcp_->Close();
    tcp_.reset();
  }
}

void TTcpPortHolder::SendLine(const std::string& line) {
  if (!tcp_) Fail("нет соединения", false);
  // Only what comes after a command answers it: what still waits (the rest
  // of an answer taken as wrong, bytes garbled on the way) would put every
  // later answer one behind.
  tcp_->Discard();
  if (!tcp_->Write(line + "\r\n")) Fail("ошибка передачи", true);
}

// The deadline is set once, so the whole line must arrive within ReadTimeoutMs however many slices
// it takes: 60000 ms is about 1200 slices of 50 ms. A Halt throws without closing or recording a
// reason.
std::string TTcpPortHolder::ReadOneLine() {
  if (!tcp_) throw std::runtime_error("no connection");
  const int timeoutMs = ReadTimeoutMs.load();
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  // Waits in slices so that Halt is not held up by a silent server.
  while (!tcp_->ReadLine(line, kReadSliceMs, kMaxAnswer)) {
    if (tcp_->PeerClosed() || !tcp_->Connected()) Fail("сервер закрыл соединение", true);
    if (tcp_->BytesWaiting() > kMaxAnswer) Fail("слишком длинный ответ сервера", true);
    if (halted_.load()) throw std::runtime_error("stopped");
    if (Clock::now() >= deadline) Fail("нет ответа сервера за " + std::to_string(timeoutMs) + " мс", true);
  }
  return line;
}

// Joined lines have no separator: "AB" and "CD" waiting together give "ABCD". A line that arrives
// later is left unread and discarded by the next SendLine.
std::string TTcpPortHolder::ReadAnswer() {
  std::string answer = ReadOneLine();
  // Lines that are already waiting belong to the same answer.
  while (tcp_->BytesWaiting() > 0) {
    // A line begun must end within the time-out like any other.
    answer += ReadOneLine();
    if (answer.size() > kMaxAnswer) Fail("слишком длинный ответ сервера", true);
  }
  return answer;
}

// On failure the next attempt waits TimeReconnect. After success, a list that grew or changed sets
// every value to -1 and raises received, so old values are not shown against new tags;
// NeedFullRead is raised for every import module.
void TTcpPortHolder::Reconnect() {
  if (tcp_) tcp_->Close();
  if (!ConnectAndGreet()) return;
  HostError.store(0);
  for (auto& m : modules_) {
    auto* import = dynamic_cast<TTcpImportClientModule*>(m.get());
    if (!import) continue;
    int r = import->LoadTagList(true);
    if (r == TTcpImportClientModule::kListGrew || r == TTcpImportClientModule::kListChanged) {
      // Old values no longer belong to the server's tags.
      for (int i = 0; i < import->RecCount(); ++i) {
        TWorkRec& rec = import->Rec(i);
        if (rec.value.load() != -1) rec.value.store(-1);
        rec.received.store(1);
      }
    }
    import->NeedFullRead.store(1);
  }
}

// Cycles are timed from their start: with Period 500 and 120 ms of work the thread sleeps 380 ms,
// and a cycle longer than Period is followed at once. A drop counts on the first down cycle after
// an up one. While down, status records still refresh, and attempts are spaced at least
// TimeReconnect seconds apart.
void TTcpPortHolder::ThreadLoop() {
  // No reconnect attempt yet: the first one after a drop happens at once.
  bool attempted = false;
  Clock::time_point lastAttempt{};
  bool wasUp = false;
  while (running_.load()) {
    auto start = Clock::now();
    bool up = EmmulateMode || LinkUp();
    if (wasUp && !up) Drops.fetch_add(1);
    wasUp = up;
    HostError.store(up ? 0 : 1);
    if (up) {
      for (auto& m : modules_) {
        if (EmmulateMode)
          m->Emulate();
        else
          m->Work();
      }
    } else {
      for (auto& m : modules_) m->RefreshStatus();
      if (!attempted || Clock::now() - lastAttempt >= std::chrono::seconds(TimeReconnect)) {
        attempted = true;
        lastAttempt = Clock::now();
        Reconnect();
      }
    }
    SleepUntil(start + std::chrono::milliseconds(Period.load()));
  }
}

}  // namespace mv
