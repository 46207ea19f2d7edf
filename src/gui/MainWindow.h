#pragma once
// The main window, assembled from its parts: the document (the open project
// with its undo stack), the table of commands, the group tree, the block
// tree, the header strip, the lists of the selected block, the area that
// shows them (description, schema, script), and the block and project
// commands. The parts signal upward; the window connects them and keeps the
// navigation history, the settings and the status bar.
#include <QMainWindow>
#include <memory>
#include <string>

#include "Navigation.h"
#include "Settings.h"
#include "model/ContextHelp.h"

class QLabel;
class QSplitter;

namespace mv {

class ActionTable;
class BlockCommands;
class BlockDetails;
class BlockPanel;
class ComponentLists;
class CompareDock;
class DebugCommands;
class Document;
class EmulatorCommands;
class GroupPanel;
class HeaderStrip;
class LiveValues;
class ProjectCommands;
class SchemaPanel;
class TReferentForm;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(const ProgramFolder& home, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The parts.
  Document& Doc() { return *doc_; }
  ActionTable& Actions() { return *actions_; }
  GroupPanel* Groups() const { return groups_; }
  BlockPanel* Blocks() const { return blocks_; }
  HeaderStrip* Header() const { return header_; }
  ComponentLists* Lists() const { return lists_; }
  BlockDetails* Details() const { return details_; }
  BlockCommands* BlockCmds() const { return blockCmds_; }
  ProjectCommands* ProjectCmds() const { return projectCmds_; }
  TReferentForm* Referent() const { return referent_; }
  LiveValues* Live() const { return live_; }
  SchemaPanel* Schema() const { return schema_; }
  DebugCommands* Debug() const { return debug_; }
  EmulatorCommands* Emulator() const { return emulator_; }
  CompareDock* Compare() const { return compare_; }
  NavigationHistory& History() { return history_; }
  MvSettings& Settings() { return settings_; }
  QLabel* MessagePanel() const { return msgLabel_; }

  // Command line: DIR= sets the projects folder, PRJ= names the project to
  // open when the window is first shown (OpenStartProject), and so does a
  // project file given by its path.
  void ApplyArguments(const QStringList& args);
  void OpenStartProject();

  // Files: the document's sequences, then the window shows the result.
  bool NewProject();
  bool OpenProjectFile(const std::string& path);
  bool OpenProjectFromList();

  // Navigation
  void GoBack();
  void GoForward();
  void GoToReference();
  // Shows a block, choosing the group it is in (asking when several are).
  bool ShowBlock(uint16_t addr);
  // Selects a block, the root group when the present group does not show it.
  void SelectBlockAnywhere(uint16_t addr);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildLayout();
  void BindCommands();
  void ConnectParts();
  void ReadSettings();
  void WriteSettings();
  void UpdateTitle();
  void UpdateUndoActions();
  void UpdateNavButtons();
  void UpdateRecentMenu();
  void OnBlockSelected(int addr, bool again);
  void OnDocumentChanged();
  void OnProjectReplaced();
  void ShowStatus(const QString& text);
  void Navigate(const NavigationHistory::Entry* e);
  void ToggleDescription();

  MvSettings settings_;
  ContextHelp help_;
  std::unique_ptr<Document> doc_;
  ActionTable* actions_ = nullptr;
  GroupPanel* groups_ = nullptr;
  BlockPanel* blocks_ = nullptr;
  HeaderStrip* header_ = nullptr;
  ComponentLists* lists_ = nullptr;
  BlockDetails* details_ = nullptr;
  BlockCommands* blockCmds_ = nullptr;
  ProjectCommands* projectCmds_ = nullptr;
  TReferentForm* referent_ = nullptr;
  LiveValues* live_ = nullptr;
  SchemaPanel* schema_ = nullptr;
  DebugCommands* debug_ = nullptr;
  EmulatorCommands* emulator_ = nullptr;
  CompareDock* compare_ = nullptr;
  QSplitter* leftSplit_ = nullptr;
  QSplitter* mainSplit_ = nullptr;
  SplitterSize* treeWidth_ = nullptr;
  SplitterSize* filterHeight_ = nullptr;
  QLabel* fileLabel_ = nullptr;
  QLabel* msgLabel_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  NavigationHistory history_;
  bool navigating_ = false;
  std::string startProject_;
  std::string startFile_;
};

}  // namespace mv
