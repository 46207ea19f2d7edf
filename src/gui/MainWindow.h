#pragma once
// The main window: owns the open project, shows the group tree and the block
// tree, the selected block's header, inputs and outputs, and reaches every
// other function through its menus and toolbar.
#include <QMainWindow>
#include <map>
#include <memory>
#include <string>

#include "Navigation.h"
#include "Settings.h"
#include "model/ContextHelp.h"
#include "model/Order.h"
#include "model/Project.h"
#include "project/Workspace.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace mv {

class GroupTreeWidget;
class TNewDeviceForm;
class TProjectParamsForm;
class TGetRefForm;
class TSetTagForm;
class TSetValueForm;
class TOrderForm;
class TMesLogPropForm;
class TReferentForm;
class TSearchForm;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(const ProgramFolder& home, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Command line: DIR= sets the projects folder, PRJ= names the project to
  // open when the window is first shown (OpenStartProject).
  void ApplyArguments(const QStringList& args);
  void OpenStartProject();

  TProject& Project() { return project_; }
  MvSettings& Settings() { return settings_; }
  const std::string& ProjectsDir() const { return projectsDir_; }
  const RecentList& Recent() const { return recent_; }
  NavigationHistory& History() { return history_; }

  // Files
  bool NewProject();
  // The open sequence for a file (the recent list, the command line, the project list).
  bool OpenProjectFile(const std::string& path);
  bool OpenProjectFromList();
  bool SaveProject(bool saveAs);
  // The question about unsaved changes; true when the caller may go on.
  bool AskSaveChanges();

  // Trees and selection
  // Rebuilds the group tree keeping the selected group; the block tree follows.
  void RebuildGroupTree(bool rebuildBlocks = true);
  void CreateTree(bool complement);
  void SortTree(TreeSort mode);
  TreeSort SortMode() const { return sort_; }
  int32_t SelectedGroupId() const;
  bool SelectGroup(int32_t id);
  bool SelectBlock(uint16_t addr);
  const TBaseDevice* SelectedBlock() const;
  TBaseDevice* EditSelectedBlock();
  std::string SelectedTypeNode() const;
  void RefreshSelectedBlock();
  std::vector<uint16_t> ShownBlocks() const;
  void GoBack();
  void GoForward();
  void Navigate(const NavigationHistory::Entry* e);
  void GoToReference();
  // Dropping a group on a node of the group tree (0 = the root).
  bool DropGroup(int32_t groupId, int32_t targetId);

  // Commands
  void AddBlock();
  void EditProjectParams();
  bool IntegrityCheck(bool quiet);
  void GroupAdd();
  void GroupProperties();
  void GroupDelete();
  void GroupRename();
  void GroupClone();
  void BlockMarks(bool adding);
  void ShowContainingGroups();
  void SetComThread();
  void ShowExtraThreads();
  void ToggleDescription();
  void ToggleDecimal();

  // Editing dialogs and commands
  void EditReference();
  void EditTag(QTreeWidget* list);
  void EditInitValue();
  void BlockProperties();
  void DeleteSelected();
  void DeleteAllBlocks();
  void CopySelectedBlock();
  void SearchBlock();
  void CorrectNames();
  void EditOrder();
  void ShowLaterRefs();
  void ShowTagTable();
  void RunScripts();
  // A key command of a list (inverter, empty, digits, tag, save kinds); true when handled.
  bool ListCommand(QTreeWidget* list, int key);
  bool ListCommand(QTreeWidget* list, QKeyCombination key) { return ListCommand(list, key.toCombined()); }
  void CopyToTypeGroup();
  void CopyTagSettings();
  void UpdateReferent();
  // The selected component of a list, -1 when none.
  int SelectedComp(QTreeWidget* list) const;
  bool SelectComp(QTreeWidget* list, size_t comp);
  std::vector<uint16_t> TypeGroupOfSelected() const;
  TGetRefForm* RefForm() const { return refForm_.get(); }
  TSetTagForm* TagForm() const { return tagForm_.get(); }
  TSetValueForm* ValueForm() const { return valueForm_.get(); }
  TOrderForm* OrderForm() const { return orderForm_.get(); }
  TReferentForm* Referent() const { return referent_; }
  QPlainTextEdit* ScriptEditor() const { return script_; }

  // Widgets, for the window tests.
  QTreeWidget* GroupTree() const;
  QTreeWidget* BlockTree() const { return blockTree_; }
  QTreeWidget* InputsList() const { return inputs_; }
  QTreeWidget* OutputsList() const { return outputs_; }
  QLabel* MessagePanel() const { return msgLabel_; }
  QAction* Action(const QString& objectName) const;
  TNewDeviceForm* NewDeviceForm() const { return newDevice_.get(); }
  TProjectParamsForm* ParamsForm() const { return params_.get(); }
  QString HeaderText() const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildUi();
  void BuildMenus();
  QAction* Act(const QString& name, const QString& text, const QKeySequence& key = {}, bool enabled = true);
  void ReadSettings();
  void WriteSettings();
  void UpdateTitle();
  void UpdateHeader();
  void UpdateNavButtons();
  void UpdateRecentMenu();
  void OnBlockSelected();
  void OnGroupSelected();
  void OnListRow(QTreeWidget* list);
  void FillLists(bool keepSelection);
  void ShowStatus(const QString& text);
  void ShowDescription(const std::string& name);
  void UpdateCover();
  void FillBlockTree(const std::vector<uint16_t>& blocks);
  bool ListKeyKnown(QTreeWidget* list, int key) const;
  void AfterProjectLoaded();

  ProgramFolder home_;
  MvSettings settings_;
  TProject project_;
  bool projectExists_ = false;
  std::string projectsDir_;
  std::string startProject_;
  RecentList recent_;
  NavigationHistory history_;
  bool navigating_ = false;
  bool loadingScript_ = false;
  ContextHelp help_;
  TreeSort sort_ = TreeSort::ByAddress;
  bool complement_ = false;
  bool decimal_ = false;
  bool renameSubgroups_ = true;

  GroupTreeWidget* groupTree_ = nullptr;
  QTreeWidget* blockTree_ = nullptr;
  QTreeWidget* inputs_ = nullptr;
  QTreeWidget* outputs_ = nullptr;
  QSplitter* leftSplit_ = nullptr;
  QSplitter* mainSplit_ = nullptr;
  QSplitter* listSplit_ = nullptr;
  QStackedWidget* listArea_ = nullptr;
  QWidget* listsPage_ = nullptr;
  QWidget* coverPage_ = nullptr;
  QTextBrowser* description_ = nullptr;
  QPlainTextEdit* script_ = nullptr;
  QWidget* scriptPanel_ = nullptr;
  QLabel* hdrAddr_ = nullptr;
  QLabel* hdrOrder_ = nullptr;
  QLabel* hdrType_ = nullptr;
  QLabel* hdrName_ = nullptr;
  QLabel* hdrThread_ = nullptr;
  QLabel* hdrGroups_ = nullptr;
  QLabel* fileLabel_ = nullptr;
  QLabel* msgLabel_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* inputsMenu_ = nullptr;
  QMenu* outputsMenu_ = nullptr;
  std::map<QString, QAction*> actions_;
  std::unique_ptr<TNewDeviceForm> newDevice_;
  std::unique_ptr<TProjectParamsForm> params_;
  std::unique_ptr<TGetRefForm> refForm_;
  std::unique_ptr<TSetTagForm> tagForm_;
  std::unique_ptr<TSetValueForm> valueForm_;
  std::unique_ptr<TOrderForm> orderForm_;
  std::unique_ptr<TMesLogPropForm> mesProp_;
  std::unique_ptr<TSearchForm> search_;
  TReferentForm* referent_ = nullptr;
};

}  // namespace mv
