/*
 * Ties the project's components to two debug links: a COM link thread, whose polled values and
 * events are written into the components' run-time fields, and a TCP data client whose tags the
 * components are bound to. Refresh is called periodically from the owner's thread. It drains the
 * COM link, watches the TCP client's offline state and drop count to report the link going down
 * and coming back, and for a tag-bus client drives a background reconnect with a back-off. Write
 * checks an entry against every link that is on before queuing anything. WaitWrite polls both
 * links for the outcome and holds the COM events it takes for the next Refresh.
 */
#include "DebugSession.h"

#include <chrono>
#include <thread>

#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../text/Str.h"
#include "DataClientJtbustcp.h"
#include "DataClients.h"
#include "MvTcpClient.h"
#include "Reconnect.h"

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;

// Blocks the calling thread; used by the polling loops of WaitTcpValues and WaitWrite.
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// A tag-bus client connected again after the back-off, off the owner's thread.
struct TDebugSession::Reconnect {
  // Decides when the next connect attempt is due for a tag-bus client; created by the first
  // TcpLinkDown and destroyed by StopTcp.
  ReconnectBackoff backoff;
  // Runs ConnectTcpClient on another thread; TcpLinkDown checks Running and Done and takes the
  // result on the owner's thread.
  BackgroundConnect<TDataClient> connect;
};

// Nothing starts here; StartCom and StartTcp switch the links on.
TDebugSession::TDebugSession(TProject& project, ProgramFolder home) : p_(project), home_(std::move(home)) {}

// StopCom joins the link thread; StopTcp waits for a background connect and disconnects the data
// client.
TDebugSession::~TDebugSession() {
  StopCom();
  StopTcp();
}


// ---------------------------------------------------------------- COM

void TDebugSession::StartCom() { StartCom(LoadDebugComSettings(home_, p_)); }

// A running link is replaced, not reused: StopCom joins the old thread first, so one thread at a
// time owns the port. The notify hook, time scale and the poll list kept by SetComPollItems go to
// the new link before Start, so its thread has them from its first round; comRounds_ restarts at 0
// for the new link's count.
void TDebugSession::StartCom(const DebugComSettings& s) {
  StopCom();
  com_ = std::make_unique<TDebugThreadCom>(DebugLinkConfigFor(home_, p_, s));
  com_->SetNotify(comNotify);
  com_->SetTimeScale(comTimeScale);
  com_->SetPollList(pollItems_, pollFocus_);
  comRounds_ = 0;
  com_->Start();
}

// No-op without a link; afterwards ComOn() is false and ValueText stops giving COM values.
void TDebugSession::StopCom() {
  if (!com_) return;
  com_->Stop();
  com_.reset();
}

void TDebugSession::SetComPollBlocks(const std::vector<uint16_t>& blocks, bool focus) {
  // DebugPollItems turns each component of the listed blocks into a poll item; blocks the project
  // lacks give none.
  SetComPollItems(DebugPollItems(p_, blocks), focus);
}

void TDebugSession::SetComPollItems(std::vector<DebugPollItem> items, bool focus) {
  // The list is kept even with no link on, so the next StartCom polls it; a running link gets it
  // at once and restarts its walk with the old list's unread values dropped.
  pollItems_ = std::move(items);
  pollFocus_ = focus;
  if (com_) com_->SetPollList(pollItems_, pollFocus_);
}

void TDebugSession::ApplyCom(const DebugUpdate& u, RefreshResult& r) {
  // An invalid reading marks the component invalid but keeps its last value, so its cell turns
  // empty. The link's events are appended after the held ones already in r, and the round count is
  // stored so that Refresh can report it when the link has no news.
  for (const DebugValue& v : u.values) {
    // The block may have gone since the list was made.
    const TBaseDevice* d = p_.Dev(v.block);
    if (!d || v.comp >= d->Comps.size()) continue;
    const TDevComp& c = d->Comps[v.comp];  // run-time fields
    c.OnlineValid = v.valid ? 1 : 0;
    if (v.valid) c.OnlineValue = v.value;
    // Set for invalid values too: an emptied cell also needs redrawing.
    r.comValues = true;
  }
  r.events.insert(r.events.end(), u.events.begin(), u.events.end());
  comRounds_ = u.rounds;
  r.comRounds = u.rounds;
}

