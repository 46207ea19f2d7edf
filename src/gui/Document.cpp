/*
 * Implements the document: all change, undo and file commands run here, and the document is
 * modified whenever any of three things says so: the `unsaved_` flag, the project's own Modified
 * flag, or an undo stack that has moved off its saved mark. Change() and OperationChange() both go
 * through Record(). Record() opens an undo step, or amends the last one, runs the action and
 * commits it, rolling back on an exception. Only the outermost call emits changed() and refreshes
 * the modified state. New, Open and SaveAs first pass the busy check (Free) and the
 * unsaved-changes question. Replaced() then clears the undo history.
 */
#include "Document.h"

#include "Prompts.h"
#include "QtText.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"
#include "text/Str.h"

namespace mv {

namespace {
// Caption of the "save previous changes" question in AskSaveChanges.
const char kCaption[] = "Система программирования ПЛК Morvantis";
}

Document::Document(ProgramFolder home, QWidget* dialogParent)
    : home_(std::move(home)), dialogParent_(dialogParent), projectsDir_(ProjectsFolder(home_, "")) {
  // The undo stack gets the schema environment from the start; SetSchemaEnv keeps both copies
  // equal afterwards.
  undo_.SetSchemaEnv(schemaEnv_);
}

Document::~Document() { undo_.Clear(); }

// For example, after a failed save `project_.Modified` is false, but `unsaved_` still makes this
// true.
bool Document::Modified() const { return unsaved_ || project_.Modified || !undo_.AtSavedState(); }

QString Document::FileName() const { return Q(project_.FileName); }

void Document::SetBusy(const QString& why) { busyWhy_ = why; }

bool Document::Free() {
  // `inOperation_` lets the busy operation's own steps through; any other caller gets the reason
  // shown once per call and a refusal.
  if (!Busy() || inOperation_) return true;
  CurrentPrompts().info(dialogParent_, busyWhy_);
  return false;
}

bool Document::OperationChange(const QString& name, const std::function<void()>& action, bool joinLast) {
  const bool was = inOperation_;
  inOperation_ = true;
  // The guard puts the flag back to its earlier value even when the action throws, so a nested
  // OperationChange does not clear the outer one's flag.
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{inOperation_, was};
  // joinLast only amends when there is a step to amend; with an empty undo stack the first step of
  // the operation starts a new one.
  return Record(name, action, joinLast && undo_.CanUndo());
}

bool Document::Change(const QString& name, const std::function<void()>& action) { return Record(name, action, false); }

bool Document::Record(const QString& name, const std::function<void()>& action, bool amend) {
  // A nested call runs inside an open step that already passed the busy check, so it is not asked
  // again.
  if (!undo_.InStep() && !Free()) return false;
  // Changes made outside any step (none should be) keep the project modified.
  const bool outside = project_.Modified;
  bool recorded = false;
  // Only the outermost call may amend, emit signals and update the modified state; nested calls
  // join the step that is open.
  const bool outer = !undo_.InStep();
  if (amend && outer)
    undo_.BeginAmend(project_);
  else
    undo_.Begin(project_, S(name));
  try {
    action();
  } catch (...) {
    // Rolled back before rethrowing, so the project is left as it was before the step and the
    // caller still sees the exception.
    undo_.Rollback();
    throw;
  }
  recorded = undo_.Commit();
  // A change made with nothing open (a block added after the parameters)
  // starts a project: it can be saved from now on.
  if (recorded) exists_ = true;
  project_.Modified = outside;
  if (outer) {
    // changed() only follows a recorded step, but the undo state is refreshed for every outer
    // call.
    if (recorded) emit changed();
    AfterStackMove();
  }
  return recorded;
}

void Document::SetSchemaEnv(const SchemaEnv& env) {
  schemaEnv_ = env;
  undo_.SetSchemaEnv(env);
}

void Document::RenameLastStep(const QString& name) {
  undo_.RenameLast(S(name));
  emit undoChanged();
}

bool Document::UndoStep() {
  if (!Free()) return false;
  if (!undo_.Undo(project_)) return false;
  emit changed();
  AfterStackMove();
  return true;
}

bool Document::RedoStep() {
  if (!Free()) return false;
  if (!undo_.Redo(project_)) return false;
  emit changed();
  AfterStackMove();
  return true;
}

void Document::AfterStackMove() {
  emit undoChanged();
  // lastModified_ holds the last value sent, so modifiedChanged fires only on a transition (false
  // to true or back).
  bool m = Modified();
  if (m != lastModified_) {
    lastModified_ = m;
    emit modifiedChanged(m);
  }
}

void Document::MarkUnsaved() {
  unsaved_ = true;
  AfterStackMove();
}

void Document::MarkSaved() {
  undo_.MarkSaved();
  unsaved_ = false;
  project_.Modified = false;
  AfterStackMove();
}

void Document::Replaced() {
  // The old project's history is dropped, so Modified() now depends only on `unsaved_`.
  undo_.Clear();
  project_.Modified = false;
  emit projectReplaced();
  emit fileNameChanged();
  AfterStackMove();
}

bool Document::AskSaveChanges() {
  if (!Free()) return false;
  if (!Modified()) return true;
  Answer a = CurrentPrompts().ask(dialogParent_, QString::fromUtf8(kCaption),
                                  QStringLiteral("Сохранить предыдущие изменения?"), Buttons::YesNoCancel);
  // Yes continues only if the save succeeded (a cancelled SaveAs stops the caller too); No
  // continues and drops the changes; Cancel stops.
  if (a == Answer::Yes) return Save();
  return a == Answer::No;
}

bool Document::New(const std::function<bool(ProjectSettings&)>& params) {
  if (!Free()) return false;
  if (!AskSaveChanges()) return false;
  // A new project keeps every setting but the name.
  ProjectSettings settings = project_.Settings;
  settings.ProjectName.clear();
  // A refusal returns before Clear, so the open project and its settings stay untouched.
  if (params && !params(settings)) return false;
  project_.Clear();
  project_.Settings = settings;
  project_.FileName.clear();
  exists_ = true;
  unsaved_ = false;
  Replaced();
  // Without params the new project starts unmodified; with them it counts as unsaved until saved.
  if (params) MarkUnsaved();
  return true;
}

bool Document::Open(const std::string& path) {
  if (!Free() || !AskSaveChanges()) return false;
  if (!FileExists(path)) return false;
  emit message(QStringLiteral("Загрузка логических блоков..."));
  // Cleared first, so a partly read file lands in an empty project.
  project_.Clear();
  FileResult r = OpenProject(project_, path, schemaEnv_);
  exists_ = true;
  unsaved_ = false;
  if (!r.ok) {
    CurrentPrompts().error(dialogParent_, Q(r.message));
    // What was read stays loaded, but it is not written over the damaged
    // file: saving asks for a new name.
    project_.FileName.clear();
    unsaved_ = true;
  }
  Replaced();
  emit message(QString());
  // Only files read without error enter the recent list.
  if (r.ok) recent_.Opened(path);
  return r.ok;
}

bool Document::Save() {
  // Nothing open: there is no project to write (the commands are disabled).
  if (!exists_ || !Free()) return false;
  // A project with no file name (new, or read from a damaged file) needs a name first.
  if (project_.FileName.empty()) return SaveAs();
  return SaveTo(project_.FileName);
}

bool Document::SaveAs() {
  if (!exists_ || !Free()) return false;
  auto answer = CurrentPrompts().input(dialogParent_, QStringLiteral("Сохранить проект как"),
                                       QStringLiteral("Введите новое имя файлов проекта"),
                                       Q(StemName(project_.FileName)));
  if (!answer) return false;
  std::string name = S(*answer);
  // A typed extension is stripped so it is not doubled, case-insensitively: "plant.ZIV" becomes
  // "plant", saved as "plant.ziv" in the projects folder.
  if (EqualNoCase(ExtOf(name), ".ziv")) name = name.substr(0, name.size() - 4);
  // A name that is blank once the extension is stripped cancels the save.
  if (IsBlank(name)) return false;
  MakeDirs(projectsDir_);
  return SaveTo(PathJoin(projectsDir_, name + ".ziv"));
}

bool Document::SaveTo(const std::string& path) {
  if (!Free()) return false;
  const bool another = path != project_.FileName;
  // The save renumbers the processing order: that belongs to the last step,
  // so undoing it puts the old numbers back.
  undo_.BeginAmend(project_);
  FileResult r = SaveProject(project_, path);
  undo_.Commit();
  if (!r.ok) {
    CurrentPrompts().error(dialogParent_, Q(r.message));
    project_.Modified = false;  // the undo stack still tells it is not saved
    unsaved_ = true;
    AfterStackMove();
    return false;
  }
  // Saving under another name clears the history, including the renumbering step amended above, so
  // no undo reaches back past this save.
  if (another) undo_.Clear();
  undo_.MarkSaved();
  unsaved_ = false;
  if (another) emit fileNameChanged();
  emit changed();
  AfterStackMove();
  return true;
}

}  // namespace mv
