/*
 * Runs the COM debug link on its own thread: it opens the serial port, then walks the poll list
 * again and again, asking for each item until a valid reply comes or the tries run out, and keeps
 * the results in one slot per item. The owner hands over the list with SetPollList, queues a write
 * with PostWrite and collects changed values, events and the round count with Take. All of this
 * shared state is guarded by m_; cv_ wakes WaitUpdate and cuts the thread's waits short on Stop. A
 * posted write is sent before the next poll, a lost port is reopened with a back-off, and each
 * finished round waits out the configured period and then reports its timing.
 */
#include "DebugThreadCom.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "../model/Project.h"
#include "Reconnect.h"

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;

// A poll request is tried this often until a valid reply arrives.
constexpr int kPollTries = 15;
// Reads wait in slices so that a stop request is not held up by a silent line.
constexpr int kReadSliceMs = 50;
// The events the owner has not taken yet; beyond this the oldest go.
constexpr size_t kMaxEvents = 256;

std::string WriteText(const std::string& what, const std::string& outcome) {
  // An empty what leaves the fixed text and the outcome with a single space between them.
  return "Запись значения тэга" + (what.empty() ? std::string() : " " + what) + " " + outcome;
}

int MsLeft(Clock::time_point deadline) {
  // Negative once the deadline has passed; less than 1 ms left truncates to 0.
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

}  // namespace

std::vector<DebugPollItem> DebugPollItems(const TProject& p, const std::vector<uint16_t>& blocks, bool outputsOnly) {
  // An output is polled at its own block and Num, an input at the output it refers to (RefAddr,
  // RefNum). Inputs are skipped when only outputs are wanted or when they refer to a constant, and
  // blocks missing from the project are skipped, so a block can give fewer items than it has
  // components.
  std::vector<DebugPollItem> items;
  for (uint16_t addr : blocks) {
    const TBaseDevice* d = p.Dev(addr);
    if (!d) continue;
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      DebugPollItem it;
      it.block = addr;
      it.comp = static_cast<uint16_t>(i);
      if (c.IsInp) {
        if (outputsOnly || c.IsConstRef()) continue;
        it.addr = c.RefAddr;
        it.num = c.RefNum;
      } else {
        it.addr = addr;
        it.num = c.Num;
      }
      items.push_back(it);
    }
  }
  return items;
}

DebugLinkConfig DebugLinkConfigFor(const ProgramFolder& home, const TProject& p, const DebugComSettings& s) {
  // The device comes from the port setting through the serial port map; dialect and speed come
  // from the project.
  DebugLinkConfig c;
  c.device = SerialDevice(home, s.port);
  c.port = s.port;
  c.dialect = DebugDialectOf(p);
  c.speedCode = DebugSpeedCode(p);
  c.periodMs = s.periodMs;
  return c;
}

std::string DebugPortBusyText(const std::string& port) {
  return "Порт " + SerialPortLabel(port) + " занят или не существует!";
}

std::string DebugPortSetupText(const std::string& port) { return "Ошибка инициализации порта " + SerialPortLabel(port) + "!"; }

std::string DebugModeOnText(const std::string& port) {
  // A port given as a COM number (SerialPortNumber above 0) is named by that number, a device path
  // by its label.
  int n = SerialPortNumber(port);
  return n > 0 ? "Режим отладки через СОМ" + std::to_string(n) + " включен"
               : "Режим отладки через " + SerialPortLabel(port) + " включен";
}

std::string DebugPortName(const std::string& port) { return "портом " + SerialPortLabel(port); }

std::string DebugRoundText(uint64_t count, double seconds) {
  char s[32];
  // Three decimals: e.g. 0.4567 s prints as 0.457.
  std::snprintf(s, sizeof s, "%.3f", seconds);
  return "Время опроса " + std::to_string(count) + " тегов схемы = " + s + ", c";
}

TDebugThreadCom::TDebugThreadCom(DebugLinkConfig cfg) : cfg_(std::move(cfg)) {}

// Stop joins the thread, so Run cannot outlive the members it uses.
TDebugThreadCom::~TDebugThreadCom() { Stop(); }

void TDebugThreadCom::Start() {
  // A second Start while running does nothing; stop_ is reset so a stopped link can be started
  // again.
  if (thread_.joinable()) return;
  stop_.store(false);
  thread_ = std::thread([this] { Run(); });
}

void TDebugThreadCom::Stop() {
  if (!thread_.joinable()) return;
  {
    // stop_ is set under m_ so that a thread between checking its wait predicate and blocking on
    // cv_ cannot miss the wake-up; join then waits for Run to close the port.
    std::lock_guard<std::mutex> g(m_);
    stop_.store(true);
  }
  cv_.notify_all();
  thread_.join();
}

