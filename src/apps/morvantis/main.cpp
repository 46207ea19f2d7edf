// Morvantis: the programming system's main window.
#include <QApplication>
#include <QTimer>

#include "AutoLoad.h"
#include "MainWindow.h"
#include "Translations.h"
#include "platform/Heap.h"
#include "platform/ProgramFolder.h"
#include "schema/SchemaExport.h"

int main(int argc, char** argv) {
  mv::UseLargePageHeap();
  // --export-schema and --print-project write their file without a window.
  if (int rc = mv::RunOffscreenForm(argc, argv); rc >= 0) return rc;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Morvantis");
  mv::InstallQtTranslations(app);
  QStringList args = QApplication::arguments();
  std::string homeArg;
  for (int i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--home") homeArg = args[i + 1].toStdString();
  mv::ProgramFolder home = mv::ProgramFolder::Resolve(homeArg);
  // The automatic load needs no main window and ends by itself.
  if (mv::IsAutoLoad(args.mid(1))) return mv::RunAutoLoad(args.mid(1), home);
  mv::MainWindow w(home);
  w.ApplyArguments(args.mid(1));
  w.show();
  // The project named on the command line opens when the window is first shown.
  QTimer::singleShot(0, &w, [&w] { w.OpenStartProject(); });
  return QApplication::exec();
}
