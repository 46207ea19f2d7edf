/*
 * Builds the program's main window from its panels and command objects, wires their signals and
 * callbacks together, and reacts to changes in the open project. All parts share one Document, one
 * ActionTable and the settings, so the constructor creates them in dependency order, and the
 * destructor removes them before the document. Document signals drive the rebuild of the group and
 * block trees and the refresh of the selected block's views. Block selections are recorded in a
 * navigation history, which the back and forward commands replay with recording switched off.
 * Settings are read on start and written on close.
 */
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ActionTable.h"
#include "BlockCommands.h"
#include "BlockDetails.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "Document.h"
#include "GroupDialogs.h"
#include "GroupPanel.h"
#include "HeaderStrip.h"
#include "LoaderCommands.h"
#include "LiveValues.h"
#include "ProjectCommands.h"
#include "ProjectDialogs.h"
#include "ProjectParamsForm.h"
#include "Prompts.h"
#include "QtText.h"
#include "SmallDialogs.h"
#include "schema/SchemaPanel.h"
#include "vcs/CompareDock.h"
#include "online/DebugCommands.h"
#include "online/DataClient.h"
#include "online/DebugSession.h"
#include "online/EmulatorCommands.h"
#include "exchange/ExchangeCommands.h"
#include "model/Groups.h"
#include "platform/Fs.h"
#include "text/Mask.h"
#include "text/Str.h"