void TDebugThreadCom::SetPollList(std::vector<DebugPollItem> items, bool cycle) {
  std::lock_guard<std::mutex> g(m_);
  // Slot and fresh indices refer to the old list, so both are reset. The generation bump makes Run
  // restart its walk and drop a result polled for the old list. The list is shared as const, so
  // Run keeps using its own pointer to it without the lock.
  slots_.assign(items.size(), Slot{});
  fresh_.clear();
  list_ = std::make_shared<const std::vector<DebugPollItem>>(std::move(items));
  cycle_ = cycle;
  ++generation_;
}

uint64_t TDebugThreadCom::PostWrite(std::string command, std::string what) {
  uint64_t id;
  {
    std::lock_guard<std::mutex> g(m_);
    // One write waits at a time: a newer one replaces it, and the replaced write is reported
    // failed under its own id so that a waiter for it gets an answer.
    if (write_) {
      Push({DebugEventKind::WriteFailed, WriteText(write_->what, "не выполнена: заменена новой записью"), write_->id});
    }
    id = ++nextWriteId_;
    write_ = PendingWrite{id, std::move(command), std::move(what)};
  }
  Notify();
  return id;
}

DebugUpdate TDebugThreadCom::Take() {
  // Only slots changed since the last Take are returned, in the order they changed, and their
  // fresh mark is cleared. Clearing news_ and notified_ lets Notify call the hook again for the
  // next news.
  DebugUpdate u;
  std::lock_guard<std::mutex> g(m_);
  u.values.reserve(fresh_.size());
  for (size_t i : fresh_) {
    Slot& s = slots_[i];
    const DebugPollItem& it = (*list_)[i];
    u.values.push_back({it.block, it.comp, s.valid, s.value});
    s.fresh = false;
  }
  fresh_.clear();
  u.events.assign(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  u.rounds = rounds_;
  news_ = false;
  notified_ = false;
  return u;
}

void TDebugThreadCom::WaitUpdate(int timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  // news_ stays set until Take, so with unread news this returns at once.
  cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return news_; });
}

DebugLinkStats TDebugThreadCom::Stats() const {
  // Each counter is read on its own, without the lock, so together they may be from slightly
  // different moments.
  DebugLinkStats s;
  s.requests = requests_.load();
  s.tries = tries_.load();
  s.valid = valid_.load();
  s.bytesOut = bytesOut_.load();
  s.bytesIn = bytesIn_.load();
  return s;
}

// The caller holds m_. With kMaxEvents (256) waiting, a new event drops the oldest.
void TDebugThreadCom::Push(DebugEvent e) {
  if (events_.size() >= kMaxEvents) events_.pop_front();
  events_.push_back(std::move(e));
  news_ = true;
}

void TDebugThreadCom::Notify() {
  bool call = false;
  {
    std::lock_guard<std::mutex> g(m_);
    // Between two Takes the hook is called at most once, however much news comes.
    if (news_ && !notified_) {
      notified_ = true;
      call = true;
    }
  }
  cv_.notify_all();
  // Called after the lock is released, so the hook may call Take or anything else that takes m_.
  if (call && notify_) notify_();
}

int TDebugThreadCom::Ms(int ms) const {
  // With a scale of 0.01, 1000 ms becomes 10 ms; a result below 1 ms becomes 1.
  if (scale_ == 1.0) return ms;
  return std::max(1, static_cast<int>(ms * scale_));
}

void TDebugThreadCom::Pause(int ms) {
  std::unique_lock<std::mutex> lk(m_);
  // Only a stop or the time ends the wait; other notifications of cv_ re-check stop_ and keep
  // waiting.
  cv_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void TDebugThreadCom::Send(const std::string& bytes) {
  if (port_.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) > 0) bytesOut_ += bytes.size();
}

void TDebugThreadCom::OpenPort() {
  DebugEvent e;
  // A failed open or set-up closes the port and is reported as an Error event; success reports
  // debug mode on.
  if (port_.Open(cfg_.device) != 0) {
    e = {DebugEventKind::Error, DebugPortBusyText(cfg_.port)};
  } else if (port_.Ioctl(cfg_.speedCode, kMode8N1) != 0) {
    port_.Close();
    e = {DebugEventKind::Error, DebugPortSetupText(cfg_.port)};
  } else {
    e = {DebugEventKind::Status, DebugModeOnText(cfg_.port)};
  }
  {
    std::lock_guard<std::mutex> g(m_);
    Push(std::move(e));
  }
  Notify();
}

