/*
 * Runs a project load without an operator. RunAutoLoad parses the arguments, opens the project,
 * takes the COM port from --port or waits for it on a per-user local socket served by
 * AutoLoadPortServer, then drives the COM loader window's write and waits for LoadFinished. Each
 * log line goes to both the status window and standard output through StdoutSink. Nested event
 * loops do every waiting step, so the windows keep repainting while the load waits.
 */
#include "AutoLoad.h"

#include <pwd.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <mutex>

#include "ComLoaderForm.h"
#include "GuiSink.h"
#include "QtText.h"
#include "load_i7188/ComLoad.h"
#include "load_i7188/LoaderConsole.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "project/Workspace.h"
#include "text/Cp1251.h"
#include "text/Str.h"

namespace mv {
namespace {

// Longest line taken from the socket; a client that sends more is refused.
constexpr qsizetype kMaxLine = 16;
// A client that does not finish its line in this time is dropped.
constexpr int kClientMs = 5000;
// The load ends with this pause, and so does a load that could not start.
constexpr int kLingerMs = 5000;

// Nobody answers: the loader objects are only asked for their names.
class QuietSink : public OperationSink {
 public:
  // Log lines are dropped and every question gets its negative answer.
  void Log(const std::string&) override {}
  Answer Ask(const std::string&, Buttons b) override { return GuiSink::Negative(b); }
};

// The log on standard output in UTF-8: a line is ended when the next one
// starts, so text appended to it follows on the same line.
class StdoutSink : public OperationSink {
 public:
  ~StdoutSink() override { Finish(); }
  void Log(const std::string& line) override {
    std::lock_guard<std::mutex> l(m_);
    // open_ means the last line has no newline yet; it is ended only when a new line starts, so
    // Append can still extend it.
    if (open_) std::fputc('\n', stdout);
    Write(line);
    open_ = true;
  }
  void Append(const std::string& text) override {
    std::lock_guard<std::mutex> l(m_);
    Write(text);
    open_ = true;
  }
  // Questions get their default answer, since no one is at the console.
  Answer Ask(const std::string&, Buttons b) override { return GuiSink::Default(b); }
  void Finish() {
    std::lock_guard<std::mutex> l(m_);
    // Ends any open line and flushes; called explicitly and again by the destructor.
    if (open_) std::fputc('\n', stdout);
    open_ = false;
    std::fflush(stdout);
  }

 private:
  void Write(const std::string& text) {
    // The log is Windows-1251; it is converted to UTF-8 and line ends are normalized. Example:
    // "a\r\nb\rc" becomes "a\nb\nc".
    std::string u = ReplaceAll(cp1251::toUtf8(text), "\r\n", "\n");
    for (char& ch : u)
      if (ch == '\r') ch = '\n';
    std::fputs(u.c_str(), stdout);
    std::fflush(stdout);
  }
  std::mutex m_;
  bool open_ = false;
};

// Waits, letting the windows work.
void Linger(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // A nested loop rather than a sleep, so paint and socket events keep being handled during the
  // pause.
  loop.exec();
}

std::string LocalPath(const QString& s) { return QFile::encodeName(s).toStdString(); }

// The project file as the command line names it: without regard to case and
// with or without ".ziv"; a bare name in the current folder, else in the
// projects folder.
std::string ResolveProject(const QString& arg, const std::string& projectsDir) {
  const std::string name = LocalPath(arg.trimmed());
  const std::string cwd = LocalPath(QDir::currentPath());
  std::string found = ResolveProjectName(cwd, name);
  // Only a bare name (no '/') is tried in the projects folder; a name with a folder part is
  // resolved from the current folder alone.
  if (found.empty() && name.find('/') == std::string::npos) found = ResolveProjectName(projectsDir, name);
  return found;
}

struct AutoArgs {
  QString loader, project;
  std::optional<int> port;
  std::string dir;
  bool ok = false;
};

AutoArgs ParseArgs(const QStringList& raw) {
  AutoArgs a;
  QStringList args;
  for (int i = 0; i < raw.size(); ++i) {
    // "--home" and the value after it are taken out before the positions are counted.
    if (raw[i] == "--home") {
      ++i;
      continue;
    }
    args << raw[i];
  }
  // At least a loader and a project are needed, and the second argument must not be an option.
  if (args.size() < 2 || args[1].startsWith("--")) return a;
  a.loader = args[0];
  a.project = args[1];
  for (int i = 2; i < args.size(); ++i) {
    const QString& s = args[i];
    // A "--port" with no value after it falls to the final else and makes the arguments invalid.
    if (s == "--port" && i + 1 < args.size()) {
      a.port = ParseAutoLoadPort(args[++i].toUtf8());
      if (!a.port) return a;
    } else if (s.section('=', 0, 0).trimmed().toUpper() == "DIR") {
      a.dir = LocalPath(s.section('=', 1));
    } else {
      // Any unknown argument makes the whole command line invalid.
      return a;
    }
  }
  a.ok = true;
  return a;
}

}  // namespace

std::string AutoLoadPlatform(const QString& arg) {
  QuietSink quiet;
  TProject p;
  // A throwaway project and console exist only to ask the loader for its platform name; the quiet
  // sink refuses any question.
  LoaderConsole console(ProgramFolder(), p, quiet);
  auto loader = LoaderByArgument(console, arg.toStdString());
  return loader ? loader->GetPlatformName() : std::string();
}

bool IsAutoLoad(const QStringList& args) {
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--home") {
      ++i;
      continue;
    }
    // Only the first argument other than a "--home" pair decides.
    return !AutoLoadPlatform(args[i]).empty();
  }
  return false;
}

