#include "LoaderCommands.h"

#include <memory>
#include <QWidget>

#include "ActionTable.h"
#include "Document.h"
#include "LoaderWindows.h"
#include "Vx30LoaderForm.h"
#include "platform/Fs.h"

namespace mv {

namespace {

// A loader window works with the document: while one of its operations runs,
// the person's changes to the project wait (the operation builds from it),
// and what the operation changes itself (saved values taken from the
// controller, update kinds a build corrects) is a step of the undo.
void Attach(Document& doc, LoaderWindow* w, const QString& step) {
  if (!w || w->property("mvAttached").toBool()) return;
  w->setProperty("mvAttached", true);
  // Everything one operation changes is one step: the first change makes
  // it, the later ones join it.
  auto stepMade = std::make_shared<bool>(false);
  w->projectStep = [&doc, step, stepMade](const std::function<void()>& work) {
    const std::string file = doc.Project().FileName;
    const int64_t before = FileTimeMs(file);
    if (doc.OperationChange(step, work, *stepMade)) *stepMade = true;
    // A build saves the project it translates.
    if (!file.empty() && FileTimeMs(file) != before) doc.MarkSaved();
  };
  QObject::connect(w, &LoaderWindow::OperationStarted, &doc, [&doc, stepMade] {
    *stepMade = false;
    doc.SetBusy(QStringLiteral("Идёт работа загрузчика с проектом. Изменять проект можно будет, когда она "
                               "закончится; остановить её можно кнопкой \"Прервать\" окна загрузчика."));
  });
  QObject::connect(w, &LoaderWindow::OperationEnded, &doc, [&doc] { doc.SetBusy(QString()); });
  // A window that goes while it works (the program ends) frees the document too.
  QObject::connect(w, &QObject::destroyed, &doc, [&doc] { doc.SetBusy(QString()); });
  if (auto* vx = qobject_cast<TVx30LoaderForm*>(w))
    QObject::connect(&doc, &Document::fileNameChanged, vx, &TVx30LoaderForm::ShowProjectFile);
}

}  // namespace

void BindLoaderCommands(Document& doc, ActionTable& actions, QWidget* window) {
  actions.Bind("actLoaderI7188", [&doc, window] {
    Attach(doc, OpenI7188Loader(window, doc.Home(), doc.Project()), QStringLiteral("загрузка в ПЛК"));
  });
  actions.Bind("actLoaderVx30", [&doc, window] {
    Attach(doc, OpenVx30Loader(window, doc.Home(), doc.Project()), QStringLiteral("сборка для VX-30"));
  });
  // The I-7188 windows belong to the project they were opened on.
  QObject::connect(&doc, &Document::projectReplaced, window, [window] {
    for (LoaderWindow* w : window->findChildren<LoaderWindow*>(QString(), Qt::FindDirectChildrenOnly))
      if (!qobject_cast<TVx30LoaderForm*>(w) && !w->Busy()) w->close();
  });
}

}  // namespace mv