// ---------------------------------------------------------------- TCP

void TDebugSession::StartTcp() {
  // ConnectDataClient prepares, starts and binds in one blocking call. tcpEverUp_ records whether
  // it came up, which decides at the next Refresh whether an offline client switches TCP off or
  // counts as a drop; tcpDrops_ starts from the client's present count so that drops before this
  // start are not reported.
  ConnectDataClient(client_, p_, home_);
  tcpOn_ = true;
  tcpEverUp_ = !client_->Offline();
  tcpDown_ = false;
  tcpDrops_ = client_->LinkDrops();
}

// Uses no member, so it can run on the background connect's thread; the caller owns the client
// whether it came online or not.
std::unique_ptr<TDataClient> TDebugSession::ConnectTcpClient(const ProgramFolder& home, const std::string& section) {
  std::unique_ptr<TDataClient> client;
  PrepareDataClient(client, home, section);
  client->Start();
  return client;
}

void TDebugSession::StartTcp(std::unique_ptr<TDataClient> started) {
  // A null client leaves any running TCP debugging untouched; otherwise the old client is stopped
  // before the new one is bound.
  if (!started) return;
  StopTcp();
  client_ = std::move(started);
  BindOutputs(p_, *client_);
  tcpOn_ = true;
  tcpEverUp_ = !client_->Offline();
  tcpDown_ = false;
  tcpDrops_ = client_->LinkDrops();
}

void TDebugSession::StopTcp() {
  reconnect_.reset();  // waits for a connect in progress; its client goes with it
  // The client object stays in client_ after the disconnect, so TcpServerName can still name its
  // host and port.
  if (!tcpOn_) return;
  DisconnectDataClient(client_.get());
  tcpOn_ = false;
  tcpDown_ = false;
}

std::string TDebugSession::TcpServerName() const {
  // Without a client the name has no host and port.
  if (!client_) return "сервером данных";
  return "сервером данных " + client_->ServerHost() + ":" + std::to_string(client_->ServerPort());
}

void TDebugSession::TcpLinkDown(RefreshResult& r) {
  const auto now = std::chrono::steady_clock::now();
  if (!reconnect_) reconnect_ = std::make_unique<Reconnect>();
  Reconnect& rc = *reconnect_;
  const int selfMs = client_->ReconnectMs();
  // The drop is reported once, by the first refresh that finds the client offline; tcpDown_ stays
  // set until TcpLinkUp clears it.
  if (!tcpDown_) {
    tcpDown_ = true;
    rc.backoff.Dropped(now);
    // A nonzero selfMs is the client's own reconnect period and is shown as the retry time; with 0
    // the back-off's wait is shown instead.
    const int retryMs = selfMs ? selfMs : rc.backoff.WaitMs();
    r.events.push_back({DebugEventKind::LinkDown, LinkDownText(TcpServerName(), client_->LinkError(), retryMs, true)});
  }
  if (selfMs) return;  // the client connects again by itself
  // One connect runs at a time; until it is done, each refresh returns here without starting
  // another.
  if (rc.connect.Running()) {
    if (!rc.connect.Done()) return;
    std::unique_ptr<TDataClient> fresh = rc.connect.Take();
    // Only an online client is taken; Refresh then finds client_ online and calls TcpLinkUp, which
    // reports the link as back.
    if (fresh && !fresh->Offline()) {
      // A new connection reads the tag list anew: the components are bound to it.
      DisconnectDataClient(client_.get());
      client_ = std::move(fresh);
      BindOutputs(p_, *client_);
      return;
    }
    // The failed client is disconnected and dropped, the failure recorded with the back-off, and
    // the next attempt waits until Due says so.
    rc.backoff.Failed(now);
    const std::string why = fresh ? fresh->LinkError() : std::string();
    if (fresh) DisconnectDataClient(fresh.get());
    r.events.push_back({DebugEventKind::LinkDown, LinkDownText(TcpServerName(), why, rc.backoff.WaitMs(), false)});
    return;
  }
  // The lambda copies the folder and section name, so the connect thread touches neither this
  // session nor the project.
  if (rc.backoff.Due(now))
    rc.connect.Begin([home = home_, section = DataClientSection(p_)] { return ConnectTcpClient(home, section); });
}

