#pragma once
// The automatic load: the program started as
//   morvantis LOAD_I7188|LOAD_I7188XA|LOAD_I7188XA2 PROJECT [--port N] [DIR=path]
// opens the project, waits for the COM port number on a local socket of the
// user (or takes --port), runs "Запись!" of the COM loader window without
// anybody at the screen, and ends by itself.
#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "platform/ProgramFolder.h"

class QLocalSocket;
class QPlainTextEdit;

namespace mv {

class GuiSink;

// The platform of the COM loader window that a loader argument names
// (trimmed, any case); empty for any other argument.
std::string AutoLoadPlatform(const QString& arg);
// The arguments (after the program's name) are of the automatic load's form.
bool IsAutoLoad(const QStringList& args);
// "morvantis-autoload-" + the user's name from the password database.
QString AutoLoadSocketName();
// One line from the socket, without its LF: a decimal port number 1-255.
std::optional<int> ParseAutoLoadPort(const QByteArray& line);

// Runs the automatic load and gives the program's exit code: 0 loaded,
// 1 not loaded, 2 bad arguments.
int RunAutoLoad(const QStringList& args, const ProgramFolder& home);

// "Автоматическая загрузка данных в ПЛК": the log of the automatic load; it
// has no title-bar buttons and cannot be closed.
class TAutoBooterStatusForm : public QWidget {
  Q_OBJECT
 public:
  TAutoBooterStatusForm();
  ~TAutoBooterStatusForm() override;
  // A line of the log, shown at once.
  void Log(const std::string& line);
  QString Text() const;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  std::unique_ptr<GuiSink> sink_;
  QPlainTextEdit* memo_;
};

// The socket the port number arrives on: one line, a decimal number 1-255
// and LF. Anything else is answered with an error and the connection closed;
// the server waits on. A valid number is answered "OK" and ends the waiting.
class AutoLoadPortServer : public QObject {
  Q_OBJECT
 public:
  // Listens on the name, private to the user. False (and why) when another
  // automatic load listens there already or the socket cannot be made.
  bool Listen(const QString& name, QString* error);
  QString FullName() const { return server_.fullServerName(); }

 signals:
  void PortReceived(int port);

 private:
  void Serve(QLocalSocket* s);
  QLocalServer server_;
};

}  // namespace mv
