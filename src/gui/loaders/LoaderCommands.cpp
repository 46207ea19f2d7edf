#include "LoaderCommands.h"

#include <QWidget>

#include "ActionTable.h"
#include "Document.h"
#include "LoaderWindows.h"
#include "platform/Fs.h"

namespace mv {

void BindLoaderCommands(Document& doc, ActionTable& actions, QWidget* window) {
  // Loading is not a step of its own; what it changes in the project (saved
  // values taken from the controller, corrected update kinds of tags) is one.
  actions.Bind("actLoaderI7188", [&doc, window] {
    doc.Change(QStringLiteral("сохраняемые значения из ПЛК"),
               [&] { OpenI7188Loader(window, doc.Home(), doc.Project()); });
  });
  actions.Bind("actLoaderVx30", [&doc, window] {
    const std::string file = doc.Project().FileName;
    const int64_t before = FileTimeMs(file);
    doc.Change(QStringLiteral("типы обновления тегов для VX-30"),
               [&] { OpenVx30Loader(window, doc.Home(), doc.Project()); });
    // The build saves the project it translates.
    if (!file.empty() && FileTimeMs(file) != before) doc.MarkSaved();
  });
}

}  // namespace mv