namespace mv {

namespace {
const char kCaption[] = "Система программирования ПЛК Morvantis";
}

MainWindow::MainWindow(const ProgramFolder& home, QWidget* parent)
    : QMainWindow(parent), settings_(home), doc_(std::make_unique<Document>(home, this)) {
  // The later parts keep references to *doc_, *actions_, settings_ and help_, so these must exist
  // before any of them is created.
  setObjectName("MainWindow");
  actions_ = new ActionTable(this);
  live_ = new LiveValues(this);
  groups_ = new GroupPanel(*doc_, *actions_, this);
  blocks_ = new BlockPanel(*doc_, *actions_, this);
  header_ = new HeaderStrip(this);
  lists_ = new ComponentLists(*doc_, *actions_, settings_, help_, this);
  details_ = new BlockDetails(*doc_, *actions_, lists_, this);
  blockCmds_ = new BlockCommands(*doc_, *actions_, *blocks_, this);
  projectCmds_ = new ProjectCommands(*doc_, *actions_, settings_, *blocks_, this);
  referent_ = new TReferentForm(doc_->Project(), this);
  addDockWidget(Qt::RightDockWidgetArea, referent_);
  referent_->hide();
  BuildLayout();
  BindCommands();
  actions_->BuildMenus(menuBar(), addToolBar(QStringLiteral("Инструменты")));
  // Debugging is created after the menus are built and before ConnectParts, which connects its
  // status signal and the status signal of the emulator created next.
  debug_ = new DebugCommands(*doc_, *actions_, *lists_, *blocks_, *live_, this);
  emulator_ = new EmulatorCommands(*doc_, *actions_, *debug_, this);
  // The REFA editor's "Получить теги": the names the data client of TCP debugging holds.
  lists_->runningTagNames = [this]() -> std::optional<std::vector<std::string>> {
    // Gives no list when TCP debugging is off or the session has no data client, otherwise the tag
    // names in the data client's index order.
    TDataClient* dc = debug_->TcpOn() ? debug_->Session().DataClient() : nullptr;
    if (!dc) return std::nullopt;
    std::vector<std::string> names;
    for (int i = 0; i < dc->TagCount(); ++i) names.push_back(dc->TagNameAt(i));
    return names;
  };
  // Must run after debug_ and emulator_ exist, because it connects their status signals to the
  // message label.
  ConnectParts();
  schema_ = new SchemaPanel(*doc_, *actions_, this);
  schema_->Attach(*this);
  new ExchangeCommands(*this);
  compare_ = new CompareDock(*this, *doc_, *actions_);
  addDockWidget(Qt::RightDockWidgetArea, compare_);
  compare_->hide();
  // Comes after BuildLayout, because it sizes mainSplit_ and leftSplit_.
  ReadSettings();
  // The context help is loaded after lists_ was given a reference to help_; a failed load only
  // reports an error and the window still opens.
  if (!help_.Load(home.Find("cfg/SpecHlp.dat")))
    CurrentPrompts().error(this, QStringLiteral("Ошибка открытия файла контекстной помощи cfg\\SpecHlp.dat!"));
  // Fills the trees, title and command states for the project the document holds at start.
  OnProjectReplaced();
  UpdateRecentMenu();
}

// The parts go before the document and the settings they use.
MainWindow::~MainWindow() {
  // The emulator goes before the debug commands, because it was built on a reference to them.
  delete emulator_;
  delete debug_;
  delete projectCmds_;
  delete blockCmds_;
  delete referent_;
  // The central widget holds the splitters, and with them the panels added to them, which also
  // refer to the document.
  delete centralWidget();
}

void MainWindow::BuildLayout() {
  leftSplit_ = new QSplitter(Qt::Vertical, this);
  leftSplit_->addWidget(groups_);
  leftSplit_->addWidget(blocks_);
  auto* right = new QWidget(this);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(2);
  rl->addWidget(header_);
  // The details area takes all the spare height; the header keeps its own.
  rl->addWidget(details_, 1);
  mainSplit_ = new QSplitter(Qt::Horizontal, this);
  mainSplit_->addWidget(leftSplit_);
  mainSplit_->addWidget(right);
  // The left column can be widened to read long block names.
  mainSplit_->setChildrenCollapsible(false);
  mainSplit_->setHandleWidth(5);
  setCentralWidget(mainSplit_);
  fileLabel_ = new QLabel(this);
  fileLabel_->setMinimumWidth(80);
  msgLabel_ = new QLabel(this);
  timeLabel_ = new QLabel(this);
  timeLabel_->setMinimumWidth(50);
  statusBar()->addWidget(fileLabel_);
  // Only the message label stretches; the file label keeps at least 80 pixels and the time label
  // stays at the right.
  statusBar()->addWidget(msgLabel_, 1);
  statusBar()->addPermanentWidget(timeLabel_);
}

void MainWindow::BindCommands() {
  ActionTable& a = *actions_;
  a.Bind("actNew", [this] { NewProject(); });
  a.Bind("actOpen", [this] { OpenProjectFromList(); });
  a.Bind("actSave", [this] { doc_->Save(); });
  a.Bind("actSaveAs", [this] { doc_->SaveAs(); });
  a.Bind("actExit", [this] { close(); });
  a.Bind("actUndo", [this] { doc_->UndoStep(); });
  a.Bind("actRedo", [this] { doc_->RedoStep(); });
  a.BindToggle("actDescription", [this](bool) { ToggleDescription(); });
  a.BindToggle("actDecimal", [this](bool on) { lists_->SetDecimal(on); });
  a.BindToggle("actOutputRefs", [this](bool on) {
    referent_->setVisible(on);
    // Showing the dock fills it at once for the selected block and its selected output; hiding it
    // only hides it.
    if (on) referent_->Show(blocks_->SelectedBlock(), lists_->SelectedComp(lists_->Outputs()));
  });
  a.Bind("actBack", [this] { GoBack(); });
  a.Bind("actForward", [this] { GoForward(); });
  a.Bind("actGoRef", [this] { GoToReference(); });
  a.Bind("actAbout", [this] {
    QMessageBox::about(this, QStringLiteral("О программе"),
                       QStringLiteral("Morvantis — система программирования ПЛК I-7188 и VX-30."));
  });
  // The loader commands are bound from outside this class into the same action table.
  BindLoaderCommands(*doc_, a, this);
  // The project commands read and set the decimal mode through these callbacks; setting it updates
  // both the menu check and the lists, so the two stay in step.
  projectCmds_->decimal = [this] { return lists_->Decimal(); };
  projectCmds_->setDecimal = [this](bool on) {
    actions_->Get("actDecimal")->setChecked(on);
    lists_->SetDecimal(on);
  };
}

void MainWindow::ConnectParts() {
  // The lists and block commands ask for the selected group when they need it, so they never hold
  // a stale id.
  lists_->selectedGroup = [this] { return groups_->SelectedGroupId(); };
  lists_->SetLive(live_);
  connect(debug_, &DebugCommands::status, msgLabel_, &QLabel::setText);
  connect(emulator_, &EmulatorCommands::status, msgLabel_, &QLabel::setText);
  lists_->typeGroup = [this] { return blocks_->TypeGroupOfSelected(); };
  blockCmds_->selectedGroup = [this] { return groups_->SelectedGroupId(); };
  // A reference in the output-references dock leads to the block that reads it: that block is
  // selected, even from another group, with the referring input selected and focused.
  referent_->goTo = [this](uint16_t addr, size_t comp) {
    SelectBlockAnywhere(addr);
    lists_->SelectComp(lists_->Inputs(), comp);
    lists_->Inputs()->setFocus();
  };
  // Closing the dock by its own button unchecks the menu toggle, so the next toggle shows it
  // again.
  connect(referent_, &QDockWidget::visibilityChanged, this,
          [this](bool visible) { if (!visible) actions_->Get("actOutputRefs")->setChecked(false); });

  // A new group keeps the complement state the block panel already has.
  connect(groups_, &GroupPanel::groupSelected, this, [this](int32_t id) { blocks_->ShowGroup(id, blocks_->Complement()); });
  connect(groups_, &GroupPanel::projectParamsRequested, projectCmds_, &ProjectCommands::EditParams);
  connect(groups_, &GroupPanel::status, this, &MainWindow::ShowStatus);
  connect(blocks_, &BlockPanel::blockSelected, this, &MainWindow::OnBlockSelected);
  connect(blocks_, &BlockPanel::typeSelected, this, [this](const QString& type, int count) {
    // A type node is not a block: -1 clears the lists, header and details and leaves the history
    // alone.
    OnBlockSelected(-1, false);
    if (details_->DescriptionShown()) details_->ShowDescription("Dev" + S(type));
    ShowStatus(QStringLiteral("Логических блоков - %1").arg(count));
  });
  connect(blocks_, &BlockPanel::rootSelected, this, [this] {
    OnBlockSelected(-1, false);
    if (details_->DescriptionShown()) details_->ShowDescription("index");
  });
  connect(blocks_, &BlockPanel::timing, timeLabel_, &QLabel::setText);
  connect(header_, &HeaderStrip::threadClicked, blockCmds_, &BlockCommands::ComThread);
  connect(header_, &HeaderStrip::groupsClicked, this, [this] {
    const TBaseDevice* d = blocks_->SelectedBlock();
    if (!d) return;
    // The address is taken before the group changes, because the new group rebuilds the block tree
    // that d came from.
    const uint16_t addr = d->Addr;
    TContainingGroupsForm f(doc_->Project(), GroupsContaining(doc_->Project(), *d), groups_->SelectedGroupId(), this);
    // Cancel or no chosen group leaves the selection as it is.
    if (f.exec() != QDialog::Accepted || !f.Chosen()) return;
    groups_->SelectGroup(f.Chosen());
    blocks_->SelectBlock(addr);
  });
  connect(lists_, &ComponentLists::help, msgLabel_, &QLabel::setText);
  connect(lists_, &ComponentLists::goRefAvailable, actions_->Get("actGoRef"), &QAction::setEnabled);
  connect(lists_, &ComponentLists::outputSelected, this, [this](int comp) {
    if (referent_->isVisible()) referent_->Show(blocks_->SelectedBlock(), comp);
  });
  connect(blockCmds_, &BlockCommands::paramsNeeded, projectCmds_, &ProjectCommands::EditParams);
  connect(blockCmds_, &BlockCommands::showBlockRequested, this, &MainWindow::ShowBlock);
  connect(blockCmds_, &BlockCommands::status, this, &MainWindow::ShowStatus);
  connect(projectCmds_, &ProjectCommands::showComponent, this, [this](uint16_t addr, int comp, bool output) {
    SelectBlockAnywhere(addr);
    // A negative component selects the block only; otherwise output picks the list to select in.
    if (comp >= 0) lists_->SelectComp(output ? lists_->Outputs() : lists_->Inputs(), static_cast<size_t>(comp));
  });
  connect(projectCmds_, &ProjectCommands::editInitValue, this, [this](uint16_t addr, int comp) {
    // The root group is selected first so the block can be found whatever group it is in; if it
    // still is not found, nothing is edited.
    if (groups_->SelectedGroupId() != 0) groups_->SelectGroup(0);
    if (!blocks_->SelectBlock(addr)) return;
    lists_->SelectComp(lists_->Outputs(), static_cast<size_t>(comp));
    lists_->EditInitValue();
  });
  // From here on, every document change, replacement, save state and undo step updates the window.
  connect(doc_.get(), &Document::changed, this, &MainWindow::OnDocumentChanged);
  connect(doc_.get(), &Document::projectReplaced, this, &MainWindow::OnProjectReplaced);
  connect(doc_.get(), &Document::modifiedChanged, this, &MainWindow::UpdateTitle);
  connect(doc_.get(), &Document::fileNameChanged, this, &MainWindow::UpdateTitle);
  connect(doc_.get(), &Document::undoChanged, this, &MainWindow::UpdateUndoActions);
  connect(doc_.get(), &Document::message, this, &MainWindow::ShowStatus);
}

// --- Settings ---------------------------------------------------------------

void MainWindow::ReadSettings() {
  // The first start opens the window at a good share of the screen.
  QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1280, 800);
  // Default bounds: a tenth of the width in, a twelfth of the height down, four fifths wide and
  // five sixths high; on a 1920x1080 screen at 0,0 that is x 192, y 90, 1536 by 900.
  QRect def(screen.x() + screen.width() / 10, screen.y() + screen.height() / 12, screen.width() * 4 / 5,
            screen.height() * 5 / 6);
  settings_.RestoreBounds(this, "MainWin", def);
  // A stored value below 20 or above 5000 falls back to the default: a stored 0 gives a tree width
  // of 260.
  auto sane = [](int v, int def) { return (v < 20 || v > 5000) ? def : v; };
  // With no stored width, a quarter of the restored window is used, but at least 260: a 1536-pixel
  // window gives 384.
  int tree = sane(settings_.Int("MainWin", "TreeWidth", std::max(260, width() / 4)), 260);
  int filter = sane(settings_.Int("MainWin", "FilterHeight", 193), 193);
  treeWidth_ = new SplitterSize(mainSplit_, tree);
  filterHeight_ = new SplitterSize(leftSplit_, filter);
  lists_->ReadSettings();
  // Only a stored 1 turns decimal on; a missing key or any other value leaves it off.
  bool decimal = settings_.Int("Debug", "Dec", 0) == 1;
  actions_->Get("actDecimal")->setChecked(decimal);
  lists_->SetDecimal(decimal);
  int fontSize = settings_.Int("Font", "Size", 0);
  // A font is applied only for sizes 4 to 48, so the default 0 keeps the widgets' own font.
  if (fontSize >= 4 && fontSize <= 48) {
    QFont f(Q(settings_.Str("Font", "Name", "DejaVu Sans")), fontSize);
    const QList<QWidget*> views{groups_, blocks_, lists_, details_->Script()};
    for (QWidget* w : views) w->setFont(f);
  }
  doc_->Recent().Load(settings_.Home().Config());
  // Files of the recent list that no longer exist are dropped before the menu is built.
  doc_->Recent().DropMissing();
}

