// jtviewer: shows the tags of a runtime over the tag bus in an editable table.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <QSocketNotifier>

#include "ProgramHelp.h"
#include "Translations.h"
#include "ViewerWindow.h"
#include "platform/Fs.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

mv::apphelp::ProgramHelp Help() {
  mv::apphelp::ProgramHelp h;
  h.name = "jtviewer";
  h.summary = "tag viewer for runtimes on the tag bus";
  h.usage = {"[-host=H] [-port=P] [-period=MS] [-filter=REGEX] [-descr=TEXT] [-localfilter=MASKS] [-start]",
             "--help | --version"};
  h.description =
      "Connects to a runtime over the tag bus (Jtbustcp), lists the tags that match a remote filter and a local "
      "filter in a table, refreshes their values periodically and writes the values typed into the \"Value\" "
      "column.\n\n"
      "Each argument is split at its first \"=\" into a name, compared in capitals (-HOST and -host are the same), "
      "and a value. The values override the settings file for this run and are saved at exit like any edit.";
  h.sections = {
      {"Options", "", {
          {"-host=H", "the server's address (default localhost)", {}},
          {"-port=P", "the server's port (default 30000)", {}},
          {"-period=MS", "the update period in milliseconds (default 500)", {}},
          {"-filter=REGEX", "the remote filter, a regular expression (default: every tag)", {}},
          {"-descr=TEXT", "the client description the server sees (default viewer)", {}},
          {"-localfilter=MASKS", "the local filter: masks separated by \";\" (* any run, ? any character, # a "
                                 "digit, $ a letter or digit, @ a letter, ~ neither letter, digit nor blank); "
                                 "default *", {}},
          {"-start", "connect as soon as the window shows", {}},
          {"--help, -h", "this help", {}},
          {"--version", "the program's name and version", {}},
      }, {}},
      {"Files", "", {
          {"jtviewer.ini", "the settings, beside the program; an installed program keeps them in "
                           "~/.local/share/morvantis/jtviewer.ini", {}},
      }, {}},
      {"See also", "morvantis(1), morvantis-simrt(1)", {}, {}},
  };
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are answered before anything can open a display.
  if (int rc = mv::apphelp::AnswerHelpOptions(argc, argv, Help()); rc >= 0) return rc;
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