void TDebugSession::TcpLinkUp(RefreshResult& r) {
  // Runs on every refresh with the client online. With the link not marked down and the drop count
  // unchanged it reports nothing. A higher count means the client dropped and mended the link
  // between two refreshes: e.g. tcpDrops_ 2, LinkDrops() 3, tcpDown_ false gives one LinkDown, one
  // LinkUp, and tcpDrops_ becomes 3.
  tcpEverUp_ = true;
  const uint64_t drops = client_->LinkDrops();
  if (!tcpDown_ && drops == tcpDrops_) return;
  if (!tcpDown_) {
    // Dropped and mended by the client between two refreshes: told all the same.
    r.events.push_back({DebugEventKind::LinkDown,
                        LinkDownText(TcpServerName(), client_->LinkError(), client_->ReconnectMs(), true)});
  }
  tcpDrops_ = drops;
  tcpDown_ = false;
  r.events.push_back({DebugEventKind::LinkUp, LinkUpText(TcpServerName())});
}

bool TDebugSession::WaitTcpValues(int timeoutMs) {
  if (!tcpOn_ || !client_) return false;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The tag bus reads all values before its start returns; the mvsvr client
  // reads them in the first cycle of its thread.
  if (auto* mv = dynamic_cast<TDataClientMvsvrtcp*>(client_.get())) {
    const auto& m = mv->Client().Module();
    while (m.errorCount.load() == -1) {
      if (client_->Offline() || Clock::now() >= deadline) return false;
      Sleep(10);
    }
    return m.errorFlag.load() == 0 && !client_->Offline();
  }
  // Any other client counts as having values once it is online.
  return !client_->Offline();
}

// ---------------------------------------------------------------- refresh

TDebugSession::RefreshResult TDebugSession::Refresh() {
  RefreshResult r;
  // Events held by WaitWrite come first, ahead of newer ones; the clear leaves the moved-from
  // vector certainly empty.
  r.events = std::move(heldEvents_);
  heldEvents_.clear();
  // Starts from the stored count so comRounds is set without a COM link or without news.
  r.comRounds = comRounds_;
  if (com_) ApplyCom(com_->Take(), r);
  if (tcpOn_) {
    // An offline client that has not been up since StartTcp is treated as a failed start and
    // switches TCP off; one that has worked is a drop for TcpLinkDown.
    if (client_->Offline() && !tcpEverUp_) {
      StopTcp();
      r.tcpSwitchedOff = true;
    } else if (client_->Offline()) {
      TcpLinkDown(r);
      // A new tag-bus client taken above is online already.
      if (!client_->Offline()) TcpLinkUp(r);
    } else {
      TcpLinkUp(r);
      // A changed tag list needs new bindings: the client is stopped and ConnectDataClient
      // prepares and binds anew, and the caller learns of it from tcpRebound.
      if (client_->ListChanged()) {
        client_->Stop();
        ConnectDataClient(client_, p_, home_);
        r.tcpRebound = true;
      }
    }
  }
  return r;
}

// ---------------------------------------------------------------- texts

std::string TDebugSession::ValueText(const TDevComp& c) const {
  // With both links on, the tag's text wins over the COM value. The component's OnlineIndex must
  // lie within the client's tags, else the text is empty.
  if (tcpOn_) {
    if (tcpDown_) return {};  // what the tags hold is from before the drop
    int i = c.OnlineIndex;
    return i >= 0 && i < client_->TagCount() ? client_->GetString(i) : std::string();
  }
  if (com_) return std::to_string(c.OnlineValue);
  return {};
}

const TDevComp* TDebugSession::SourceOutput(const TDevComp& input) const {
  // Follows the input's reference to the block at RefAddr and its output numbered RefNum; null
  // when either is missing.
  const TBaseDevice* d = p_.Dev(input.RefAddr);
  if (!d) return nullptr;
  int i = d->FindOutput(input.RefNum);
  return i >= 0 ? &d->Comps[static_cast<size_t>(i)] : nullptr;
}