void MainWindow::WriteSettings() {
  settings_.StoreBounds(this, "MainWin");
  settings_.SetInt("MainWin", "TreeWidth", treeWidth_->Value());
  settings_.SetInt("MainWin", "FilterHeight", filterHeight_->Value());
  lists_->WriteSettings();
  settings_.SetInt("Debug", "Dec", lists_->Decimal() ? 1 : 0);
  // The serial port keys are written only when missing, so values already in the settings are
  // kept.
  if (!settings_.Has("ComPort", "COM")) settings_.SetInt("ComPort", "COM", 1);
  if (!settings_.Has("ComPort", "Baud")) settings_.SetInt("ComPort", "Baud", 11);
  // The recent list is saved into the program folder's config file, the same one ReadSettings
  // loaded it from.
  settings_.Home().UpdateConfig([&](IniFile& ini) { doc_->Recent().Save(ini); });
  settings_.Save();
}

void MainWindow::ApplyArguments(const QStringList& args) {
  for (const QString& raw : args) {
    QString a = raw.trimmed();
    // Arguments without "=" are not keys; only a path ending in .ziv, in any case, is kept as the
    // file to open, and a later one replaces an earlier one.
    int eq = a.indexOf('=');
    // A project file named by itself (the file manager opens one so).
    if (eq < 0 && a.endsWith(".ziv", Qt::CaseInsensitive)) startFile_ = a.toStdString();
    if (eq < 0) continue;
    // Keys are compared in upper case, so "prj=pump" works; unknown keys are ignored.
    QString key = a.left(eq).trimmed().toUpper();
    QString value = a.mid(eq + 1);
    if (key == "DIR") doc_->ProjectsDir() = ProjectsFolder(settings_.Home(), S(value));
    // The project name is kept in upper case: "PRJ=Pump" gives "PUMP".
    if (key == "PRJ") startProject_ = S(value.toUpper());
  }
}

