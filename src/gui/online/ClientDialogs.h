#pragma once
// The protocol clients' own settings dialogs ("Параметры JtBusTcp клиента",
// "Настройка MvSvrTcp клиента") and the connection test that the connection
// dialog and the tag-bus dialog run off the GUI thread.
#include <QDialog>
#include <memory>

#include "BackgroundJob.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mv {

class TDataClient;
class TJtbustcpClient;
class TmvTcpClient;

// What a connection test found.
enum class ConnectionTest { Connected, Failed, NotTested };
// mvsvr: the holder's connection opened on its own and closed again (with
// emulation on nothing is tried); tag bus: started, connected, stopped.
// Blocks for up to the client's time-outs: run it off the GUI thread.
ConnectionTest TestConnection(TDataClient& client);
// A new client of the same protocol with the same settings, for a test that
// must not touch the client being edited.
std::unique_ptr<TDataClient> CopyOfClient(const TDataClient& client);

// The protocol's dialog for the client (TDataClient::EditSettings of the
// windows); true when it was closed with "Ок" and the settings taken.
bool EditClientSettings(TDataClient& client, QWidget* parent);

class TJtbustcpClientPropForm : public QDialog {
  Q_OBJECT
 public:
  TJtbustcpClientPropForm(TJtbustcpClient& client, QWidget* parent = nullptr);
  // "Ок": the fields into the client; a port, period or time-out that is not
  // a number keeps the client's value.
  void Apply();
  void accept() override;
  // "Тест": a client of its own with the fields' values, off the GUI thread.
  void Test();
  bool Testing() const { return test_.Running(); }
  QLabel* Total() const { return total_; }

  // "Отмена": a test that runs is waited for and its outcome dropped.
  void reject() override;

 private:
  TJtbustcpClient& client_;
  QLineEdit *host_, *port_, *timeout_, *filter_, *descr_, *period_;
  QLabel* total_;
  QPushButton* testButton_;
  BackgroundJob test_{this};
};

class TmvTcpClientPropForm : public QDialog {
  Q_OBJECT
 public:
  TmvTcpClientPropForm(TmvTcpClient& client, QWidget* parent = nullptr);
  // "Ок": every number must be one; else nothing is taken and the message says why.
  bool Apply(QString& message);
  // Closes only when Apply took the values (else the message is shown).
  void accept() override;

 private:
  TmvTcpClient& client_;
  QLineEdit *host_, *port_, *reconnect_, *period_, *retries_, *filter_, *module_;
  QCheckBox *enable_, *emulation_, *readOnly_;
};

}  // namespace mv
