// Morvantis: the programming system's main window.
#include <QApplication>
#include <QTimer>
#include <unistd.h>

#include "MainWindow.h"
#include "model/Workspace.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Morvantis");
  QStringList args = QApplication::arguments();
  std::string homeArg;
  for (int i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--home") homeArg = args[i + 1].toStdString();
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv[0]);
  mv::TForm1 w(mv::ResolveHome(homeArg, exe));
  w.ApplyArguments(args.mid(1));
  w.show();
  // The project named on the command line opens when the window is first shown.
  QTimer::singleShot(0, &w, [&w] { w.OpenStartProject(); });
  return QApplication::exec();
}