void MainWindow::OpenStartProject() {
  // A project file from the command line wins over a PRJ name.
  if (!startFile_.empty()) {
    OpenProjectFile(startFile_);
  } else if (!startProject_.empty()) {
    std::string path = ResolveProjectName(doc_->ProjectsDir(), startProject_);
    // A name that resolves to no path opens nothing and shows no message here.
    if (!path.empty()) OpenProjectFile(path);
  }
  // The recent list is cleaned and its menu rebuilt even when no project was opened.
  doc_->Recent().DropMissing();
  UpdateRecentMenu();
}

// --- Files ------------------------------------------------------------------

bool MainWindow::NewProject() {
  // The new project's parameters are asked before the open project is
  // closed: "Отмена" there leaves it as it is.
  return doc_->New([this](ProjectSettings& settings) {
    // The form edits a draft project holding the proposed settings; they are copied back only when
    // accepted.
    TProject draft;
    draft.Settings = settings;
    TProjectParamsForm f(draft, this);
    f.Load();
    if (f.exec() != QDialog::Accepted) return false;
    settings = draft.Settings;
    return true;
  });
}

bool MainWindow::OpenProjectFile(const std::string& path) {
  if (!doc_->Open(path)) return false;
  // A successful open changes the recent list, so its menu is rebuilt.
  UpdateRecentMenu();
  return true;
}

