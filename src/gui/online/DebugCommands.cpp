/*
 * Drives online debugging from the main window. Actions and list clicks call into a TDebugSession,
 * which owns the COM and TCP links, and a QTimer calls Refresh every kRefreshMs. Refresh turns the
 * session's events into status text, log lines and error prompts, then publishes values through
 * LiveValues. LinksChanged brings the check marks, icons, live feed and timer in line with the
 * links, so every switch ends by calling it. TCP connects on a BackgroundJob, and projectGen_
 * makes a result that arrives after another project was opened be ignored.
 */
#include "DebugCommands.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <charconv>

#include "ActionTable.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "DebugDialogs.h"
#include "Document.h"
#include "LiveValues.h"
#include "OnlineWidgets.h"
#include "Prompts.h"
#include "QtText.h"
#include "TrendWindow.h"
#include "model/Project.h"
#include "online/DataClients.h"
#include "text/Str.h"

namespace mv {

namespace {

// Period of timer_; at 250 ms the online values are read and published four times a second.
constexpr int kRefreshMs = 250;

// Host and port of a data client as "host:port", for example "plc:5000". Returns an empty string
// for a null client, so status texts still format when the session has no client.
QString Where(const TDataClient* c) {
  return c ? Q(c->ServerHost()) + ":" + QString::number(c->ServerPort()) : QString();
}

}  // namespace

// Wraps the unique_ptr so the background job can pass the client along in a copyable shared_ptr.
// TcpConnected moves the client out of it; if the result is never delivered, the unconnected
// client is freed with the last shared_ptr.
struct DebugCommands::PendingClient {
  std::unique_ptr<TDataClient> client;
};

DebugCommands::DebugCommands(Document& doc, ActionTable& actions, ComponentLists& lists, BlockPanel& blocks,
                             LiveValues& live, QWidget* window)
    : QObject(window),
      doc_(doc),
      actions_(actions),
      lists_(lists),
      blocks_(blocks),
      live_(live),
      window_(window),
      session_(std::make_unique<TDebugSession>(doc.Project(), doc.Home())),
      timer_(new QTimer(this)) {
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, &DebugCommands::Refresh);

  // Toggle actions pass the requested state, and SetCom/SetTcp then call LinksChanged, which sets
  // the check mark from the session's real state. A link that did not come on therefore shows
  // unchecked again.
  actions.BindToggle("actComDebug", [this](bool on) { SetCom(on); });
  actions.BindToggle("actTcpDebug", [this](bool on) { SetTcp(on); });
  actions.Bind("actComDebugParams", [this] { EditComSettings(); });
  actions.Bind("actTcpDebugParams", [this] { EditTcpSettings(); });
  actions.Bind("actWriteTag", [this] { WriteValue(); });
  actions.Bind("actTakeValues", [this] { TakeValues(); });
  // The saved-values action runs the same command as "actTakeValues".
  actions.Bind("actOpcSaved", [this] { TakeValues(); });
  actions.BindToggle("actTrend", [this](bool on) { Trend()->setVisible(on); });
  // Each link's button gets a drop-down holding its settings dialog.
  AddDropDown(window, actions.Get("actComDebug"), {actions.Get("actComDebugParams")});
  AddDropDown(window, actions.Get("actTcpDebug"), {actions.Get("actTcpDebugParams")});

  // While a link is on, a double click on an output writes its value.
  lists.outputDoubleClick = [this] {
    // The callback reports whether it handled the click: false while both links are off, true once
    // a write was offered.
    if (!ComOn() && !TcpOn()) return false;
    WriteValue();
    return true;
  };
  // Entry added to the outputs list; it does nothing unless both a block and an output row are
  // selected.
  auto* toTrend = new QAction(QStringLiteral("Добавить в тренд"), this);
  toTrend->setObjectName("actAddToTrend");
  connect(toTrend, &QAction::triggered, this, [this] {
    const TBaseDevice* d = blocks_.SelectedBlock();
    int c = lists_.SelectedComp(lists_.Outputs());
    if (d && c >= 0) AddToTrend(d->Addr, static_cast<size_t>(c));
  });
  lists.AddOutputsItem(toTrend);

