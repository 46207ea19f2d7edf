// Morvantis: the programming system's main window.
#include <QApplication>
#include <QTimer>

#include "AutoLoad.h"
#include "MainWindow.h"
#include "ProgramHelp.h"
#include "Translations.h"
#include "platform/Heap.h"
#include "platform/ProgramFolder.h"
#include "schema/SchemaExport.h"

namespace {

// Builds the text that AnswerHelpOptions in main prints for --help and --version.
mv::apphelp::ProgramHelp Help() {
  mv::apphelp::ProgramHelp h;
  h.name = "morvantis";
  h.summary = "programming system for I-7188 and VX-30 PLCs";
  // Each string is one complete form of the command line.
  h.usage = {"[DIR=FOLDER] [PRJ=NAME | PROJECT.ziv] [--home DIR]",
             "--export-schema PROJECT.ziv GROUP_ID OUT.pdf|OUT.svg|OUT.png [--home DIR]",
             "--print-project PROJECT.ziv OUT.pdf [--home DIR]",
             "LOAD_I7188|LOAD_I7188XA|LOAD_I7188XA2 PROJECT [--port N] [DIR=FOLDER] [--home DIR]",
             "--help | --version"};
  h.description =
      "The main window of Morvantis: projects of logic blocks in groups with their function-block diagrams, "
      "controller builds and loaders for the I-7188 family and the VX-30, and online debugging over a COM port or "
      "TCP. Project files (.ziv with their companions) are Windows-1251 text.\n\n"
      "--export-schema and --print-project write their file without a window (no display needed). The automatic "
      "load opens the project, waits for the COM port number on the local socket morvantis-autoload-USER in the "
      "temporary folder (one line, a number 1-255), runs the COM loader's \"Запись!\" with the default answer to "
      "every question, and ends by itself.";
  // Each section has a title and a list of entries, each entry a name with its description.
  h.sections = {
      {"Arguments", "", {
          {"DIR=FOLDER", "the projects folder", {}},
          {"PRJ=NAME", "open this project when the window is first shown: any letter case, \".ziv\" optional; the "
                       "current folder, then the projects folder", {}},
          {"PROJECT.ziv", "open this project file (as a file manager passes it)", {}},
          {"LOAD_I7188, LOAD_I7188XA, LOAD_I7188XA2", "the automatic load with this loader", {}},
      }, {}},
      {"Options", "", {
          {"--export-schema PROJECT.ziv GROUP_ID OUT", "write the group's schema as PDF, SVG or PNG (by the "
                                                       "extension of OUT) and exit", {}},
          {"--print-project PROJECT.ziv OUT.pdf", "write the printable schemas and the list of blocks as PDF and "
                                                  "exit", {}},
          {"--port N", "the automatic load: start at once on COM port N instead of waiting on the socket", {}},
          {"--home DIR", "the program folder; else $MORVANTIS_HOME, else the program's own folder when it holds "
                         "cfg/, else ~/.local/share/morvantis", {}},
          {"--help, -h", "this help", {}},
          {"--version", "the program's name and version", {}},
      }, {}},
      {"Exit status", "0 success; 1 the export, print or automatic load failed; 2 bad usage or unreadable input.",
       {}, {}},
      {"Files", "", {
          {"cfg/mv.ini", "the settings, in the program folder", {}},
      }, {}},
      {"See also", "morvantis-cli(1), jtviewer(1), morvantis-simrt(1)", {}, {}},
  };
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs first in main, ahead of the help answer and every Qt object.
  mv::UseLargePageHeap();
  // Help and version are answered before anything can open a display.
  if (int rc = mv::apphelp::AnswerHelpOptions(argc, argv, Help()); rc >= 0) return rc;
  // --export-schema and --print-project write their file without a window.
  if (int rc = mv::RunOffscreenForm(argc, argv); rc >= 0) return rc;
  // Reached only when neither the help answer nor the offscreen writers returned, so those paths
  // never construct a QApplication here.
  QApplication app(argc, argv);
  QApplication::setApplicationName("Morvantis");
  mv::InstallQtTranslations(app);
  QStringList args = QApplication::arguments();
  std::string homeArg;
  // Looks for "--home" followed by a value. A trailing "--home" with nothing after it is ignored,
  // and if the option appears twice the last value wins; for example "--home /opt/m" gives
  // "/opt/m". With no option, Resolve receives an empty string.
  for (int i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--home") homeArg = args[i + 1].toStdString();
  mv::ProgramFolder home = mv::ProgramFolder::Resolve(homeArg);
  // The automatic load needs no main window and ends by itself.
  if (mv::IsAutoLoad(args.mid(1))) return mv::RunAutoLoad(args.mid(1), home);
  // The window lives on main's stack until exec returns, which keeps the reference captured by the
  // lambda below valid.
  mv::MainWindow w(home);
  w.ApplyArguments(args.mid(1));
  w.show();
  // The project named on the command line opens when the window is first shown.
  QTimer::singleShot(0, &w, [&w] { w.OpenStartProject(); });
  // The program's exit status is whatever the event loop returns.
  return QApplication::exec();
}