bool MainWindow::OpenProjectFromList() {
  // Declining to save or discard keeps the open project and shows no list.
  if (!doc_->AskSaveChanges()) return false;
  TProjectListForm f(doc_->ProjectsDir(), settings_, this);
  f.Fill();
  if (f.exec() != QDialog::Accepted) return false;
  return OpenProjectFile(f.Chosen());
}

void MainWindow::UpdateRecentMenu() {
  QMenu* menu = actions_->Menu(QStringLiteral("Предыдущие проекты"));
  // Without that menu in the action table there is nothing to update.
  if (!menu) return;
  menu->clear();
  const auto& files = doc_->Recent().files;
  for (size_t i = 0; i < files.size(); ++i) {
    // The path is copied into the lambda, because the recent list may change before the action is
    // triggered.
    std::string f = files[i];
    QAction* a = menu->addAction(QString::number(i) + ". " + QString::fromStdString(f));
    connect(a, &QAction::triggered, this, [this, f] { OpenProjectFile(f); });
  }
  // An empty list leaves the menu disabled.
  menu->setEnabled(!files.empty());
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // The script being edited is committed first, so the save question covers it.
  details_->CommitScript();
  if (!doc_->AskSaveChanges()) {
    // Cancel keeps the window open and nothing is shut down or written.
    e->ignore();
    return;
  }
  // The emulator stops first, the settings are written, then debugging stops.
  emulator_->Shutdown();
  WriteSettings();
  debug_->Shutdown();
  e->accept();
}

// --- The document shown -------------------------------------------------------