  // What the COM link polls follows the block tree and the schema mode.
  connect(&blocks, &BlockPanel::blockSelected, this, [this] { UpdatePollList(); });
  connect(&blocks, &BlockPanel::typeSelected, this, [this] { UpdatePollList(); });
  connect(&blocks, &BlockPanel::rootSelected, this, [this] { UpdatePollList(); });
  if (QAction* schema = actions.Get("actSchema")) connect(schema, &QAction::toggled, this, [this] { UpdatePollList(); });
  // Every document change reruns Rebind, which keeps the TCP bindings and the COM poll list
  // current.
  connect(&doc, &Document::changed, this, &DebugCommands::Rebind);
  connect(&doc, &Document::projectReplaced, this, [this] {
    // The values belonged to the previous project.
    ++projectGen_;
    // projectGen_ was raised first, so a connection result queued for the old project is ignored
    // by TcpConnected. SetTcp(false) also drops a connection still in progress.
    SetCom(false);
    SetTcp(false);
    if (trend_) trend_->Clear();
  });
  // Brings the actions, live feed and timer in line with the session's state at start.
  LinksChanged();
}

DebugCommands::~DebugCommands() {
  Shutdown();
  // trend_ is made lazily by Trend and may still be null here; deleting a null pointer does
  // nothing.
  delete trend_;
}

void DebugCommands::Shutdown() {
  // Dropping the pending connection first keeps its result from reaching TcpConnected after the
  // links have been stopped.
  connect_.Drop();
  session_->StopCom();
  session_->StopTcp();
  LinksChanged();
}

// The number base follows the lists' decimal switch. TextOf and WriteValue both pass it to the
// session.
bool DebugCommands::Hex() const { return !lists_.Decimal(); }

// Display text of one component, used by LiveValues and to prefill the write prompt. It is the
// session's input or output cell in the lists' base, and empty for an unknown block address or a
// component index past the end.
QString DebugCommands::TextOf(uint16_t addr, size_t comp) const {
  const TBaseDevice* d = doc_.Project().Dev(addr);
  if (!d || comp >= d->Comps.size()) return {};
  const TDevComp& c = d->Comps[comp];
  return Q(c.IsInp ? session_->InputCell(c, Hex()) : session_->OutputCell(c, Hex()));
}

// ---------------------------------------------------------------- switches

void DebugCommands::LinksChanged() {
  const bool com = ComOn(), tcp = TcpOn(), any = com || tcp;
  QStyle* style = QApplication::style();
  auto show = [&](const char* name, bool on, bool enabled) {
    QAction* a = actions_.Get(name);
    a->setChecked(on);
    a->setEnabled(enabled);
    a->setIcon(style->standardIcon(on ? QStyle::SP_DialogApplyButton : QStyle::SP_DriveNetIcon));
  };
  show("actComDebug", com, true);
  // The TCP button is disabled while a connection is under way, so a second click cannot start
  // another one.
  show("actTcpDebug", tcp, !TcpConnecting());
  actions_.Get("actWriteTag")->setEnabled(any);
  // The live feed starts with TextOf as its formatter when the first link comes on and stops when
  // the last goes off. The timer follows the same rule.
  if (any && !live_.Active()) live_.Start([this](uint16_t addr, size_t comp) { return TextOf(addr, comp); });
  if (!any && live_.Active()) live_.Stop();
  if (any && !timer_->isActive()) timer_->start();
  if (!any) timer_->stop();
}

void DebugCommands::SetCom(bool on) {
  // A request for the state the link is already in changes nothing, but LinksChanged still runs
  // and resets the action's check mark.
  if (on != ComOn()) {
    if (on) {
      // The poll list is set before the port opens. starting=true gets past UpdatePollList's
      // guard, since ComOn is still false at this point.
      UpdatePollList(true);
      session_->StartCom();  // the link tells when its port is open
    } else {
      session_->StopCom();
      emit status(QString());
    }
    emit comChanged(on);
  }
  LinksChanged();
}

