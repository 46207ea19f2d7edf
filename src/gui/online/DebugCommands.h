#pragma once
// Online debugging in the main window: the COM and TCP switches, the refresh
// of the online values every 250 ms (published through LiveValues to the
// lists' debug columns, the schema and the trend), writing a value, taking
// current values into initial values, the connection dialogs, and keeping
// the components bound to their tags when the project changes.
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "BackgroundJob.h"
#include "online/DebugSession.h"

class QTimer;
class QWidget;

namespace mv {

class ActionTable;
class BlockPanel;
class ComponentLists;
class Document;
class LiveValues;
class TTrendForm;

class DebugCommands : public QObject {
  Q_OBJECT
 public:
  DebugCommands(Document& doc, ActionTable& actions, ComponentLists& lists, BlockPanel& blocks, LiveValues& live,
                QWidget* window);
  ~DebugCommands() override;

  TDebugSession& Session() { return *session_; }
  bool ComOn() const { return session_->ComOn(); }
  bool TcpOn() const { return session_->TcpOn(); }
  // Between switching TCP debugging on and the connection's outcome.
  bool TcpConnecting() const { return connect_.Running(); }

  // "Подключится к контроллеру через СОМ-порт".
  void SetCom(bool on);
  // "Подключиться к ПЛК по TCP": the data client connects off the GUI
  // thread; tcpChanged tells when it is on.
  void SetTcp(bool on);
  // Off when on, then on again with the settings as they are now.
  void RestartTcp();
  // The 250-ms refresh (the timer calls it).
  void Refresh();
  QTimer* RefreshTimer() const { return timer_; }

  // "Запись значения тэга" on the output selected in the lists.
  void WriteValue();
  // "Принять текущие значения в Инит".
  void TakeValues();
  // The dialogs of the debug menu.
  void EditComSettings();
  void EditTcpSettings();

  // The trend window ("Вид" / "Тренд"), made on first use.
  TTrendForm* Trend();
  void AddToTrend(uint16_t addr, size_t comp);
  // A component's online value as a number (a switch is 0 or 1); nothing when
  // it has no valid value.
  std::optional<double> Sample(uint16_t addr, size_t comp) const;

  // The window closes: both links off.
  void Shutdown();

 signals:
  void status(const QString& text);
  void comChanged(bool on);
  void tcpChanged(bool on);

 private:
  void LinksChanged();
  // What the COM link polls (while it is on, or before it starts).
  void UpdatePollList(bool starting = false);
  void Rebind();
  struct PendingClient;  // a client connected off the GUI thread, on its way to the session
  void TcpConnected(const std::shared_ptr<PendingClient>& pending, uint64_t project);
  QString TextOf(uint16_t addr, size_t comp) const;
  bool Hex() const;

  Document& doc_;
  ActionTable& actions_;
  ComponentLists& lists_;
  BlockPanel& blocks_;
  LiveValues& live_;
  QWidget* window_;
  std::unique_ptr<TDebugSession> session_;
  QTimer* timer_;
  TTrendForm* trend_ = nullptr;
  BackgroundJob connect_{this};
  uint64_t projectGen_ = 0;  // raised when another project is opened
  bool inRefresh_ = false;
};

}  // namespace mv