void MainWindow::UpdateTitle() {
  // With no project there is nothing to save or print.
  for (const char* a : {"actSave", "actSaveAs", "actPrint"}) actions_->Get(a)->setEnabled(doc_->Exists());
  const std::string& file = doc_->Project().FileName;
  QString title = QString::fromUtf8(kCaption);
  // Without a file or project the caption stands alone; a project without a file shows "(без
  // имени)", and unsaved changes add "*".
  if (!file.empty() || doc_->Exists())
    title += " - " + (file.empty() ? QStringLiteral("(без имени)") : Q(StemName(file))) + (doc_->Modified() ? "*" : "");
  setWindowTitle(title);
  // The label shows only the stem; its tooltip holds the full path.
  fileLabel_->setText(file.empty() ? QString() : Q(StemName(file)));
  fileLabel_->setToolTip(Q(file));
}

void MainWindow::UpdateUndoActions() {
  UndoStack& u = doc_->Undo();
  QAction* undo = actions_->Get("actUndo");
  QAction* redo = actions_->Get("actRedo");
  undo->setEnabled(u.CanUndo());
  redo->setEnabled(u.CanRedo());
  // The undo and redo texts carry the name of the step they would undo or redo, and the tooltips
  // repeat them.
  undo->setText(u.CanUndo() ? QStringLiteral("Отменить: ") + Q(u.UndoName()) : QStringLiteral("Отменить"));
  redo->setText(u.CanRedo() ? QStringLiteral("Повторить: ") + Q(u.RedoName()) : QStringLiteral("Повторить"));
  undo->setToolTip(undo->text());
  redo->setToolTip(redo->text());
  // An undo step can change the modified state, so the title follows.
  UpdateTitle();
}

void MainWindow::OnProjectReplaced() {
  // The old project's addresses mean nothing in the new one, so the history is emptied.
  history_.Clear();
  groups_->Rebuild();
  groups_->Tree()->setCurrentItem(nullptr);
  // Opening selects no group, sorts by name and checks the references quietly.
  blocks_->ShowGroup(0, false);
  actions_->Get("actComplement")->setChecked(false);
  UpdateTitle();
  UpdateUndoActions();
  UpdateNavButtons();
  // A project without a file name, such as a new one, is not checked.
  if (!doc_->Project().FileName.empty()) projectCmds_->IntegrityCheck(true);
}

void MainWindow::OnDocumentChanged() {
  const ChangeSummary& c = doc_->Undo().LastChange();
  // Views follow the change: the trees only when what they show changed.
  // A schema's layout alone leaves both trees as they are.
  const bool wide = c.projectWide && !c.layoutOnly;
  // For example, a schema layout change marked project-wide has layoutOnly set and rebuilds
  // neither tree; a block added or renamed rebuilds the block tree.
  if (wide) groups_->Rebuild();
  if (wide || c.blockSet || c.blockLabels)
    blocks_->Rebuild();
  else
    OnBlockSelected(blocks_->SelectedBlock() ? blocks_->SelectedBlock()->Addr : -1, true);
  referent_->Invalidate();
  if (referent_->isVisible()) referent_->Show(blocks_->SelectedBlock(), lists_->SelectedComp(lists_->Outputs()));
  // The root item of the group tree shows the project name, which a change may have edited.
  if (QTreeWidgetItem* root = groups_->Tree()->topLevelItem(0); root && doc_->Exists())
    root->setText(0, Q(doc_->Project().Settings.ProjectName));
  UpdateTitle();
}

void MainWindow::OnBlockSelected(int addr, bool again) {
  // An address of -1, or one with no block, clears the lists, the header and the details.
  const TBaseDevice* d = addr >= 0 ? doc_->Project().Dev(addr) : nullptr;
  // The lists are only refreshed when the same block is shown again; any other case shows the
  // block anew.
  if (again && d && lists_->Block() == addr)
    lists_->Refresh();
  else
    lists_->ShowBlock(d ? addr : -1);
  header_->Show(doc_->Project(), d);
  details_->SetBlock(d ? addr : -1);
  if (d && !again) {
    // Only a fresh selection is recorded, and not one made by Navigate, which replays an entry
    // already in the history.
    if (!navigating_) history_.Record(d->Addr, groups_->SelectedGroupId());
    details_->SetDescriptionShown(false);
  }
  if (!d) msgLabel_->clear();
  UpdateNavButtons();
}