std::string TDebugSession::InputCell(const TDevComp& c, bool hexMode) const {
  const TDevComp* shown = &c;
  // An input falls back to its source output only while its own value is invalid; if that output
  // is not valid either, the cell stays empty.
  if (c.IsInp && !c.OnlineValid && c.RefersToBlock())
    if (const TDevComp* out = SourceOutput(c)) shown = out;
  if (!shown->OnlineValid) return {};
  std::string t = ValueText(*shown);
  return hexMode ? InputHexText(t) : t;
}

std::string TDebugSession::OutputCell(const TDevComp& c, bool hexMode) const {
  // An output cell is formatted for the component's type by OutputCellText.
  if (!c.OnlineValid) return {};
  return OutputCellText(ValueText(c), c.Type, hexMode);
}

// ---------------------------------------------------------------- writes

bool TDebugSession::CanWrite(uint16_t addr, int comp) const {
  // A write needs a link on and an output whose value has been read and is valid.
  if (!ComOn() && !TcpOn()) return false;
  const TBaseDevice* d = p_.Dev(addr);
  if (!d || comp < 0 || static_cast<size_t>(comp) >= d->Comps.size()) return false;
  const TDevComp& c = d->Comps[static_cast<size_t>(comp)];
  return !c.IsInp && c.OnlineValid;
}

TDebugSession::WriteRequest TDebugSession::Write(uint16_t addr, int comp, std::string_view text, bool hexMode) {
  WriteRequest w;
  const TBaseDevice* d = p_.Dev(addr);
  // Inputs cannot be written, nor components of a missing block.
  if (!d || comp < 0 || static_cast<size_t>(comp) >= d->Comps.size() || d->Comps[static_cast<size_t>(comp)].IsInp) {
    w.message = "Нет выхода " + Hex4(addr) + "." + std::to_string(comp);
    return w;
  }
  if (!ComOn() && !TcpOn()) {
    w.message = "Отладка не включена";
    return w;
  }
  // With COM on, a TCP drop does not refuse the write: it goes to COM alone.
  if (TcpDown() && !ComOn()) {
    w.message = "Нет связи с " + TcpServerName();
    return w;
  }
  const TDevComp& c = d->Comps[static_cast<size_t>(comp)];
  // Everything is checked before anything is queued.
  std::optional<uint16_t> comValue;
  std::optional<std::string> tagText;
  if (com_) {
    // A bad entry for COM refuses the whole write, TCP included, since nothing has been queued
    // yet.
    comValue = ParseComEntry(text, hexMode, w.message);
    if (!comValue) return w;
  }
  // A TCP link that is down is left out; the tag name is picked from ComponentTagNames by
  // component index.
  if (tcpOn_ && !tcpDown_) {
    w.tagName = ComponentTagNames(*d, p_.Settings.ModuleName)[static_cast<size_t>(comp)];
    int i = c.OnlineIndex;
    if (i >= 0 && i < client_->TagCount()) {
      tagText = PrepareTagEntry(text, hexMode, c.Type, client_->TagType(i), w.message);
      if (!tagText) return w;
      w.tagIndex = i;
    } else if (!com_) {
      w.message = "Тег не найден: " + w.tagName;
      return w;
    }
  }
  if (comValue) {
    std::string what = Hex4(addr) + "." + Hex2(c.Num) + " = " + Trim(text);
    // The command uses the running link's dialect and the component's Num; the returned id is what
    // WaitWrite matches events against.
    w.comWriteId = com_->PostWrite(DebugWriteCommand(com_->Config().dialect, addr, c.Num, *comValue), what);
  }
  if (tagText) {
    // Tag-bus tags take the write themselves and say when their lock was
    // not had in time; mvsvr records always take it.
    if (auto* jt = dynamic_cast<TDataClientJtbustcp*>(client_.get())) {
      if (!jt->Client().Tags().Items(w.tagIndex)->WriteString(*tagText)) {
        w.message = "Запись значения тэга " + w.tagName + " не принята";
        w.tagIndex = -1;
        return w;
      }
    } else {
      // The mvsvr error count is marked before the write, so WaitWrite can tell a later failed
      // cycle from earlier errors.
      if (auto* mv = dynamic_cast<TDataClientMvsvrtcp*>(client_.get())) w.tagErrorMark = mv->Client().Module().errorCount.load();
      client_->PutString(w.tagIndex, *tagText);
    }
  }
  w.ok = true;
  return w;
}

