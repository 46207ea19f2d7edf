#pragma once
// The open document of the main window (not a widget): the project, its file
// name, the undo stack and with it the modified flag, the recent list, the
// projects folder, and new / open / save / save as with the question about
// unsaved changes.
//
// Every change a user makes goes through Change(): the action runs as one
// undo step, and the parts of the window learn of it from changed(). The
// project counts as modified exactly while it differs from what was last
// opened or saved.
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "model/Project.h"
#include "platform/ProgramFolder.h"
#include "project/UndoStack.h"
#include "project/Workspace.h"
#include "schema/SchemaBuild.h"

class QWidget;

namespace mv {

class Document : public QObject {
  Q_OBJECT
 public:
  Document(ProgramFolder home, QWidget* dialogParent);
  ~Document() override;

  const ProgramFolder& Home() const { return home_; }
  TProject& Project() { return project_; }
  const TProject& Project() const { return project_; }
  // A project was created or opened (before: "Проект не создан").
  bool Exists() const { return exists_; }
  bool Modified() const;
  QString FileName() const;

  std::string& ProjectsDir() { return projectsDir_; }
  RecentList& Recent() { return recent_; }

  // One user action as one undo step; name is what "Отменить: ..." shows.
  // Returns true when the action changed the project. Nested calls join the
  // step that is open. While the document is busy the action does not run.
  bool Change(const QString& name, const std::function<void()>& action);
  // What the schemas are built with (the global pin filters): opening a
  // project reads the schema file with it, and every step brings the schemas
  // its blocks belong to in step with them before it is recorded.
  void SetSchemaEnv(const SchemaEnv& env);

  // While an operation of another window works with the project on a thread
  // of its own (a load builds from it), the person may look at everything
  // but changes and the file commands wait: they say why, once, and do
  // nothing. why empty: free again.
  void SetBusy(const QString& why);
  bool Busy() const { return !busyWhy_.isEmpty(); }
  // True when the project may change now; otherwise says why.
  bool Free();
  // A step of that operation itself (saved values taken from the controller,
  // the corrected tags of a build): it runs while the document is busy.
  // joinLast adds it to the last step (one the same operation made before).
  bool OperationChange(const QString& name, const std::function<void()>& action, bool joinLast = false);
  UndoStack& Undo() { return undo_; }
  // Names the last step anew (its subject is known only after it ran).
  void RenameLastStep(const QString& name);
  bool UndoStep();
  bool RedoStep();

  // Files. Each returns false when it did not happen (a question was
  // cancelled, a file could not be read or written).
  // New: the question about unsaved changes, then params gets the new
  // project's settings (the open one's without its name) to edit; when it
  // refuses (the parameters dialog cancelled) the open project stays as it
  // is. The new project counts as unsaved once parameters were given.
  bool New(const std::function<bool(ProjectSettings&)>& params = {});
  bool Open(const std::string& path);
  bool Save();
  bool SaveAs();
  bool SaveTo(const std::string& path);
  // "Сохранить предыдущие изменения?" while the project is modified: Yes
  // saves, No drops the changes; true when the caller may go on.
  bool AskSaveChanges();
  // A state the user has not saved and that no undo can reach (a damaged
  // file was read): the project stays modified until it is saved.
  void MarkUnsaved();
  // The project was written to its file by an operation (a build saves it).
  void MarkSaved();

 signals:
  // Another project (new or opened): every part shows it from scratch.
  void projectReplaced();
  // The project changed (a step, an undo or a redo).
  void changed();
  void modifiedChanged(bool modified);
  void fileNameChanged();
  void undoChanged();
  void message(const QString& text);

 private:
  void AfterStackMove();
  void Replaced();
  bool Record(const QString& name, const std::function<void()>& action, bool amend);

  ProgramFolder home_;
  QWidget* dialogParent_;
  TProject project_;
  UndoStack undo_;
  RecentList recent_;
  std::string projectsDir_;
  SchemaEnv schemaEnv_;
  bool exists_ = false;
  bool unsaved_ = false;     // modified without a step to undo
  QString busyWhy_;
  bool inOperation_ = false;  // an OperationChange runs
  bool lastModified_ = false;
};

}  // namespace mv