int TDebugThreadCom::ReadByte(int waitMs) {
  if (!port_.IsOpen()) return -1;
  // Reads in slices of at most 50 ms so a stop or a lost port is noticed between them: a 120 ms
  // wait reads in slices of 50, 50 and 20. A wait of 0 or less still tries once with a zero slice.
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  for (;;) {
    int slice = std::clamp(MsLeft(deadline), 0, kReadSliceMs);
    port_.SetReadTimeouts(slice, 0);
    int c = port_.GetCh();
    if (c >= 0) {
      ++bytesIn_;
      return c;
    }
    if (stop_.load() || port_.Lost() || MsLeft(deadline) <= 0) return -1;
  }
}

bool TDebugThreadCom::ReadReply(std::string& reply) {
  reply.clear();
  const bool text = cfg_.dialect == DebugDialect::Text;
  // Read time-outs: the text dialect 1000 ms in all and between bytes, the
  // binary dialect 100 ms in all and 50 ms between bytes.
  const int interval = Ms(text ? 1000 : 50);
  // The text dialect's gap limit equals its whole limit, so only the overall deadline bites.
  // Binary: after a first byte at 30 ms, the next is waited min(70, 50) ms. On a time-out the
  // bytes read so far stay in reply, which SendWrite uses to spot a cut-off line.
  auto deadline = Clock::now() + std::chrono::milliseconds(Ms(text ? 1000 : 100));
  bool started = false;
  for (;;) {
    int left = MsLeft(deadline);
    if (left <= 0) return false;
    int b = ReadByte(started ? std::min(left, interval) : left);
    if (b < 0) return false;
    started = true;
    if (text) {
      if (b == '\r' || b == '\n') {
        // A line end left over from the previous reply does not start one.
        if (reply.empty()) continue;
        return true;
      }
      reply += static_cast<char>(b);
      if (reply.size() > kDebugMaxTextReply) return false;  // line noise
    } else {
      reply += static_cast<char>(b);
      // Binary replies have no end mark: the sixth byte ends them.
      if (reply.size() == kDebugBinaryReplySize) return true;
    }
  }
}

bool TDebugThreadCom::Poll(const DebugPollItem& item, uint16_t& value) {
  const std::string request = DebugPollRequest(cfg_.dialect, item.addr, item.num);
  std::string reply;
  // Up to 15 tries, fewer on stop or a lost port. The port is flushed after each reply, good or
  // not, and a failed try pauses 10 ms (scaled) before the next. tries_ counts each request sent,
  // valid_ each good reply.
  for (int t = 0; t < kPollTries && !stop_.load() && !port_.Lost(); ++t) {
    Send(request);
    ++tries_;
    bool whole = ReadReply(reply);
    auto v = whole ? ParseDebugPollReply(cfg_.dialect, reply) : std::nullopt;
    port_.Flush(2);
    if (v) {
      value = *v;
      ++valid_;
      return true;
    }
    Pause(Ms(10));
  }
  return false;
}

void TDebugThreadCom::SendWrite(const PendingWrite& w) {
  // Sent once without retry; a time-out with nothing read reaches CheckDebugWriteReply as an empty
  // reply. The event carries the write's id for WaitWrite.
  Send(w.command);
  std::string reply;
  bool whole = ReadReply(reply);
  // A text line cut off by the time-out is not an answer to trust.
  DebugWriteReply r = !whole && !reply.empty() && cfg_.dialect == DebugDialect::Text ? DebugWriteReply::Malformed
                                                                                       : CheckDebugWriteReply(cfg_.dialect, reply);
  port_.Flush(2);
  DebugEvent e;
  e.writeId = w.id;
  if (r == DebugWriteReply::Done) {
    e.kind = DebugEventKind::WriteDone;
    e.text = WriteText(w.what, "выполнена");
  } else {
    e.kind = DebugEventKind::WriteFailed;
    e.text = WriteText(w.what, "не выполнена: " + DebugWriteReplyText(r));
  }
  {
    std::lock_guard<std::mutex> g(m_);
    Push(std::move(e));
  }
  Notify();
}

