// jtviewer: shows the tags of a runtime over the tag bus in an editable table.
#include <QApplication>

#include "Form1.h"
#include "platform/Fs.h"
#include "text/Cp1251.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("JTBusTcp Viewer");
  // The settings file lies beside the program: its path with ".ini".
  std::string exe = app.applicationFilePath().toStdString();
  QString ini = QString::fromStdString(mv::ChangeExt(exe, ".ini"));
  mv::viewer::TForm1 form(ini, app.arguments().mid(1));
  form.show();
  return app.exec();
}
