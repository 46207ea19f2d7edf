// jtviewer: shows the tags of a runtime over the tag bus in an editable table.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <QSocketNotifier>

#include "Translations.h"
#include "ViewerWindow.h"
#include "platform/Fs.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("JTBusTcp Viewer");
  mv::InstallQtTranslations(app);
  // The settings file lies beside the program: its path with ".ini". An
  // installed program cannot write there; it keeps the file in the user's
  // program folder instead.
  std::string exe = app.applicationFilePath().toStdString();
  std::string iniPath = mv::ChangeExt(exe, ".ini");
  if (::access(mv::DirName(exe).c_str(), W_OK) != 0) {
    const char* home = std::getenv("HOME");
    std::string own = mv::PathJoin(home && *home ? home : "/tmp", ".local/share/morvantis");
    mv::MakeDirs(own);
    iniPath = mv::PathJoin(own, "jtviewer.ini");
  }
  QString ini = QString::fromStdString(iniPath);
  mv::viewer::ViewerWindow form(ini, app.arguments().mid(1));

  // SIGTERM and SIGINT close the window as the user would, so the settings
  // are written; the handler only writes to a pipe the event loop watches.
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
      char c;
      while (::read(gSignalPipe[0], &c, 1) > 0) {
      }
      form.close();
    });
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
  }
  form.show();
  return app.exec();
}