void MainWindow::ShowStatus(const QString& text) {
  msgLabel_->setText(text);
  // The label repaints during long work; user input is held back so no command can start
  // meanwhile.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::ToggleDescription() {
  if (details_->DescriptionShown()) {
    // With the description showing, the page follows the selection: the block's type, else the
    // selected type node, else the index page.
    if (const TBaseDevice* d = blocks_->SelectedBlock())
      details_->ShowDescription("Dev" + d->DevType);
    else if (!blocks_->SelectedTypeNode().empty())
      details_->ShowDescription("Dev" + blocks_->SelectedTypeNode());
    else
      details_->ShowDescription("index");
  }
  details_->UpdatePage();
}

// --- Navigation ---------------------------------------------------------------

void MainWindow::UpdateNavButtons() {
  actions_->Get("actBack")->setEnabled(history_.CanBack());
  actions_->Get("actForward")->setEnabled(history_.CanForward());
}

void MainWindow::GoBack() { Navigate(history_.Back()); }
void MainWindow::GoForward() { Navigate(history_.Forward()); }

void MainWindow::Navigate(const NavigationHistory::Entry* e) {
  if (!e) return;
  // Every selection made below runs OnBlockSelected, which this flag keeps from recording.
  navigating_ = true;
  // A group that no longer exists gives the root.
  if (!e->groupId || !groups_->SelectGroup(e->groupId)) groups_->SelectGroup(0);
  blocks_->ShowGroup(groups_->SelectedGroupId(), blocks_->Complement());
  blocks_->SelectBlock(e->addr);
  msgLabel_->clear();
  navigating_ = false;
  UpdateNavButtons();
}

void MainWindow::SelectBlockAnywhere(uint16_t addr) {
  // If the present group does not show the block, the root group is tried; a block not found there
  // stays unselected.
  if (!blocks_->SelectBlock(addr)) {
    groups_->SelectGroup(0);
    blocks_->SelectBlock(addr);
  }
}

bool MainWindow::ShowBlock(uint16_t addr) {
  const TBaseDevice* d = doc_->Project().Dev(addr);
  if (!d) return false;
  auto found = GroupsContaining(doc_->Project(), *d);
  // No containing group selects the root, one group selects it, and several ask; cancelling that
  // question selects nothing and returns false.
  if (found.empty()) {
    groups_->SelectGroup(0);
  } else if (found.size() == 1) {
    groups_->SelectGroup(found[0]);
  } else {
    TContainingGroupsForm g(doc_->Project(), found, groups_->SelectedGroupId(), this);
    if (g.exec() != QDialog::Accepted) return false;
    groups_->SelectGroup(g.Chosen());
  }
  SelectBlockAnywhere(addr);
  return true;
}

void MainWindow::GoToReference() {
  const TBaseDevice* d = blocks_->SelectedBlock();
  int c = lists_->SelectedComp(lists_->Inputs());
  // Needs a selected block and a selected input component.
  if (!d || c < 0) return;
  const TDevComp& comp = d->Comps[static_cast<size_t>(c)];
  const TProject& p = doc_->Project();
  const TBaseDevice* src = comp.RefersToBlock() ? p.Dev(comp.RefAddr) : nullptr;
  // Only an input referring to a block that has that output number leads anywhere.
  if (!src || src->FindOutput(comp.RefNum) < 0) return;
  // The output number and source address are copied before the selection changes.
  const uint8_t num = comp.RefNum;
  const uint16_t srcAddr = src->Addr;
  // The group tree must show the source: keep the selected group when the
  // source name matches its masks, else the last group whose masks match, else the root.
  const TFilterRec* sel = p.Groups.Find(groups_->SelectedGroupId());
  if (!sel || !MatchMaskList(src->Name, sel->Masks)) {
    int32_t found = 0;
    for (auto r = p.Groups.items.rbegin(); r != p.Groups.items.rend() && !found; ++r)
      if (!IsBlank(r->Masks) && MatchMaskList(src->Name, r->Masks)) found = r->Id;
    groups_->SelectGroup(found);
  }
  SelectBlockAnywhere(srcAddr);
  // The output the input refers to is selected by its number, not its list row.
  lists_->SelectOutputNumber(num);
}

}  // namespace mv
