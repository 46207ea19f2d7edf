// jtviewer: shows the tags of a runtime over the tag bus in an editable table.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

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
  // The settings file lies beside the program: its path with ".ini".
  std::string exe = app.applicationFilePath().toStdString();
  QString ini = QString::fromStdString(mv::ChangeExt(exe, ".ini"));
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