void DebugCommands::SetTcp(bool on) {
  if (on) {
    if (!TcpOn() && !TcpConnecting()) {
      // Home and section are copied here on the GUI thread and captured by value, so the worker
      // never reads doc_. gen records the project generation for TcpConnected to compare.
      const std::string section = DataClientSection(doc_.Project());
      const ProgramFolder home = doc_.Home();
      const uint64_t gen = projectGen_;
      emit status(QStringLiteral("Подключение к серверу данных..."));
      connect_.Start<std::shared_ptr<PendingClient>>(
          [home, section] {
            auto p = std::make_shared<PendingClient>();
            // The blocking connect runs on the worker thread. A null client comes back as an empty
            // p->client, and TcpConnected skips it.
            p->client = TDebugSession::ConnectTcpClient(home, section);
            return p;
          },
          [this, gen](std::shared_ptr<PendingClient> p) { TcpConnected(p, gen); });
    }
  } else {
    if (TcpConnecting()) connect_.Drop();  // the client that was connecting goes with its result
    if (TcpOn()) {
      session_->StopTcp();
      emit status(QStringLiteral("Отладка по TCP выключена"));
      emit tcpChanged(false);
    }
  }
  LinksChanged();
}

void DebugCommands::TcpConnected(const std::shared_ptr<PendingClient>& p, uint64_t project) {
  // Only a client for the project that is still open goes to the session. Otherwise the client is
  // freed along with p.
  if (project == projectGen_ && p->client) {
    session_->StartTcp(std::move(p->client));
    emit status(QStringLiteral("Отладка по TCP: ") + Where(session_->DataClient()));
    emit tcpChanged(true);
  }
  // A client that could not connect switches TCP debugging off at the first refresh.
  LinksChanged();
}

void DebugCommands::RestartTcp() {
  // Dropping first matters: with a connection still pending, SetTcp(true) would see TcpConnecting
  // and start nothing.
  connect_.Drop();
  SetTcp(false);
  SetTcp(true);
}

// ---------------------------------------------------------------- refresh

void DebugCommands::Refresh() {
  // A second timer tick is skipped while an error message from the previous pass is still open.
  if (inRefresh_) return;  // a message of the previous refresh is still open
  inRefresh_ = true;
  TDebugSession::RefreshResult r = session_->Refresh();
  QStringList errors;
  // Errors are held back until after Publish, so values are published before any message box
  // blocks this pass.
  for (const DebugEvent& e : r.events) {
    if (e.kind == DebugEventKind::Error) {
      errors << Q(e.text);
      continue;
    }
    emit status(Q(e.text));
    // A link that drops and comes back is logged with the reason.
    if (e.kind == DebugEventKind::LinkDown || e.kind == DebugEventKind::LinkUp)
      qInfo().noquote() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << Q(e.text);
  }
  // The session switched TCP off by itself, so the signal and the buttons are updated here.
  if (r.tcpSwitchedOff) {
    emit status(QStringLiteral("Нет связи с сервером данных %1. Отладка по TCP выключена")
                    .arg(Where(session_->DataClient())));
    emit tcpChanged(false);
    LinksChanged();
  }
  if (live_.Active()) live_.Publish();
  for (const QString& e : errors) CurrentPrompts().error(window_, e);
  inRefresh_ = false;
}

void DebugCommands::UpdatePollList(bool starting) {
  if (!ComOn() && !starting) return;
  // With schema mode on, or with no block selected (a type or the root chosen), all blocks the
  // panel shows are polled instead.
  const TBaseDevice* selected = blocks_.SelectedBlock();
  QAction* schema = actions_.Get("actSchema");
  // Without the schema mode the selected block alone is polled, over and over.
  if (selected && !(schema && schema->isChecked()))
    session_->SetComPollBlocks({selected->Addr}, true);
  else
    session_->SetComPollBlocks(blocks_.ShownBlocks(), false);
}

void DebugCommands::Rebind() {
  // A change may have put new block objects in place (an undo puts back
  // copies), added or removed blocks, or renamed their tags: the bindings
  // and the COM link's list follow.
  if (TcpOn()) {
    // The last undo entry decides whether the whole project is rebound or only the blocks it
    // touched.
    const ChangeSummary& c = doc_.Undo().LastChange();
    if (c.projectWide)
      BindOutputs(doc_.Project(), *session_->DataClient());
    else
      BindOutputs(doc_.Project(), *session_->DataClient(), c.blocks);
  }
  if (ComOn()) UpdatePollList();
}

// ---------------------------------------------------------------- writes