QString AutoLoadSocketName() {
  const passwd* pw = ::getpwuid(::getuid());
  // Without a password entry the numeric user id names the socket.
  const QString user = pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::getuid());
  return QStringLiteral("morvantis-autoload-") + user;
}

std::optional<int> ParseAutoLoadPort(const QByteArray& line) {
  // At most three digits are taken, so n cannot overflow. "007" gives 7; "0", "256", "+5" and ""
  // give nothing.
  if (line.isEmpty() || line.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 255) return std::nullopt;
  return n;
}

// ---------------------------------------------------------------- status window

TAutoBooterStatusForm::TAutoBooterStatusForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Автоматическая загрузка данных в ПЛК"));
  setObjectName("TAutoBooterStatusForm");
  memo_ = new QPlainTextEdit(this);
  memo_->setReadOnly(true);
  // Undo is switched off because the log only grows and is never edited.
  memo_->setUndoRedoEnabled(false);
  memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* top = new QVBoxLayout(this);
  top->addWidget(memo_);
  resize(520, 260);
  // The sink writes into the memo; the form owns it through sink_.
  sink_ = std::make_unique<GuiSink>(memo_, nullptr, this);
}

TAutoBooterStatusForm::~TAutoBooterStatusForm() = default;

void TAutoBooterStatusForm::Log(const std::string& line) {
  sink_->Log(line);
  // Flushed and repainted at once, because the load may keep the event loop busy before the next
  // paint.
  sink_->Flush();
  memo_->repaint();
}

QString TAutoBooterStatusForm::Text() const { return memo_->toPlainText(); }

// Every close request is ignored, so the window leaves only with the program.
void TAutoBooterStatusForm::closeEvent(QCloseEvent* e) { e->ignore(); }

// ---------------------------------------------------------------- socket

bool AutoLoadPortServer::Listen(const QString& name, QString* error) {
  {
    // A socket that answers belongs to an automatic load that waits already.
    QLocalSocket probe;
    probe.connectToServer(name);
    // A 500 ms probe: a connection means a live server already owns the name.
    if (probe.waitForConnected(500)) {
      probe.disconnectFromServer();
      if (error) *error = QStringLiteral("Автоматическая загрузка уже ожидает номер порта: ") + name;
      return false;
    }
  }
  // What is left is the socket file of a program that has ended.
  QLocalServer::removeServer(name);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name)) {
    if (error) *error = server_.errorString();
    return false;
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_.nextPendingConnection()) Serve(s);
  });
  return true;
}

void AutoLoadPortServer::Serve(QLocalSocket* s) {
  // The socket deletes itself when the client goes.
  connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
  // The timer is a child of the socket, so it dies with it; a client still connected after 5 s is
  // cut off.
  QTimer::singleShot(kClientMs, s, [s] { s->abort(); });
  connect(s, &QLocalSocket::readyRead, this, [this, s] {
    // Once a socket has been answered, later data is read and discarded.
    if (s->property("answered").toBool()) {
      s->readAll();
      return;
    }
    // Partial data is kept in a property of the socket until a line end arrives.
    QByteArray got = s->property("line").toByteArray() + s->readAll();
    const qsizetype lf = got.indexOf('\n');
    // Up to 16 bytes without a line end are kept waiting; a 17th byte without a line end is
    // answered as an error.
    if (lf < 0 && got.size() <= kMaxLine) {
      s->setProperty("line", got);
      return;
    }
    s->setProperty("answered", true);
    // The line end must come within the first 17 bytes, at index 16 or less; the part before it is
    // parsed.
    std::optional<int> port = lf >= 0 && lf <= kMaxLine ? ParseAutoLoadPort(got.left(lf)) : std::nullopt;
    // After a valid port has closed the server, later clients get the error too.
    if (!port || !server_.isListening()) {
      s->write("ERROR: expected one line with a port number 1-255\n");
      s->disconnectFromServer();
      return;
    }
    s->write("OK\n");
    // The answer goes out before the server and its connections go.
    s->waitForBytesWritten(1000);
    s->disconnectFromServer();
    server_.close();
    emit PortReceived(*port);
  });
}