bool TDebugThreadCom::Reopen() {
  // Marks every slot invalid and fresh so the owner's next Take empties all shown values. It then
  // retries open and set-up with the back-off, reporting each wait, the first report marked as the
  // drop itself. It returns false only when stopped while waiting, which ends Run.
  const std::string what = DebugPortName(cfg_.port);
  port_.Close();
  {
    // Nothing read before the loss is current any more.
    std::lock_guard<std::mutex> g(m_);
    for (size_t i = 0; i < slots_.size(); ++i) {
      Slot& s = slots_[i];
      s.valid = false;
      if (!s.fresh) {
        s.fresh = true;
        fresh_.push_back(i);
      }
    }
  }
  ReconnectBackoff backoff;
  backoff.Dropped(Clock::now());
  std::string why = "устройство недоступно";
  bool first = true;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(m_);
      Push({DebugEventKind::LinkDown, LinkDownText(what, why, backoff.WaitMs(), first)});
    }
    Notify();
    first = false;
    {
      std::unique_lock<std::mutex> lk(m_);
      // Waits until the back-off's next attempt time; only Stop cuts it short.
      cv_.wait_until(lk, backoff.Next(), [this] { return stop_.load(); });
    }
    if (stop_.load()) return false;
    if (port_.Open(cfg_.device) == 0 && port_.Ioctl(cfg_.speedCode, kMode8N1) == 0) break;
    // IsOpen after a failed Ioctl tells a set-up failure from an open failure for the next report.
    why = port_.IsOpen() ? "порт не настраивается" : "порт не открывается";
    port_.Close();
    backoff.Failed(Clock::now());
  }
  {
    std::lock_guard<std::mutex> g(m_);
    Push({DebugEventKind::LinkUp, LinkUpText(what)});
    Push({DebugEventKind::Status, DebugModeOnText(cfg_.port)});
  }
  Notify();
  return true;
}

void TDebugThreadCom::Run() {
  OpenPort();
  // The thread's own copy of the list, cycle mode and generation, refreshed at each round's start
  // and whenever generation_ changes.
  std::shared_ptr<const std::vector<DebugPollItem>> list;
  bool cycle = false;
  uint64_t generation = 0;
  while (!stop_.load()) {
    const auto roundStart = Clock::now();
    uint64_t count = 0;
    size_t pos = 0;
    {
      std::lock_guard<std::mutex> g(m_);
      list = list_;
      cycle = cycle_;
      generation = generation_;
    }
    bool complete = false;
    do {
      // The posted write goes first.
      std::optional<PendingWrite> w;
      {
        std::lock_guard<std::mutex> g(m_);
        w.swap(write_);
      }
      if (w) SendWrite(*w);
      // The write may have lost the port; once reopened the walk starts again from the first item.
      if (port_.Lost()) {
        if (!Reopen()) break;
        pos = 0;
        continue;
      }

      // The next item; a new list starts the walk again.
      DebugPollItem item;
      bool have = false;
      {
        std::lock_guard<std::mutex> g(m_);
        if (generation_ != generation) {
          list = list_;
          cycle = cycle_;
          generation = generation_;
          pos = 0;
        }
        if (list && pos < list->size()) {
          item = (*list)[pos];
          have = true;
        }
      }
      if (!have) {
        // In cycle mode an empty list does not end the round; the thread waits for a new list in
        // 10 ms pauses.
        if (cycle)
          Pause(10);  // a selected block without anything to poll
        else
          complete = true;
        continue;
      }

      uint16_t value = 0;
      bool ok = Poll(item, value);
      if (stop_.load()) break;
      if (port_.Lost()) {
        // The walk starts again once the port is back.
        if (!Reopen()) break;
        pos = 0;
        continue;
      }
      {
        std::lock_guard<std::mutex> g(m_);
        // A result is stored only if the list did not change during the poll; otherwise pos would
        // point into the new list's slots.
        if (generation_ == generation) {
          Slot& s = slots_[pos];
          s.valid = ok;
          if (ok) s.value = value;
          if (!s.fresh) {
            s.fresh = true;
            fresh_.push_back(pos);
          }
          news_ = true;
        }
      }
      Notify();
      ++count;
      ++requests_;
      // In cycle mode the walk wraps, so the round never completes and no round count, period wait
      // or timing text comes while a block is focused.
      if (++pos >= list->size()) {
        if (cycle)
          pos = 0;
        else
          complete = true;
      }
    } while (!complete && !stop_.load());
    if (stop_.load()) break;

    // Covers the walk only, not the period wait.
    const double seconds = std::chrono::duration<double>(Clock::now() - roundStart).count();
    {
      std::lock_guard<std::mutex> g(m_);
      ++rounds_;
      news_ = true;
    }
    Notify();
    {
      std::unique_lock<std::mutex> lk(m_);
      // Rounds start periodMs apart: a 300 ms walk with a 1000 ms period waits 700 ms, and a walk
      // longer than the period starts the next round at once.
      cv_.wait_until(lk, roundStart + std::chrono::milliseconds(cfg_.periodMs), [this] { return stop_.load(); });
    }
    if (stop_.load()) break;
    {
      std::lock_guard<std::mutex> g(m_);
      // The timing text follows the wait and is not pushed when a stop ends it.
      Push({DebugEventKind::Status, DebugRoundText(count, seconds)});
    }
    Notify();
  }
  // The port is closed on the thread that used it, before Stop's join returns.
  port_.Close();
}

}  // namespace mv