void DebugCommands::WriteValue() {
  if (!ComOn() && !TcpOn()) return;
  const TBaseDevice* d = blocks_.SelectedBlock();
  const int comp = lists_.SelectedComp(lists_.Outputs());
  // Returns without a word when there is no selected block or output, or when the session refuses
  // writes to that component.
  if (!d || comp < 0 || !session_->CanWrite(d->Addr, comp)) return;
  const uint16_t addr = d->Addr;
  // The prompt is prefilled with the current cell text in the current base; cancelling returns
  // nullopt.
  std::optional<QString> text = CurrentPrompts().input(window_, QStringLiteral("Запись"),
                                                       QStringLiteral("Введите значение тэга:"),
                                                       TextOf(addr, static_cast<size_t>(comp)));
  if (!text) return;
  // The session parses the typed text in the same base the lists show.
  TDebugSession::WriteRequest w = session_->Write(addr, comp, S(*text), Hex());
  if (!w.ok) {
    CurrentPrompts().error(window_, Q(w.message));
    return;
  }
  // The COM link reports its outcome through the refresh.
  if (w.tagIndex >= 0) emit status(QStringLiteral("Запись значения тэга ") + Q(w.tagName) + " = " + text->trimmed());
}

void DebugCommands::TakeValues() {
  if (!ComOn() && !TcpOn()) {
    CurrentPrompts().error(window_, Q(TakeValuesNeedLinkText()));
    return;
  }
  if (CurrentPrompts().ask(window_, QStringLiteral("Принять текущие значения в Инит"), Q(TakeValuesQuestion()),
                           Buttons::OkCancel) != Answer::Ok)
    return;
  TakeValuesResult r;
  // The project edit runs inside doc_.Change under this label, like other document edits. r is
  // filled inside the lambda and checked afterwards.
  doc_.Change(QStringLiteral("текущие значения в Инит"), [&] { r = session_->TakeValues(); });
  if (!r.error.empty()) {
    CurrentPrompts().error(window_, Q(r.error));
    return;
  }
  TGetChangeDialogForm report(Q(r.report), window_);
  report.exec();
}

// ---------------------------------------------------------------- dialogs

void DebugCommands::EditComSettings() {
  TCOMConnectionSetParamsForm f(doc_.Home(), doc_.Project(), window_);
  f.exec();
}

void DebugCommands::EditTcpSettings() {
  // Only saves the settings. A running TCP link keeps its client until RestartTcp or the next
  // SetTcp(true).
  TDataClientConnectionPropForm f(doc_.Home(), DataClientSection(doc_.Project()), window_);
  f.exec();
}

// ---------------------------------------------------------------- trend

TTrendForm* DebugCommands::Trend() {
  // Made on first use with Sample as its source of values. Its visibility drives the actTrend
  // check mark, so closing the window unchecks the action.
  if (!trend_) {
    trend_ = new TTrendForm(live_, [this](uint16_t a, size_t c) { return Sample(a, c); }, window_);
    connect(trend_, &TTrendForm::visibilityChanged, actions_.Get("actTrend"), &QAction::setChecked);
  }
  return trend_;
}

void DebugCommands::AddToTrend(uint16_t addr, size_t comp) {
  const TBaseDevice* d = doc_.Project().Dev(addr);
  if (!d || comp >= d->Comps.size()) return;
  const TDevComp& c = d->Comps[comp];
  // The series is named "block.component", and kBool components are flagged as switches.
  Trend()->AddSeries(addr, comp, Q(d->Name + "." + c.Name), c.Type == kBool);
  trend_->show();
  trend_->raise();
}

std::optional<double> DebugCommands::Sample(uint16_t addr, size_t comp) const {
  const TBaseDevice* d = doc_.Project().Dev(addr);
  // There is no value for an unknown block, a component index past the end, or while both links
  // are off.
  if (!d || comp >= d->Comps.size() || (!ComOn() && !TcpOn())) return std::nullopt;
  const TDevComp& c = d->Comps[comp];
  if (!c.OnlineValid) return std::nullopt;
  const std::string t = Trim(session_->ValueText(c));
  if (t.empty()) return std::nullopt;
  // Switch texts compare case-insensitively: "on" and "True" give 1.0, "off" and "FALSE" give 0.0.
  const std::string u = UpperAscii(t);
  if (u == "ON" || u == "TRUE") return 1.0;
  if (u == "OFF" || u == "FALSE") return 0.0;
  // The runtime's texts use a point whatever the locale says.
  double v = 0;
  // The whole trimmed text must parse. "12.5" gives 12.5, but "12,5" gives nothing because
  // from_chars stops at the comma.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace mv