// ---------------------------------------------------------------- the load

int RunAutoLoad(const QStringList& rawArgs, const ProgramFolder& home) {
  AutoArgs args = ParseArgs(rawArgs);
  const std::string platform = AutoLoadPlatform(args.loader);
  if (!args.ok || platform.empty()) {
    // Exit code 2 covers bad arguments and an unknown loader name alike.
    std::fputs("usage: morvantis LOAD_I7188|LOAD_I7188XA|LOAD_I7188XA2 PROJECT.ziv [--port 1-255] [DIR=path]\n", stderr);
    return 2;
  }
  StdoutSink out;
  TAutoBooterStatusForm status;
  // Each line goes to the status window and to standard output alike.
  auto log = [&](const std::string& line) {
    status.Log(line);
    out.Log(line);
  };
  auto notLoaded = [&] {
    status.show();
    log(Text1251("ЗАГРУЗКА НЕ ВЫПОЛНЕНА!!!"));
    Linger(kLingerMs);
    return 1;
  };
  status.show();

  const std::string projectsDir = ProjectsFolder(home, args.dir);
  std::string file = ResolveProject(args.project, projectsDir);
  // The resolved file is shown when one was found, otherwise the argument as given.
  log(Text1251(" - Загрузка проекта ") + S(file.empty() ? args.project : QFile::decodeName(file.c_str())));
  TProject project;
  FileResult opened;
  if (file.empty())
    opened.Fail(Text1251("Файл не найден: ") + S(args.project));
  else
    opened = OpenProject(project, file);
  if (!opened.ok) {
    log(opened.message);
    return notLoaded();
  }

  // A parsed --port is 1-255, so 0 means "no port given, wait for it on the socket".
  int port = args.port.value_or(0);
  if (port == 0) {
    AutoLoadPortServer server;
    QString error;
    if (!server.Listen(AutoLoadSocketName(), &error)) {
      log(S(error));
      return notLoaded();
    }
    log(Text1251("Ожидание номера COM-порта: ") + S(server.FullName()));
    QEventLoop wait;
    QObject::connect(&server, &AutoLoadPortServer::PortReceived, &wait, [&](int n) {
      port = n;
      wait.quit();
    });
    // Blocks here in a nested loop until a client sends a valid port; there is no timeout on this
    // wait.
    wait.exec();
  }
  // The status window gives way to the loader window once the port is known.
  status.hide();

  log(Text1251("Загрузка данных в ПЛК"));
  auto window = std::make_unique<TLoaderAForm>(home, project, nullptr);
  // The port is set before the platform is chosen.
  window->SelectPort(port);
  bool loaded = false;
  if (window->SelectPlatform(platform)) {
    window->SetAutomatic(log, &out);
    window->show();
    QEventLoop wait;
    QObject::connect(window.get(), &TLoaderAForm::LoadFinished, &wait, &QEventLoop::quit);
    window->Write();
    // The loop runs only if the write is still busy after Write returns; otherwise LoadFinished
    // has been emitted already and the loop would never quit.
    if (window->Busy()) wait.exec();
    // Only a Loaded result counts; any other result gives exit code 1.
    loaded = window->LastResult() == ComLoadResult::Loaded;
  } else {
    log(Text1251("Загрузчик для платформы \"") + platform + Text1251("\" не найден!"));
    status.show();
    log(Text1251("ЗАГРУЗКА НЕ ВЫПОЛНЕНА!!!"));
    Linger(kLingerMs);
  }
  // This pause runs after every load, so the final log stays readable before the windows close.
  Linger(kLingerMs);
  // The loader window goes before the final newline, so any line it logs on the way out is still
  // ended by Finish.
  window.reset();
  out.Finish();
  return loaded ? 0 : 1;
}

}  // namespace mv