bool TDebugSession::WaitWrite(const WriteRequest& w, int timeoutMs, std::string& message) {
  if (!w.ok) {
    message = w.message;
    return false;
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A part that was not written, or whose link is now off, counts as done and successful.
  bool comDone = w.comWriteId == 0 || !com_, comOk = comDone;
  bool tagDone = w.tagIndex < 0 || !tcpOn_, tagOk = tagDone;
  std::string comText, tagText;
  // Tag bus: the write leaves with the cycle that takes it; a cycle that
  // ends after it was taken has had its answer.
  bool taken = false;
  uint64_t takenAt = 0;
  while (!(comDone && tagDone) && Clock::now() < deadline) {
    if (!comDone) {
      // Waits up to 20 ms for news and then takes it; each event taken here is held, so the next
      // Refresh still hands it to the window.
      com_->WaitUpdate(20);
      RefreshResult r;
      ApplyCom(com_->Take(), r);
      for (auto& e : r.events) {
        if (e.writeId == w.comWriteId && (e.kind == DebugEventKind::WriteDone || e.kind == DebugEventKind::WriteFailed)) {
          comDone = true;
          comOk = e.kind == DebugEventKind::WriteDone;
          comText = e.text;
        }
        heldEvents_.push_back(std::move(e));
      }
    }
    if (!tagDone) {
      if (auto* jt = dynamic_cast<TDataClientJtbustcp*>(client_.get())) {
        auto& c = jt->Client();
        // A tag index beyond the list or a lost connection ends the wait as failed. Once the tag
        // stops showing the write pending it counts as taken and the cycle count is noted; the
        // first later cycle completes it.
        auto* tag = w.tagIndex < c.Tags().Count() ? dynamic_cast<TTagRW*>(c.Tags().Items(w.tagIndex)) : nullptr;
        if (!tag || !c.Connected()) {
          tagDone = true;
        } else if (!taken && !tag->WritePending()) {
          taken = true;
          takenAt = c.Cycles();
        } else if (taken && c.Cycles() > takenAt) {
          tagDone = tagOk = true;
        }
      } else if (auto* mv = dynamic_cast<TDataClientMvsvrtcp*>(client_.get())) {
        const auto& m = mv->Client().Module();
        // Done once the record no longer shows the write pending; failed when the client goes
        // offline or its error count passes the mark. A negative mark, taken before the first
        // cycle, never fails it by count.
        if (w.tagIndex >= m.RecCount() || client_->Offline()) {
          tagDone = true;
        } else if (!m.Rec(w.tagIndex).WritePending()) {
          tagDone = tagOk = true;
        } else if (m.errorCount.load() > w.tagErrorMark && w.tagErrorMark >= 0) {
          tagDone = true;  // a cycle failed with the write still unconfirmed
        }
      } else {
        // Other clients give no confirmation, so the write is taken as done.
        tagDone = tagOk = true;
      }
      // Sleeps only once COM is done; until then WaitUpdate's 20 ms paces the loop.
      if (!tagDone && comDone) Sleep(5);
    }
  }
  if (!comDone) comText = "Запись значения тэга не выполнена: нет ответа ПЛК";
  if (w.tagIndex >= 0 && tcpOn_)
    tagText = "Запись значения тэга " + w.tagName + (tagOk ? " выполнена" : " не выполнена: сервер не подтвердил запись");
  message = comText;
  // Both parts are joined by a line break when both have a text.
  if (!tagText.empty()) message += (message.empty() ? "" : kCrLf) + tagText;
  return comOk && tagOk;
}

// ---------------------------------------------------------------- take values

TakeValuesResult TDebugSession::TakeValues() {
  // Values are taken through ValueText, so with both links on the TCP tags' texts are used.
  if (!ComOn() && !TcpOn()) {
    TakeValuesResult r;
    r.error = TakeValuesNeedLinkText();
    return r;
  }
  return TakeCurrentValues(p_, [this](const TDevComp& c) { return ValueText(c); });
}

}  // namespace mv
