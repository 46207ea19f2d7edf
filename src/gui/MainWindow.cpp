#include "MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ArchiveDialogs.h"
#include "GroupDialogs.h"
#include "GroupTreeCopy.h"
#include "ProjectDialogs.h"
#include "RefDialogs.h"
#include "TagDialogs.h"
#include "NewDeviceForm.h"
#include "ProjectParamsForm.h"
#include "Prompts.h"
#include "QtText.h"
#include "SmallDialogs.h"
#include "project/Editing.h"
#include "project/Factory.h"
#include "model/ProjectTables.h"
#include "model/Groups.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"
#include "text/Mask.h"
#include "text/Str.h"

namespace mv {

namespace {

constexpr int kAddrRole = Qt::UserRole;        // block nodes: the address
constexpr int kLevelRole = Qt::UserRole + 1;   // block tree: 0 root, 1 type, 2 block
constexpr int kCompRole = Qt::UserRole + 3;    // list rows: the component index
const QColor kTagGreen(166, 255, 166);
const char kCaption[] = "Система программирования ПЛК Morvantis";

// A key with its modifiers as one number (the lists compare keys this way).
constexpr int K(QKeyCombination k) { return k.toCombined(); }

QString ModifiedQuestion() { return QStringLiteral("Сохранить предыдущие изменения?"); }

}  // namespace

// The group tree: dropping a group on a node moves it there.
class GroupTreeWidget : public QTreeWidget {
 public:
  explicit GroupTreeWidget(MainWindow* owner) : QTreeWidget(owner), owner_(owner) {}

 protected:
  void dropEvent(QDropEvent* e) override {
    QTreeWidgetItem* dragged = currentItem();
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (!dragged || !target) return;
    owner_->DropGroup(GroupIdOf(dragged), GroupIdOf(target));
  }

 private:
  MainWindow* owner_;
};

MainWindow::MainWindow(const ProgramFolder& home, QWidget* parent) : QMainWindow(parent), home_(home), settings_(home) {
  setObjectName("MainWindow");
  projectsDir_ = ProjectsFolder(home_, "");
  BuildUi();
  BuildMenus();
  ReadSettings();
  if (!help_.Load(home_.Find("cfg/SpecHlp.dat")))
    CurrentPrompts().error(this, QStringLiteral("Ошибка открытия файла контекстной помощи cfg\\SpecHlp.dat!"));
  // The dialogs the window uses most live for the whole run.
  newDevice_ = std::make_unique<TNewDeviceForm>(project_, home_, this);
  params_ = std::make_unique<TProjectParamsForm>(project_, this);
  refForm_ = std::make_unique<TGetRefForm>(project_, settings_, this);
  tagForm_ = std::make_unique<TSetTagForm>(project_, this);
  valueForm_ = std::make_unique<TSetValueForm>(this);
  orderForm_ = std::make_unique<TOrderForm>(project_, settings_, this);
  orderForm_->shownBlocks = [this] { return ShownBlocks(); };
  mesProp_ = std::make_unique<TMesLogPropForm>(project_, this);
  referent_ = new TReferentForm(project_, this);
  addDockWidget(Qt::RightDockWidgetArea, referent_);
  referent_->hide();
  referent_->goTo = [this](uint16_t addr, size_t comp) {
    if (!SelectBlock(addr)) {
      SelectGroup(0);
      SelectBlock(addr);
    }
    SelectComp(inputs_, comp);
    inputs_->setFocus();
  };
  connect(referent_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (!visible && Action("actOutputRefs")) Action("actOutputRefs")->setChecked(false);
  });
  RebuildGroupTree(false);
  CreateTree(false);
  UpdateTitle();
  UpdateHeader();
  UpdateNavButtons();
  UpdateRecentMenu();
}

MainWindow::~MainWindow() = default;

QTreeWidget* MainWindow::GroupTree() const { return groupTree_; }

QAction* MainWindow::Act(const QString& name, const QString& text, const QKeySequence& key, bool enabled) {
  auto* a = new QAction(text, this);
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  a->setEnabled(enabled);
  actions_[name] = a;
  return a;
}

QAction* MainWindow::Action(const QString& objectName) const {
  auto it = actions_.find(objectName);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::BuildUi() {
  // Left column: the group tree above the block tree.
  groupTree_ = new GroupTreeWidget(this);
  groupTree_->setObjectName("FilterTree");
  groupTree_->setHeaderHidden(true);
  groupTree_->setDragDropMode(QAbstractItemView::InternalMove);
  groupTree_->setContextMenuPolicy(Qt::ActionsContextMenu);
  blockTree_ = new QTreeWidget(this);
  blockTree_->setObjectName("Tree1");
  blockTree_->setHeaderHidden(true);
  blockTree_->setUniformRowHeights(true);
  blockTree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  blockTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  blockTree_->setContextMenuPolicy(Qt::ActionsContextMenu);
  leftSplit_ = new QSplitter(Qt::Vertical, this);
  leftSplit_->addWidget(groupTree_);
  leftSplit_->addWidget(blockTree_);

  // Right: the header strip and the list area.
  auto* header = new QWidget(this);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(4, 2, 4, 2);
  auto caption = [&](const QString& text) {
    auto* l = new QLabel(text, header);
    QFont f = l->font();
    f.setPointSize(std::max(6, f.pointSize() - 2));
    l->setFont(f);
    l->setStyleSheet("color: #555;");
    hl->addWidget(l);
  };
  auto value = [&](int minWidth) {
    auto* l = new QLabel(header);
    l->setMinimumWidth(minWidth);
    l->setFrameShape(QFrame::StyledPanel);
    hl->addWidget(l);
    return l;
  };
  caption(QStringLiteral("Адрес"));
  hdrAddr_ = value(40);
  caption(QStringLiteral("Порядок"));
  hdrOrder_ = value(40);
  hdrType_ = value(70);
  hdrType_->setAlignment(Qt::AlignCenter);
  QFont bold = hdrType_->font();
  bold.setBold(true);
  hdrType_->setFont(bold);
  hdrName_ = value(120);
  hl->setStretchFactor(hdrName_, 1);
  caption(QStringLiteral("Поток"));
  hdrThread_ = value(50);
  hdrThread_->setCursor(Qt::PointingHandCursor);
  caption(QStringLiteral("Группы"));
  hdrGroups_ = value(30);
  hdrGroups_->setCursor(Qt::PointingHandCursor);
  hdrThread_->installEventFilter(this);
  hdrGroups_->installEventFilter(this);

  inputs_ = new QTreeWidget(this);
  inputs_->setObjectName("ListInp");
  inputs_->setColumnCount(7);
  inputs_->setHeaderLabels({QStringLiteral("Название входа"), "Num", QStringLiteral("Ссылка"), QStringLiteral("Тип"),
                            QStringLiteral("Устройство"), "M", QStringLiteral("Отлд")});
  outputs_ = new QTreeWidget(this);
  outputs_->setObjectName("ListComp");
  outputs_->setColumnCount(7);
  outputs_->setHeaderLabels({QStringLiteral("Название выхода"), "Num", QStringLiteral("Тип"),
                             QStringLiteral("Значение"), QStringLiteral("Тэг"), QStringLiteral("Отлд"),
                             QStringLiteral("Текст сообщения")});
  const int inWidths[] = {150, 34, 90, 60, 200, 24, 60};
  const int outWidths[] = {150, 34, 80, 80, 110, 60, 160};
  for (int i = 0; i < 7; ++i) {
    inputs_->header()->resizeSection(i, inWidths[i]);
    outputs_->header()->resizeSection(i, outWidths[i]);
  }
  for (QTreeWidget* l : {inputs_, outputs_}) {
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setAllColumnsShowFocus(true);
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    l->header()->setSectionsClickable(true);
    connect(l, &QTreeWidget::currentItemChanged, this, [this, l] { OnListRow(l); });
    // A click on a column header copies the selected component's external tag name.
    connect(l->header(), &QHeaderView::sectionClicked, this, [this, l] {
      const TBaseDevice* d = SelectedBlock();
      QTreeWidgetItem* it = l->currentItem();
      if (!d || !it) return;
      int c = it->data(0, kCompRole).toInt();
      if (c >= 0 && c < static_cast<int>(d->Comps.size()))
        QApplication::clipboard()->setText(Q(d->Comps[static_cast<size_t>(c)].OpcTagName()));
    });
  }
  listSplit_ = new QSplitter(Qt::Vertical, this);
  listSplit_->addWidget(inputs_);
  listSplit_->addWidget(outputs_);
  listsPage_ = listSplit_;
  coverPage_ = new QWidget(this);
  description_ = new QTextBrowser(this);
  description_->setObjectName("Description");
  auto* schemaPage = new QLabel(QStringLiteral("Схема"), this);
  schemaPage->setAlignment(Qt::AlignCenter);
  listArea_ = new QStackedWidget(this);
  listArea_->addWidget(listsPage_);
  listArea_->addWidget(coverPage_);
  listArea_->addWidget(description_);
  listArea_->addWidget(schemaPage);

  scriptPanel_ = new QWidget(this);
  auto* sl = new QVBoxLayout(scriptPanel_);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->addWidget(new QLabel(QStringLiteral("Скрипт"), scriptPanel_));
  script_ = new QPlainTextEdit(scriptPanel_);
  script_->setObjectName("Script");
  connect(script_, &QPlainTextEdit::textChanged, this, [this] {
    // Whenever the editor's text differs from the block's command list, the list takes it.
    TBaseDevice* d = EditSelectedBlock();
    if (!d || loadingScript_) return;
    std::string text = S(script_->toPlainText());
    std::string crlf = ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\n", "\r\n");
    if (crlf != d->CmdList) {
      d->CmdList = crlf;
      project_.Modified = true;
    }
  });
  sl->addWidget(script_);
  scriptPanel_->hide();

  auto* listRow = new QSplitter(Qt::Horizontal, this);
  listRow->addWidget(listArea_);
  listRow->addWidget(scriptPanel_);
  listRow->setStretchFactor(0, 1);

  auto* right = new QWidget(this);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(2);
  rl->addWidget(header);
  rl->addWidget(listRow, 1);

  mainSplit_ = new QSplitter(Qt::Horizontal, this);
  mainSplit_->addWidget(leftSplit_);
  mainSplit_->addWidget(right);
  mainSplit_->setStretchFactor(1, 1);
  setCentralWidget(mainSplit_);

  fileLabel_ = new QLabel(this);
  fileLabel_->setMinimumWidth(80);
  msgLabel_ = new QLabel(this);
  timeLabel_ = new QLabel(this);
  timeLabel_->setMinimumWidth(50);
  statusBar()->addWidget(fileLabel_);
  statusBar()->addWidget(msgLabel_, 1);
  statusBar()->addPermanentWidget(timeLabel_);

  connect(blockTree_, &QTreeWidget::currentItemChanged, this, [this] { OnBlockSelected(); });
  connect(blockTree_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (SelectedBlock()) BlockProperties();
  });
  connect(inputs_, &QTreeWidget::itemDoubleClicked, this, [this] { EditReference(); });
  connect(outputs_, &QTreeWidget::itemDoubleClicked, this, [this] { EditTag(outputs_); });
  inputs_->installEventFilter(this);
  outputs_->installEventFilter(this);
  connect(groupTree_, &QTreeWidget::currentItemChanged, this, [this] { OnGroupSelected(); });

  inputsMenu_ = new QMenu(this);
  outputsMenu_ = new QMenu(this);
  connect(inputs_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
    if (SelectedBlock()) inputsMenu_->exec(inputs_->viewport()->mapToGlobal(pt));
  });
  connect(outputs_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
    if (SelectedBlock()) outputsMenu_->exec(outputs_->viewport()->mapToGlobal(pt));
  });
  UpdateCover();
}

void MainWindow::BuildMenus() {
  auto* style = QApplication::style();
  // Files
  QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
  QAction* aNew = Act("actNew", QStringLiteral("Создать проект"), QKeySequence::New);
  aNew->setIcon(style->standardIcon(QStyle::SP_FileIcon));
  QAction* aOpen = Act("actOpen", QStringLiteral("Открыть проект..."), QKeySequence::Open);
  aOpen->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
  QAction* aSave = Act("actSave", QStringLiteral("Сохранить проект"), QKeySequence::Save);
  aSave->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
  QAction* aSaveAs = Act("actSaveAs", QStringLiteral("Сохранить проект как..."));
  connect(aNew, &QAction::triggered, this, [this] { NewProject(); });
  connect(aOpen, &QAction::triggered, this, [this] { OpenProjectFromList(); });
  connect(aSave, &QAction::triggered, this, [this] { SaveProject(false); });
  connect(aSaveAs, &QAction::triggered, this, [this] { SaveProject(true); });
  file->addAction(aNew);
  file->addAction(aOpen);
  recentMenu_ = file->addMenu(QStringLiteral("Предыдущие проекты"));
  file->addAction(aSave);
  file->addAction(aSaveAs);
  file->addSeparator();
  file->addAction(Act("actPrint", QStringLiteral("Печать проекта"), QKeySequence(Qt::CTRL | Qt::Key_P), false));
  file->addSeparator();
  QAction* aExit = Act("actExit", QStringLiteral("Выход"));
  connect(aExit, &QAction::triggered, this, &QWidget::close);
  file->addAction(aExit);

  // Blocks
  QMenu* blocks = menuBar()->addMenu(QStringLiteral("Логические блоки"));
  QAction* aAdd = Act("actAddBlock", QStringLiteral("Добавить блок"), QKeySequence(Qt::Key_Insert));
  aAdd->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  blockTree_->addAction(aAdd);
  connect(aAdd, &QAction::triggered, this, [this] { AddBlock(); });
  blocks->addAction(aAdd);
  QAction* aProps = Act("actBlockProps", QStringLiteral("Свойства блока"), QKeySequence(Qt::Key_Return));
  QAction* aDelete = Act("actDeleteBlock", QStringLiteral("Удалить блок"), QKeySequence(Qt::Key_Delete));
  QAction* aDeleteAll = Act("actDeleteAll", QStringLiteral("Удалить все лог.блоки"));
  QAction* aCopy = Act("actCopyBlock", QStringLiteral("Создать копию блока"), QKeySequence(Qt::CTRL | Qt::Key_D));
  QAction* aFind = Act("actFindBlock", QStringLiteral("Поиск логического блока"), QKeySequence(Qt::CTRL | Qt::Key_F));
  for (QAction* a : {aProps, aDelete}) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(aProps, &QAction::triggered, this, [this] { BlockProperties(); });
  connect(aDelete, &QAction::triggered, this, [this] { DeleteSelected(); });
  connect(aDeleteAll, &QAction::triggered, this, [this] { DeleteAllBlocks(); });
  connect(aCopy, &QAction::triggered, this, [this] { CopySelectedBlock(); });
  connect(aFind, &QAction::triggered, this, [this] { SearchBlock(); });
  for (QAction* a : {aProps, aDelete, aCopy}) blockTree_->addAction(a);
  for (QAction* a : {aProps, aDelete, aDeleteAll, aCopy, aFind}) blocks->addAction(a);
  blocks->addSeparator();
  QAction* aFull = Act("actFullTags", QStringLiteral("Выполнить полную установку текущему лог.блоку"));
  QAction* aNoTags = Act("actRemoveTags", QStringLiteral("Удалить все теги текущего лог.блока"));
  QAction* aCorrect = Act("actCorrectNames", QStringLiteral("Коррекция имен тегов по шаблону в группе"));
  QAction* aScript = Act("actScript", QStringLiteral("Скрипт"), QKeySequence(Qt::CTRL | Qt::Key_Y));
  aScript->setCheckable(true);
  connect(aFull, &QAction::triggered, this, [this] {
    if (TBaseDevice* d = EditSelectedBlock(); d && FullTagSetup(*d)) FillLists(true);
  });
  connect(aNoTags, &QAction::triggered, this, [this] {
    if (TBaseDevice* d = EditSelectedBlock(); d && RemoveAllTags(*d)) {
      project_.Modified = true;
      RefreshSelectedBlock();
    }
  });
  connect(aCorrect, &QAction::triggered, this, [this] { CorrectNames(); });
  connect(aScript, &QAction::triggered, this, [this](bool on) {
    if (!SelectedBlock()) {
      Action("actScript")->setChecked(false);
      return;
    }
    scriptPanel_->setVisible(on);
    if (on) script_->setFocus();
  });
  for (QAction* a : {aFull, aNoTags, aCorrect, aScript}) blocks->addAction(a);
  blocks->addSeparator();
  QAction* aThread = Act("actComThread", QStringLiteral("Установить рабочий поток"), QKeySequence(Qt::CTRL | Qt::Key_T));
  connect(aThread, &QAction::triggered, this, [this] { SetComThread(); });
  blocks->addAction(aThread);
  QAction* aThreads = Act("actExtraThreads", QStringLiteral("Все блоки дополнительных потоков"), QKeySequence(Qt::ALT | Qt::Key_T));
  connect(aThreads, &QAction::triggered, this, [this] { ShowExtraThreads(); });
  blocks->addAction(aThreads);
  blocks->addSeparator();
  QAction* aAddMarks = Act("actAddMarks", QStringLiteral("Добавить признаки"), QKeySequence(Qt::SHIFT | Qt::Key_I));
  QAction* aDelMarks = Act("actRemoveMarks", QStringLiteral("Удалить признаки"), QKeySequence(Qt::SHIFT | Qt::Key_O));
  connect(aAddMarks, &QAction::triggered, this, [this] { BlockMarks(true); });
  connect(aDelMarks, &QAction::triggered, this, [this] { BlockMarks(false); });
  QAction* aComplement = Act("actComplement", QStringLiteral("Показать не входящие в группу лог.блоки"), QKeySequence(Qt::CTRL | Qt::Key_M));
  aComplement->setCheckable(true);
  connect(aComplement, &QAction::toggled, this, [this](bool on) {
    complement_ = on;
    CreateTree(complement_);
  });
  blocks->addAction(aAddMarks);
  blocks->addAction(aDelMarks);
  blocks->addAction(aComplement);
  QMenu* sortMenu = blocks->addMenu(QStringLiteral("Сортировка лог.блоков"));
  auto* sortGroup = new QActionGroup(this);
  const std::pair<QString, QString> sorts[] = {{"actSortAddr", QStringLiteral("по адресу")},
                                               {"actSortName", QStringLiteral("по названию")},
                                               {"actSortOrder", QStringLiteral("по порядку")}};
  for (int i = 0; i < 3; ++i) {
    QAction* a = Act(sorts[i].first, sorts[i].second, QKeySequence(Qt::ALT | (Qt::Key_1 + i)));
    a->setCheckable(true);
    a->setChecked(i == 0);
    sortGroup->addAction(a);
    sortMenu->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] { SortTree(static_cast<TreeSort>(i)); });
  }
  for (QAction* a : {aAddMarks, aDelMarks, aComplement, aThread}) blockTree_->addAction(a);

  // Groups
  QMenu* groups = menuBar()->addMenu(QStringLiteral("Группы"));
  QAction* gAdd = Act("actGroupAdd", QStringLiteral("Добавить группу"), QKeySequence(Qt::Key_Insert));
  QAction* gProps = Act("actGroupProps", QStringLiteral("Свойства группы"), QKeySequence(Qt::Key_Return));
  QAction* gDel = Act("actGroupDelete", QStringLiteral("Удалить группу"), QKeySequence(Qt::Key_Delete));
  QAction* gRename = Act("actGroupRename", QStringLiteral("Переименовать"), QKeySequence(Qt::CTRL | Qt::Key_R));
  QAction* gClone = Act("actGroupClone", QStringLiteral("Клонировать группу"), QKeySequence(Qt::CTRL | Qt::Key_K));
  connect(gAdd, &QAction::triggered, this, [this] { GroupAdd(); });
  connect(gProps, &QAction::triggered, this, [this] { GroupProperties(); });
  connect(gDel, &QAction::triggered, this, [this] { GroupDelete(); });
  connect(gRename, &QAction::triggered, this, [this] { GroupRename(); });
  connect(gClone, &QAction::triggered, this, [this] { GroupClone(); });
  for (QAction* a : {gAdd, gProps, gDel, gRename, gClone}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    groupTree_->addAction(a);
    groups->addAction(a);
  }
  groups->addSeparator();
  for (auto [n, t] : {std::pair{"actSchemaCreate", "Создать схему"}, {"actSchemaDelete", "Удалить схему"},
                      {"actGroupExport", "Экспорт группы в файл"}, {"actGroupImport", "Импорт группы из файла"},
                      {"actGroupCopy", "Копировать группу"}, {"actGroupPaste", "Вставить группу"}})
    groups->addAction(Act(n, QString::fromUtf8(t), {}, false));

  // Project
  QMenu* proj = menuBar()->addMenu(QStringLiteral("Проект"));
  QAction* aParams = Act("actParams", QStringLiteral("Параметры"), QKeySequence(Qt::Key_F9));
  connect(aParams, &QAction::triggered, this, [this] { EditProjectParams(); });
  proj->addAction(aParams);
  QAction* aOrder = Act("actOrder", QStringLiteral("Порядок обработки"), QKeySequence(Qt::Key_F5));
  connect(aOrder, &QAction::triggered, this, [this] { EditOrder(); });
  aOrder->setToolTip(QStringLiteral("Порядок обработки логических блоков в ПЛК"));
  proj->addAction(aOrder);
  QAction* aCheck = Act("actCheck", QStringLiteral("Проверка целостности"), QKeySequence(Qt::Key_F6));
  aCheck->setIcon(style->standardIcon(QStyle::SP_DialogApplyButton));
  connect(aCheck, &QAction::triggered, this, [this] { IntegrityCheck(false); });
  proj->addAction(aCheck);
  proj->addSeparator();
  QAction* aCheckOrder = Act("actCheckOrder", QStringLiteral("Проверка порядка"));
  connect(aCheckOrder, &QAction::triggered, this, [this] { ShowLaterRefs(); });
  proj->addAction(aCheckOrder);
  QAction* aArchives = Act("actArchives", QStringLiteral("Настройка архивов значений"));
  QAction* aMessages = Act("actMessages", QStringLiteral("Настройка сообщений"));
  QAction* aTagTable = Act("actTagTable", QStringLiteral("Сводная таблица тегов"), QKeySequence(Qt::Key_F7));
  QAction* aStats = Act("actStatistics", QStringLiteral("Статистика"));
  QAction* aRun = Act("actRunScripts", QStringLiteral("Выполнить скрипты логических блоков"));
  connect(aArchives, &QAction::triggered, this, [this] {
    TTagLoggingForm f(project_, this);
    f.exec();
    RefreshSelectedBlock();
  });
  connect(aMessages, &QAction::triggered, this, [this] {
    TMesLoggingForm f(project_, *mesProp_, this);
    f.exec();
    RefreshSelectedBlock();
  });
  connect(aTagTable, &QAction::triggered, this, [this] { ShowTagTable(); });
  connect(aStats, &QAction::triggered, this, [this] {
    TTextForm f(QStringLiteral("Информация о проекте"), Q(ProjectStatistics(project_)), false, this);
    f.exec();
  });
  connect(aRun, &QAction::triggered, this, [this] { RunScripts(); });
  for (QAction* a : {aArchives, aMessages, aTagTable, aStats, aRun}) proj->addAction(a);

  // View
  QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
  QAction* aDescr = Act("actDescription", QStringLiteral("Описание логического блока"), QKeySequence(Qt::Key_F1));
  aDescr->setCheckable(true);
  aDescr->setIcon(style->standardIcon(QStyle::SP_MessageBoxInformation));
  connect(aDescr, &QAction::triggered, this, [this] { ToggleDescription(); });
  QAction* aSchema = Act("actSchema", QStringLiteral("Переключение между схемой и свойствами логического блока"), {}, false);
  QAction* aDec = Act("actDecimal", QStringLiteral("hex / dec формат значений"), QKeySequence(Qt::ALT | Qt::Key_H));
  aDec->setCheckable(true);
  connect(aDec, &QAction::triggered, this, [this] { ToggleDecimal(); });
  QAction* aRefs = Act("actOutputRefs", QStringLiteral("Список ссылок выходов"), QKeySequence(Qt::ALT | Qt::Key_R));
  aRefs->setCheckable(true);
  connect(aRefs, &QAction::toggled, this, [this](bool on) {
    referent_->setVisible(on);
    if (on) UpdateReferent();
  });
  QAction* aBack = Act("actBack", QStringLiteral("Назад"));
  QAction* aFwd = Act("actForward", QStringLiteral("Вперед"));
  QAction* aGo = Act("actGoRef", QStringLiteral("Переход по ссылке"), {}, false);
  aBack->setIcon(style->standardIcon(QStyle::SP_ArrowBack));
  aFwd->setIcon(style->standardIcon(QStyle::SP_ArrowForward));
  aGo->setIcon(style->standardIcon(QStyle::SP_ArrowRight));
  connect(aBack, &QAction::triggered, this, [this] { GoBack(); });
  connect(aFwd, &QAction::triggered, this, [this] { GoForward(); });
  connect(aGo, &QAction::triggered, this, [this] { GoToReference(); });
  for (QAction* a : {aDescr, aSchema, aDec, aRefs, aBack, aFwd, aGo}) view->addAction(a);

  // Loading, debugging and service functions of later subsystems.
  QMenu* load = menuBar()->addMenu(QStringLiteral("Загрузка"));
  load->addAction(Act("actLoaderI7188", QStringLiteral("Загрузчик I-7188"), QKeySequence(Qt::ALT | Qt::Key_F5), false));
  load->addAction(Act("actLoaderVx30", QStringLiteral("Загрузчик VX-30"), {}, false));
  QMenu* debug = menuBar()->addMenu(QStringLiteral("Отладка"));
  for (auto [n, t] : {std::pair{"actComDebug", "Подключится к контроллеру через СОМ-порт"},
                      {"actComDebugParams", "Параметры подключения через СОМ-порт"},
                      {"actTcpDebug", "Подключиться к ПЛК по TCP (протокол mvsvr)"},
                      {"actTcpDebugParams", "Параметры TCP-соединения"},
                      {"actWriteTag", "Запись значения тэга"},
                      {"actEmulatorStart", "Запустить эмулятор"},
                      {"actEmulatorParams", "Параметры эмулятора"},
                      {"actEmulatorStop", "Остановить эмулятор"},
                      {"actEmulatorReload", "Выполнить RELOAD проекта в эмуляторе"},
                      {"actOpcSaved", "Принять из контроллера сохраняемые значения через OPC-соединение"}})
    debug->addAction(Act(n, QString::fromUtf8(t), {}, false));
  QMenu* service = menuBar()->addMenu(QStringLiteral("Сервис"));
  for (auto [n, t] : {std::pair{"actCsv", "Экспорт блоков в CSV"}, {"actIrregular", "Irregular tags transformation"},
                      {"actLegacy", "Legacy blocks transformation"},
                      {"actIrrToReq", "Все irregular теги в запрашиваемые"},
                      {"actAutoSort", "Автосортировка блоков"}})
    service->addAction(Act(n, QString::fromUtf8(t), {}, false));
  QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
  QAction* aAbout = Act("actAbout", QStringLiteral("О программе..."));
  connect(aAbout, &QAction::triggered, this, [this] {
    QMessageBox::about(this, QStringLiteral("О программе"),
                       QStringLiteral("Morvantis — система программирования ПЛК I-7188 и VX-30."));
  });
  help->addAction(aAbout);

  // The toolbar, in its order.
  QToolBar* tb = addToolBar(QStringLiteral("Инструменты"));
  tb->setObjectName("ToolBar");
  tb->setMovable(false);
  tb->addAction(aNew);
  tb->addAction(aOpen);
  tb->addAction(aSave);
  tb->addSeparator();
  tb->addAction(aSchema);
  tb->addAction(aDescr);
  tb->addAction(aBack);
  tb->addAction(aFwd);
  tb->addAction(aGo);
  tb->addSeparator();
  tb->addAction(aOrder);
  tb->addAction(aCheck);
  tb->addAction(Action("actRunScripts"));
  tb->addSeparator();
  tb->addAction(Action("actComDebug"));
  tb->addAction(Action("actTcpDebug"));
  tb->addAction(Action("actEmulatorStart"));
  tb->addAction(Action("actOpcSaved"));
  tb->addAction(Action("actLoaderI7188"));
  for (const char* n : {"actOrder", "actRunScripts", "actComDebug", "actTcpDebug", "actEmulatorStart", "actOpcSaved",
                        "actLoaderI7188"})
    Action(n)->setToolTip(Action(n)->text());
  Action("actOrder")->setIcon(style->standardIcon(QStyle::SP_FileDialogListView));
  Action("actRunScripts")->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
  Action("actComDebug")->setIcon(style->standardIcon(QStyle::SP_DriveNetIcon));
  Action("actTcpDebug")->setIcon(style->standardIcon(QStyle::SP_DriveNetIcon));
  Action("actEmulatorStart")->setIcon(style->standardIcon(QStyle::SP_ComputerIcon));
  Action("actOpcSaved")->setIcon(style->standardIcon(QStyle::SP_ArrowDown));
  Action("actLoaderI7188")->setIcon(style->standardIcon(QStyle::SP_ArrowUp));
  aSchema->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));

  // The list popups: their first two items, then the type's own items.
  // The keys of the lists are handled by the lists themselves (eventFilter):
  // several of them share keys with window commands.
  auto listAct = [this](const char* name, const QString& text, const QString& key, std::function<void()> f) {
    QAction* a = Act(name, key.isEmpty() ? text : text + "\t" + key);
    connect(a, &QAction::triggered, this, f);
    return a;
  };
  inputsMenu_->addAction(listAct("actRef", QStringLiteral("Ссылка"), "F2", [this] { EditReference(); }));
  inputsMenu_->addAction(listAct("actInTag", QStringLiteral("Тэг"), "F4", [this] { EditTag(inputs_); }));
  outputsMenu_->addAction(listAct("actInitValue", QStringLiteral("Инит.значение"), "Enter", [this] { EditInitValue(); }));
  outputsMenu_->addAction(listAct("actOutTag", QStringLiteral("Тэг"), "F4", [this] { EditTag(outputs_); }));
  // Editing commands of the lists, in the "Правка" menu.
  QMenu* edit = menuBar()->addMenu(QStringLiteral("Правка"));
  menuBar()->insertMenu(blocks->menuAction(), edit);
  edit->addAction(listAct("actInverter", QStringLiteral("Установить / сбросить инвертер на входе"), "Alt+W",
                          [this] { ListCommand(inputs_, K(Qt::ALT | Qt::Key_W)); }));
  edit->addAction(listAct("actEmptyInput", QStringLiteral("Установить вход как пустой"), "Alt+E",
                          [this] { ListCommand(inputs_, K(Qt::ALT | Qt::Key_E)); }));
  edit->addSeparator();
  edit->addAction(listAct("actToggleTag", QStringLiteral("Установить / сбросить тег"), "Alt+G",
                          [this] { ListCommand(outputs_, K(Qt::ALT | Qt::Key_G)); }));
  edit->addAction(listAct("actBit", QStringLiteral("Установить / сбросить Bit"), "Alt+B",
                          [this] { ListCommand(outputs_, K(Qt::ALT | Qt::Key_B)); }));
  edit->addAction(listAct("actByte", QStringLiteral("Установить / сбросить Byte"), "Alt+T",
                          [this] { ListCommand(outputs_, K(Qt::ALT | Qt::Key_T)); }));
  edit->addAction(listAct("actWord", QStringLiteral("Установить / сбросить Word"), "Alt+W",
                          [this] { ListCommand(outputs_, K(Qt::ALT | Qt::Key_W)); }));
  edit->addSeparator();
  edit->addAction(listAct("actCopyValue", QStringLiteral("Установить значение Init всем потекущему в группе "), "Ctrl+E",
                          [this] { CopyToTypeGroup(); }));
  edit->addAction(listAct("actCopyTagSettings", QStringLiteral("Установить все выходы группы по тек"), "Ctrl+N",
                          [this] { CopyTagSettings(); }));
}

void MainWindow::ReadSettings() {
    settings_.RestoreBounds(this, "MainWin", QRect(6, 4, 704, 423));
  int treeWidth = settings_.Int("MainWin", "TreeWidth", 185);
  int filterHeight = settings_.Int("MainWin", "FilterHeight", 193);
  int listHeight = settings_.Int("MainWin", "ListHeight", 144);
  auto sane = [](int v, int def) { return (v < 20 || v > 5000) ? def : v; };
  mainSplit_->setSizes({sane(treeWidth, 185), std::max(200, width() - sane(treeWidth, 185))});
  leftSplit_->setSizes({sane(filterHeight, 193), std::max(100, height() - sane(filterHeight, 193))});
  listSplit_->setSizes({sane(listHeight, 144), std::max(100, height() - sane(listHeight, 144))});
  for (int i = 0; i < 7; ++i) {
    int wi = settings_.Int("MainWin", "ListInpCol" + std::to_string(i), inputs_->header()->sectionSize(i));
    int wo = settings_.Int("MainWin", "ListCompCol" + std::to_string(i), outputs_->header()->sectionSize(i));
    if (wi > 0 && wi < 3000) inputs_->header()->resizeSection(i, wi);
    if (wo > 0 && wo < 3000) outputs_->header()->resizeSection(i, wo);
  }
  decimal_ = settings_.Int("Debug", "Dec", 0) == 1;
  Action("actDecimal")->setChecked(decimal_);
  std::string fontName = settings_.Str("Font", "Name", "MS Sans Serif");
  int fontSize = settings_.Int("Font", "Size", 10);
  if (fontSize < 4 || fontSize > 48) fontSize = 10;
  QFont f(Q(fontName), fontSize);
  for (QWidget* w : {static_cast<QWidget*>(groupTree_), static_cast<QWidget*>(blockTree_),
                     static_cast<QWidget*>(inputs_), static_cast<QWidget*>(outputs_), static_cast<QWidget*>(script_)})
    w->setFont(f);
  recent_.Load(settings_.Home().Config());
  recent_.DropMissing();
}

void MainWindow::WriteSettings() {
  settings_.StoreBounds(this, "MainWin");
  QList<int> main = mainSplit_->sizes(), left = leftSplit_->sizes(), lists = listSplit_->sizes();
  settings_.SetInt("MainWin", "TreeWidth", main.value(0));
  settings_.SetInt("MainWin", "FilterHeight", left.value(0));
  settings_.SetInt("MainWin", "ListHeight", lists.value(0));
  for (int i = 0; i < 7; ++i) {
    settings_.SetInt("MainWin", "ListInpCol" + std::to_string(i), inputs_->header()->sectionSize(i));
    settings_.SetInt("MainWin", "ListCompCol" + std::to_string(i), outputs_->header()->sectionSize(i));
  }
  settings_.SetInt("Debug", "Dec", decimal_ ? 1 : 0);
  if (!settings_.Has("ComPort", "COM")) settings_.SetInt("ComPort", "COM", 1);
  if (!settings_.Has("ComPort", "Baud")) settings_.SetInt("ComPort", "Baud", 11);
  settings_.Home().UpdateConfig([&](IniFile& ini) { recent_.Save(ini); });
  settings_.Save();
}

void MainWindow::ApplyArguments(const QStringList& args) {
  for (const QString& raw : args) {
    QString a = raw.trimmed();
    int eq = a.indexOf('=');
    if (eq < 0) continue;
    QString key = a.left(eq).trimmed().toUpper();
    QString value = a.mid(eq + 1);
    if (key == "DIR") projectsDir_ = ProjectsFolder(home_, S(value));
    if (key == "PRJ") startProject_ = S(value.toUpper());
  }
}

void MainWindow::OpenStartProject() {
  if (!startProject_.empty()) {
    std::string path = ResolveProjectName(projectsDir_, startProject_);
    if (!path.empty()) OpenProjectFile(path);
  }
  recent_.DropMissing();
  UpdateRecentMenu();
}

void MainWindow::UpdateTitle() {
  setWindowTitle(QString::fromUtf8(kCaption));
  fileLabel_->setText(project_.FileName.empty() ? QString() : Q(StemName(project_.FileName)));
  fileLabel_->setToolTip(Q(project_.FileName));
}

void MainWindow::ShowStatus(const QString& text) {
  msgLabel_->setText(text);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::UpdateRecentMenu() {
  recentMenu_->clear();
  for (size_t i = 0; i < recent_.files.size(); ++i) {
    std::string f = recent_.files[i];
    QAction* a = recentMenu_->addAction(QString::number(i) + ". " + QString::fromStdString(f));
    connect(a, &QAction::triggered, this, [this, f] {
      if (AskSaveChanges()) OpenProjectFile(f);
    });
  }
  recentMenu_->setEnabled(!recent_.files.empty());
}

bool MainWindow::AskSaveChanges() {
  if (!project_.Modified) return true;
  Answer a = CurrentPrompts().ask(this, QString::fromUtf8(kCaption), ModifiedQuestion(), Buttons::YesNoCancel);
  if (a == Answer::Yes) {
    SaveProject(false);
  } else if (a == Answer::No) {
    project_.Modified = false;
  }
  return !project_.Modified;
}

bool MainWindow::NewProject() {
  if (!AskSaveChanges()) return false;
  project_.FileName.clear();
  project_.Clear();
  project_.Modified = false;
  projectExists_ = true;
  history_.Clear();
  RebuildGroupTree(false);
  CreateTree(false);
  UpdateTitle();
  UpdateNavButtons();
  EditProjectParams();
  return true;
}

bool MainWindow::OpenProjectFromList() {
  if (!AskSaveChanges()) return false;
  TProjectListForm f(projectsDir_, settings_, this);
  f.Fill();
  if (f.exec() != QDialog::Accepted) return false;
  return OpenProjectFile(f.Chosen());
}

bool MainWindow::OpenProjectFile(const std::string& path) {
  if (!AskSaveChanges()) return false;
  if (!FileExists(path)) return false;
  ShowStatus(QStringLiteral("Загрузка логических логических блоков..."));
  project_.Clear();
  FileResult r = OpenProject(project_, path);
  projectExists_ = true;
  if (!r.ok) {
    CurrentPrompts().error(this, Q(r.message));
    // What was read stays loaded, but it is not written over the damaged
    // file: saving asks for a new name.
    project_.FileName.clear();
    project_.Modified = true;
  }
  ShowStatus(QStringLiteral("Создание дерева логических блоков..."));
  history_.Clear();
  ShowStatus(QStringLiteral("Загрузка фильтра..."));
  RebuildGroupTree(false);
  AfterProjectLoaded();
  ShowStatus(QString());
  if (r.ok) {
    recent_.Opened(path);
    UpdateRecentMenu();
  }
  return r.ok;
}

void MainWindow::AfterProjectLoaded() {
  // Opening selects no group, sorts by name and checks the references quietly.
  groupTree_->setCurrentItem(nullptr);
  Action("actSortName")->setChecked(true);
  sort_ = TreeSort::ByName;
  CreateTree(false);
  UpdateTitle();
  UpdateNavButtons();
  IntegrityCheck(true);
}

bool MainWindow::SaveProject(bool saveAs) {
  std::string path = project_.FileName;
  if (path.empty() || saveAs) {
    auto answer = CurrentPrompts().input(this, QStringLiteral("Сохранить проект как"),
                                         QStringLiteral("Введите новое имя файлов проекта"),
                                         Q(StemName(project_.FileName)));
    if (!answer) return false;
    std::string name = S(*answer);
    if (EqualNoCase(ExtOf(name), ".ziv")) name = name.substr(0, name.size() - 4);
    if (IsBlank(name)) return false;
    path = PathJoin(projectsDir_, name + ".ziv");
    MakeDirs(projectsDir_);
  }
  FileResult r = mv::SaveProject(project_, path);
  if (!r.ok) {
    CurrentPrompts().error(this, Q(r.message));
    return false;
  }
  UpdateTitle();
  RefreshSelectedBlock();
  return true;
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (!AskSaveChanges()) {
    e->ignore();
    return;
  }
  WriteSettings();
  e->accept();
}

bool MainWindow::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == hdrThread_) SetComThread();
    if (o == hdrGroups_) ShowContainingGroups();
  }
  if ((o == inputs_ || o == outputs_) && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
    auto* k = static_cast<QKeyEvent*>(e);
    int key = static_cast<int>(k->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier)) | k->key();
    if (e->type() == QEvent::ShortcutOverride) {
      // The list's own keys win over the window's shortcuts while the list has the focus.
      if (ListKeyKnown(static_cast<QTreeWidget*>(o), key)) {
        e->accept();
        return true;
      }
      return false;
    }
    if (ListCommand(static_cast<QTreeWidget*>(o), key)) return true;
  }
  return QMainWindow::eventFilter(o, e);
}

bool MainWindow::ListKeyKnown(QTreeWidget* list, int key) const {
  static const int inputKeys[] = {Qt::Key_F2, Qt::Key_F4, K(Qt::ALT | Qt::Key_W), K(Qt::ALT | Qt::Key_E),
                                  K(Qt::CTRL | Qt::Key_E)};
  static const int outputKeys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_F4, K(Qt::ALT | Qt::Key_G),
                                   K(Qt::ALT | Qt::Key_B), K(Qt::ALT | Qt::Key_T), K(Qt::ALT | Qt::Key_W),
                                   K(Qt::CTRL | Qt::Key_E), K(Qt::CTRL | Qt::Key_N)};
  if (list == inputs_) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return true;
    return std::find(std::begin(inputKeys), std::end(inputKeys), key) != std::end(inputKeys);
  }
  return std::find(std::begin(outputKeys), std::end(outputKeys), key) != std::end(outputKeys);
}

// --- Trees ---------------------------------------------------------------

void MainWindow::RebuildGroupTree(bool rebuildBlocks) {
  int32_t keep = SelectedGroupId();
  {
  QSignalBlocker block(groupTree_);
  groupTree_->clear();
  QString rootText = projectExists_ ? Q(project_.Settings.ProjectName) : QStringLiteral("Проект не создан");
  FillGroupTree(groupTree_, project_, rootText);
  QTreeWidgetItem* root = groupTree_->topLevelItem(0);
  root->setFlags(root->flags() & ~Qt::ItemIsDragEnabled);
  // A group with a schema shows a state image.
  for (QTreeWidgetItemIterator it(groupTree_); *it; ++it)
    if (int32_t id = GroupIdOf(*it); id && project_.Schemas.MarkOf(id))
      (*it)->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  if (keep) SelectGroup(keep);
  }
  if (rebuildBlocks) CreateTree(complement_);
}

int32_t MainWindow::SelectedGroupId() const { return GroupIdOf(groupTree_->currentItem()); }

bool MainWindow::SelectGroup(int32_t id) { return SelectGroupIn(groupTree_, id); }

void MainWindow::OnGroupSelected() {
  CreateTree(complement_);
  Action("actSchema")->setEnabled(false);
}

std::vector<uint16_t> MainWindow::ShownBlocks() const {
  std::vector<uint16_t> out;
  QTreeWidgetItemIterator it(blockTree_);
  for (; *it; ++it)
    if ((*it)->data(0, kLevelRole).toInt() == 2) out.push_back(static_cast<uint16_t>((*it)->data(0, kAddrRole).toUInt()));
  return out;
}

void MainWindow::CreateTree(bool complement) {
  QElapsedTimer timer;
  timer.start();
  int32_t group = SelectedGroupId();
  std::vector<uint16_t> blocks = BlocksOfGroup(project_, group, complement);
  // Rebuilding always sorts by name.
  sort_ = TreeSort::ByName;
  FillBlockTree(blocks);
  timeLabel_->setText(QString::number(timer.elapsed()));
}

void MainWindow::FillBlockTree(const std::vector<uint16_t>& blocks) {
  QSignalBlocker block(blockTree_);
  blockTree_->setUpdatesEnabled(false);
  blockTree_->clear();
  inputs_->clear();
  outputs_->clear();
  int32_t group = SelectedGroupId();
  QString rootText = QStringLiteral("Все лог.блоки проекта");
  if (group) {
    rootText.clear();
    for (const TFilterRec* g = project_.Groups.Find(group); g; g = project_.Groups.Find(g->ParentId)) {
      rootText += Q(g->Name) + "\\";
      if (g->ParentId == g->Id) break;
    }
  }
  auto* root = new QTreeWidgetItem(blockTree_, QStringList(rootText));
  root->setData(0, kLevelRole, 0);
  // Type nodes and their blocks in the tree's order.
  std::vector<uint16_t> ordered = BlockTreeOrder(project_, blocks, sort_);
  QTreeWidgetItem* typeNode = nullptr;
  QList<QTreeWidgetItem*> children;
  auto flush = [&] {
    if (typeNode) typeNode->addChildren(children);
    children.clear();
  };
  for (uint16_t a : ordered) {
    const TBaseDevice* d = project_.Dev(a);
    if (!typeNode || typeNode->text(0) != Q(d->DevType)) {
      flush();
      typeNode = new QTreeWidgetItem(root, QStringList(Q(d->DevType)));
      typeNode->setData(0, kLevelRole, 1);
    }
    auto* it = new QTreeWidgetItem(QStringList(Q(Hex4(a) + " - " + d->Name)));
    it->setData(0, kLevelRole, 2);
    it->setData(0, kAddrRole, a);
    children.append(it);
  }
  flush();
  root->setExpanded(true);
  blockTree_->setUpdatesEnabled(true);
  FillLists(false);
  UpdateHeader();
  UpdateCover();
}

void MainWindow::SortTree(TreeSort mode) {
  uint16_t keep = 0;
  bool had = false;
  if (const TBaseDevice* d = SelectedBlock()) {
    keep = d->Addr;
    had = true;
  }
  std::vector<uint16_t> blocks = ShownBlocks();
  sort_ = mode;
  FillBlockTree(blocks);
  if (had) SelectBlock(keep);
}

TBaseDevice* MainWindow::EditSelectedBlock() {
  const TBaseDevice* d = SelectedBlock();
  return d ? project_.Edit(d->Addr) : nullptr;
}

const TBaseDevice* MainWindow::SelectedBlock() const {
  QTreeWidgetItem* it = blockTree_->currentItem();
  if (!it || it->data(0, kLevelRole).toInt() != 2) return nullptr;
  return project_.Dev(it->data(0, kAddrRole).toUInt());
}

std::string MainWindow::SelectedTypeNode() const {
  QTreeWidgetItem* it = blockTree_->currentItem();
  if (!it) return {};
  int level = it->data(0, kLevelRole).toInt();
  if (level == 1) return S(it->text(0));
  if (level == 2 && it->parent()) return S(it->parent()->text(0));
  return {};
}

bool MainWindow::SelectBlock(uint16_t addr) {
  QTreeWidgetItemIterator it(blockTree_);
  for (; *it; ++it)
    if ((*it)->data(0, kLevelRole).toInt() == 2 && (*it)->data(0, kAddrRole).toUInt() == addr) {
      blockTree_->setCurrentItem(*it);
      blockTree_->scrollToItem(*it);
      return true;
    }
  return false;
}

void MainWindow::OnBlockSelected() {
  QTreeWidgetItem* it = blockTree_->currentItem();
  int level = it ? it->data(0, kLevelRole).toInt() : 0;
  if (const TBaseDevice* d = SelectedBlock()) {
    FillLists(false);
    loadingScript_ = true;
    script_->setPlainText(Q(ReplaceAll(d->CmdList, "\r\n", "\n")));
    loadingScript_ = false;
    scriptPanel_->setVisible(!d->CmdList.empty());
    if (!navigating_) history_.Record(d->Addr, SelectedGroupId());
    Action("actDescription")->setChecked(false);
  } else {
    FillLists(false);
    if (level == 1) {
      if (Action("actDescription")->isChecked()) ShowDescription("Dev" + S(it->text(0)));
      ShowStatus(QStringLiteral("Логических блоков - %1").arg(it->childCount()));
    } else if (Action("actDescription")->isChecked()) {
      ShowDescription("index");
    }
  }
  UpdateCover();
  UpdateHeader();
  UpdateNavButtons();
}

void MainWindow::RefreshSelectedBlock() {
  FillLists(true);
  UpdateHeader();
}

namespace {

void FillList(QTreeWidget* list, const ListContent& lc, bool keepSelection, bool tagColumnColour) {
  int keep = keepSelection && list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : 0;
  QSignalBlocker block(list);
  list->setUpdatesEnabled(false);
  // Rows are reused from the previous fill; extra rows go.
  while (list->topLevelItemCount() > static_cast<int>(lc.rows.size())) delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
  QList<QTreeWidgetItem*> added;
  for (size_t r = 0; r < lc.rows.size(); ++r) {
    QTreeWidgetItem* it = static_cast<int>(r) < list->topLevelItemCount() ? list->topLevelItem(static_cast<int>(r)) : nullptr;
    if (!it) {
      it = new QTreeWidgetItem;
      added.append(it);
    }
    for (int c = 0; c < 7; ++c) it->setText(c, Q(lc.rows[r].cols[static_cast<size_t>(c)]));
    it->setData(0, kCompRole, lc.rows[r].comp);
    if (tagColumnColour) it->setBackground(4, lc.rows[r].cols[4].empty() ? QBrush() : QBrush(kTagGreen));
  }
  list->addTopLevelItems(added);
  list->setUpdatesEnabled(true);
  if (list->topLevelItemCount() > 0) {
    if (keep >= list->topLevelItemCount()) keep = 0;
    list->setCurrentItem(list->topLevelItem(keep));
  }
}

// Shows the list popup's own items of the block type (their commands come with the editing commands).
void SetExtraItems(QMenu* menu, const ListContent& lc, int firstTwo) {
  QList<QAction*> all = menu->actions();
  for (int i = firstTwo; i < all.size(); ++i) {
    menu->removeAction(all[i]);
    all[i]->deleteLater();
  }
  for (int i = 0; i < firstTwo && i < all.size(); ++i) all[i]->setVisible(lc.baseItemsVisible);
  if (all.size() > 1 && !lc.tagItem) all[1]->setVisible(false);
  for (const auto& item : lc.extra) {
    if (item.caption == "-") {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(Q(item.caption));
    if (!item.shortcut.empty()) a->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
    a->setObjectName(QString::fromStdString("list" + item.command));
    a->setEnabled(false);
  }
}

}  // namespace

void MainWindow::FillLists(bool keepSelection) {
  const TBaseDevice* d = SelectedBlock();
  if (!d) {
    inputs_->clear();
    outputs_->clear();
    return;
  }
  ListContent in = d->ShowInputs();
  ListContent out = d->ShowOutputs(!decimal_);
  FillList(inputs_, in, keepSelection, false);
  FillList(outputs_, out, keepSelection, true);
  SetExtraItems(inputsMenu_, in, 2);
  SetExtraItems(outputsMenu_, out, 2);
  OnListRow(inputs_);
}

void MainWindow::OnListRow(QTreeWidget* list) {
  const TBaseDevice* d = SelectedBlock();
  QTreeWidgetItem* it = list->currentItem();
  if (list == inputs_) {
    bool canGo = false;
    if (d && it) {
      int c = it->data(0, kCompRole).toInt();
      const TDevComp& comp = d->Comps[static_cast<size_t>(c)];
      const TBaseDevice* src = comp.RefersToBlock() ? project_.Dev(comp.RefAddr) : nullptr;
      canGo = src && src->FindOutput(comp.RefNum) >= 0;
    }
    Action("actGoRef")->setEnabled(canGo);
  }
  if (list == outputs_) UpdateReferent();
  if (!d || !it) return;
  int c = it->data(0, kCompRole).toInt();
  std::string text = help_.Lookup(d->DevType + "\\" + d->Comps[static_cast<size_t>(c)].Name);
  msgLabel_->setText(Q(text));
}

void MainWindow::UpdateCover() {
  if (Action("actDescription") && Action("actDescription")->isChecked()) {
    listArea_->setCurrentWidget(description_);
    return;
  }
  listArea_->setCurrentWidget(SelectedBlock() ? listsPage_ : coverPage_);
}

void MainWindow::UpdateHeader() {
  const TBaseDevice* d = SelectedBlock();
  if (!d) {
    for (QLabel* l : {hdrAddr_, hdrOrder_, hdrType_, hdrName_, hdrThread_, hdrGroups_}) {
      l->clear();
      l->setToolTip(QString());
    }
    return;
  }
  hdrAddr_->setText(Q(Hex4(d->Addr)));
  hdrOrder_->setText(Q(Hex4(d->Order)));
  hdrType_->setText(Q(d->DevType));
  hdrName_->setText(Q(d->Name));
  if (d->ComThread) {
    hdrThread_->setText(QString::number(d->ComThread));
    hdrThread_->setFont(QFont("Courier New", 8, QFont::Bold));
  } else {
    hdrThread_->setText(QStringLiteral("основной"));
    hdrThread_->setFont(QFont("Arial", 7));
  }
  auto groups = GroupsContaining(project_, *d);
  hdrGroups_->setText(QString::number(groups.size()));
  QStringList names;
  for (int32_t g : groups)
    if (const TFilterRec* r = project_.Groups.Find(g)) names << Q(r->Name);
  hdrGroups_->setToolTip(names.join('\n'));
}

QString MainWindow::HeaderText() const {
  return hdrAddr_->text() + "|" + hdrOrder_->text() + "|" + hdrType_->text() + "|" + hdrName_->text() + "|" +
         hdrThread_->text() + "|" + hdrGroups_->text();
}

void MainWindow::UpdateNavButtons() {
  Action("actBack")->setEnabled(history_.CanBack());
  Action("actForward")->setEnabled(history_.CanForward());
}

void MainWindow::GoBack() { Navigate(history_.Back()); }
void MainWindow::GoForward() { Navigate(history_.Forward()); }

void MainWindow::Navigate(const NavigationHistory::Entry* e) {
  if (!e) return;
  navigating_ = true;
  // A group that no longer exists gives the root.
  if (!e->groupId || !SelectGroup(e->groupId)) SelectGroup(0);
  CreateTree(complement_);
  SelectBlock(e->addr);
  msgLabel_->clear();
  navigating_ = false;
  UpdateNavButtons();
}

void MainWindow::GoToReference() {
  const TBaseDevice* d = SelectedBlock();
  QTreeWidgetItem* it = inputs_->currentItem();
  if (!d || !it) return;
  const TDevComp& c = d->Comps[static_cast<size_t>(it->data(0, kCompRole).toInt())];
  const TBaseDevice* src = c.RefersToBlock() ? project_.Dev(c.RefAddr) : nullptr;
  if (!src || src->FindOutput(c.RefNum) < 0) return;
  uint8_t num = c.RefNum;
  // The group tree must show the source: keep the selected group when the
  // source name matches its masks, else the last group whose masks match, else the root.
  int32_t g = SelectedGroupId();
  const TFilterRec* sel = project_.Groups.Find(g);
  if (!sel || !MatchMaskList(src->Name, sel->Masks)) {
    int32_t found = 0;
    for (auto r = project_.Groups.items.rbegin(); r != project_.Groups.items.rend() && !found; ++r)
      if (!IsBlank(r->Masks) && MatchMaskList(src->Name, r->Masks)) found = r->Id;
    SelectGroup(found);
  }
  if (!SelectBlock(src->Addr)) {
    SelectGroup(0);
    SelectBlock(src->Addr);
  }
  for (int i = 0; i < outputs_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* o = outputs_->topLevelItem(i);
    const TDevComp& oc = src->Comps[static_cast<size_t>(o->data(0, kCompRole).toInt())];
    if (oc.IsVar && oc.Num == num) {
      outputs_->setCurrentItem(o);
      outputs_->scrollToItem(o);
      outputs_->setFocus();
      break;
    }
  }
}

bool MainWindow::DropGroup(int32_t groupId, int32_t targetId) {
  if (groupId == 0) return false;  // the root cannot be dragged
  if (!MoveGroup(project_, groupId, targetId)) return false;
  RebuildGroupTree();
  SelectGroup(groupId);
  return true;
}

// --- Commands ------------------------------------------------------------

void MainWindow::EditProjectParams() {
  params_->Load();
  if (params_->exec() != QDialog::Accepted) return;
  projectExists_ = true;
  if (QTreeWidgetItem* root = groupTree_->topLevelItem(0))
    root->setText(0, Q(project_.Settings.ProjectName));
  else
    RebuildGroupTree();
}

void MainWindow::AddBlock() {
  // A project without a name gets its parameters first.
  if (project_.Settings.ProjectName.empty()) EditProjectParams();
  if (project_.Settings.ProjectName.empty()) return;
  newDevice_->SetSelectedGroup(SelectedGroupId());
  newDevice_->Prepare(SelectedTypeNode());
  if (newDevice_->exec() != QDialog::Accepted || !newDevice_->Created()) return;
  CreateTree(complement_);
  SelectBlock(newDevice_->NewAddress());
}

bool MainWindow::IntegrityCheck(bool quiet) {
  IntegrityResult r = CheckIntegrity(project_, ShownBlocks());
  if (!r.ok) {
    SelectBlock(r.addr);
    if (!quiet) CurrentPrompts().error(this, Q(r.message));
    return false;
  }
  if (!quiet) CurrentPrompts().info(this, Q(r.message));
  return true;
}

void MainWindow::GroupAdd() {
  TGroupPropForm f(project_, this);
  f.Load(nullptr);
  if (f.exec() != QDialog::Accepted) return;
  TFilterRec g;
  f.Store(g);
  int32_t id = AddGroup(project_, SelectedGroupId(), g.Name, g.Masks, g.Marks);
  RebuildGroupTree();
  SelectGroup(id);
}

void MainWindow::GroupProperties() {
  int32_t id = SelectedGroupId();
  if (!groupTree_->currentItem()) return;
  if (id == 0) {
    EditProjectParams();
    return;
  }
  TFilterRec* g = project_.Groups.Find(id);
  if (!g) return;
  TGroupPropForm f(project_, this);
  f.Load(g);
  if (f.exec() != QDialog::Accepted) return;
  f.Store(*g);
  project_.Modified = true;
  groupTree_->currentItem()->setText(0, Q(g->Name));
  CreateTree(complement_);
}

void MainWindow::GroupDelete() {
  int32_t id = SelectedGroupId();
  if (id == 0) return;
  DeleteGroup(project_, id);
  RebuildGroupTree();
  SelectGroup(0);
}

void MainWindow::GroupRename() {
  int32_t id = SelectedGroupId();
  const TFilterRec* g = project_.Groups.Find(id);
  if (!g) return;
  TGroupRenameForm f(this);
  f.Load(Q(g->Name));
  if (f.exec() != QDialog::Accepted) return;
  RenameGroup(project_, id, f.Options());
  RebuildGroupTree();
  SelectGroup(id);
}

void MainWindow::GroupClone() {
  int32_t id = SelectedGroupId();
  const TFilterRec* g = project_.Groups.Find(id);
  if (!g) return;
  TGroupCloneForm f(this);
  f.Load(Q(g->Name));
  if (f.exec() != QDialog::Accepted) return;
  CloneResult r = CloneGroup(project_, id, f.Options());
  if (!r.ok) return;
  RebuildGroupTree();
  SelectGroup(id);
  ShowStatus(Q(r.message));
}

void MainWindow::BlockMarks(bool adding) {
  static bool onlyType = false;
  static QString lastText;
  TGroupMarksForm f(project_, adding, this);
  f.CurrentType()->setChecked(onlyType);
  f.Editor()->setPlainText(lastText);
  while (f.exec() == QDialog::Accepted) {
    onlyType = f.OnlyCurrentType();
    lastText = f.Editor()->toPlainText();
    std::string type = SelectedTypeNode();
    if (onlyType && type.empty()) continue;  // nothing to go by: the dialog stays open
    std::vector<uint16_t> blocks;
    for (uint16_t a : ShownBlocks())
      if (!onlyType || EqualNoCase(project_.Dev(a)->DevType, type)) blocks.push_back(a);
    if (adding)
      AddMarks(project_, blocks, f.MarkLines());
    else
      RemoveMarks(project_, blocks, f.MarkLines());
    RefreshSelectedBlock();
    break;
  }
}

void MainWindow::ShowContainingGroups() {
  const TBaseDevice* d = SelectedBlock();
  if (!d) return;
  uint16_t addr = d->Addr;
  TContainingGroupsForm f(project_, GroupsContaining(project_, *d), SelectedGroupId(), this);
  if (f.exec() != QDialog::Accepted || !f.Chosen()) return;
  SelectGroup(f.Chosen());
  SelectBlock(addr);
}

void MainWindow::SetComThread() {
  TBaseDevice* d = EditSelectedBlock();
  if (!d) return;
  TComThreadForm f(d->ComThread, this);
  if (f.exec() != QDialog::Accepted) return;
  d->ComThread = static_cast<uint8_t>(f.Thread());
  project_.Modified = true;
  UpdateHeader();
}

void MainWindow::ShowExtraThreads() {
  TExtraThreadsForm f(project_, this);
  f.exec();
  UpdateHeader();
}

void MainWindow::ShowDescription(const std::string& name) {
  std::string html = home_.Find("Help/" + name + ".html");
  std::string txt = home_.Find("Help/" + name + ".txt");
  std::string text;
  if (ReadWholeFile(html, text))
    description_->setHtml(Q(text));
  else if (ReadWholeFile(txt, text))
    description_->setPlainText(Q(text));
  else
    description_->clear();
}

void MainWindow::ToggleDescription() {
  if (Action("actDescription")->isChecked()) {
    QTreeWidgetItem* it = blockTree_->currentItem();
    int level = it ? it->data(0, kLevelRole).toInt() : 0;
    if (const TBaseDevice* d = SelectedBlock())
      ShowDescription("Dev" + d->DevType);
    else if (level == 1)
      ShowDescription("Dev" + S(it->text(0)));
    else
      ShowDescription("index");
  }
  UpdateCover();
}

void MainWindow::ToggleDecimal() {
  decimal_ = Action("actDecimal")->isChecked();
  RefreshSelectedBlock();
}

// --- Editing dialogs and commands ------------------------------------------

int MainWindow::SelectedComp(QTreeWidget* list) const {
  QTreeWidgetItem* it = list->currentItem();
  return it ? it->data(0, kCompRole).toInt() : -1;
}

bool MainWindow::SelectComp(QTreeWidget* list, size_t comp) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->data(0, kCompRole).toInt() == static_cast<int>(comp)) {
      list->setCurrentItem(list->topLevelItem(i));
      list->scrollToItem(list->topLevelItem(i));
      return true;
    }
  return false;
}

std::vector<uint16_t> MainWindow::TypeGroupOfSelected() const {
  const TBaseDevice* d = SelectedBlock();
  return d ? TypeGroup(project_, ShownBlocks(), d->DevType) : std::vector<uint16_t>{};
}

void MainWindow::UpdateReferent() {
  if (!referent_->isVisible()) return;
  referent_->Show(SelectedBlock(), SelectedComp(outputs_));
}

void MainWindow::EditReference() {
  TBaseDevice* d = EditSelectedBlock();
  int c = SelectedComp(inputs_);
  if (!d || c < 0) return;
  if (refForm_->Edit(*d, static_cast<size_t>(c), SelectedGroupId())) {
    FillLists(true);
    referent_->Invalidate();
    UpdateReferent();
  }
}

void MainWindow::EditTag(QTreeWidget* list) {
  TBaseDevice* d = EditSelectedBlock();
  int c = SelectedComp(list);
  if (!d || c < 0) return;
  if (!d->Comps[static_cast<size_t>(c)].IsVar) {
    CurrentPrompts().error(this, QStringLiteral("Установка тэга для данного компонента не возможна!"));
    return;
  }
  if (tagForm_->Edit(*d, static_cast<size_t>(c), TypeGroupOfSelected())) FillLists(true);
}

void MainWindow::EditInitValue() {
  TBaseDevice* d = EditSelectedBlock();
  int c = SelectedComp(outputs_);
  if (!d || c < 0) return;
  TDevComp& comp = d->Comps[static_cast<size_t>(c)];
  // Only parameters have an initial value; MCHA and MCHB keep their counts to themselves.
  if (d->InitValueDialog(c) == InitValueDialogKind::None) return;
  if (valueForm_->Edit(comp)) {
    project_.Modified = true;
    FillLists(true);
  }
}

void MainWindow::BlockProperties() {
  TBaseDevice* d = EditSelectedBlock();
  if (!d) return;
  TDevPropForm f(project_, this);
  f.Load(*d);
  while (f.exec() == QDialog::Accepted) {
    if (!f.Store(*d)) continue;
    if (QTreeWidgetItem* it = blockTree_->currentItem()) it->setText(0, Q(Hex4(d->Addr) + " - " + d->Name));
    UpdateHeader();
    FillLists(true);
    break;
  }
}

void MainWindow::DeleteSelected() {
  QTreeWidgetItem* it = blockTree_->currentItem();
  if (!it) return;
  int level = it->data(0, kLevelRole).toInt();
  std::vector<uint16_t> gone;
  QString question;
  if (level == 2) {
    gone.push_back(static_cast<uint16_t>(it->data(0, kAddrRole).toUInt()));
    question = QStringLiteral("Удалить логический блок ") + Q(project_.Dev(gone[0])->Name) + "?";
  } else if (level == 1) {
    for (int i = 0; i < it->childCount(); ++i) gone.push_back(static_cast<uint16_t>(it->child(i)->data(0, kAddrRole).toUInt()));
    question = QStringLiteral("Удалить группу логических блоков ") + it->text(0) + "?";
  } else {
    return;
  }
  if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption), question, Buttons::OkCancel) != Answer::Ok) return;
  // The node at the same position is selected afterwards.
  int pos = 0;
  {
    QTreeWidgetItemIterator walk(blockTree_);
    for (int i = 0; *walk; ++walk, ++i)
      if (*walk == it) pos = i;
  }
  for (uint16_t a : gone) RemoveBlock(project_, a);
  project_.Modified = true;
  CreateTree(complement_);
  if (pos == 0) return;
  QTreeWidgetItem* target = nullptr;
  QTreeWidgetItemIterator walk(blockTree_);
  for (int i = 0; *walk; ++walk, ++i) {
    target = *walk;
    if (i == pos) break;
  }
  if (target && target != blockTree_->topLevelItem(0)) blockTree_->setCurrentItem(target);
}

void MainWindow::DeleteAllBlocks() {
  if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption), QStringLiteral("Удалить все логические блоки проекта?"),
                           Buttons::OkCancel) != Answer::Ok)
    return;
  while (blockTree_->topLevelItem(0) && blockTree_->topLevelItem(0)->childCount() > 0) {
    QTreeWidgetItem* type = blockTree_->topLevelItem(0)->child(0);
    ShowStatus(QStringLiteral("Удаление логического блока типа ") + type->text(0));
    for (int i = 0; i < type->childCount(); ++i) RemoveBlock(project_, type->child(i)->data(0, kAddrRole).toUInt());
    project_.Modified = true;
    CreateTree(complement_);
  }
}

void MainWindow::CopySelectedBlock() {
  const TBaseDevice* d = SelectedBlock();
  if (!d) return;
  TDevCopyForm f(project_, this);
  f.Load(*d);
  if (f.exec() != QDialog::Accepted) return;
  int n = CopyBlock(project_, *d, S(f.Name()->text()), S(f.TagName()->text()), f.GroupStr(), SelectedGroupId());
  if (n < 0) return;
  CreateTree(complement_);
  SelectBlock(static_cast<uint16_t>(n));
}

void MainWindow::SearchBlock() {
  if (!search_) {
    search_ = std::make_unique<TSearchForm>(project_, this);
    search_->goTo = [this](uint16_t addr) {
      TBaseDevice* d = project_.Edit(addr);
      if (!d) return false;
      auto groups = GroupsContaining(project_, *d);
      if (groups.empty()) {
        SelectGroup(0);
      } else if (groups.size() == 1) {
        SelectGroup(groups[0]);
      } else {
        TContainingGroupsForm g(project_, groups, SelectedGroupId(), this);
        if (g.exec() != QDialog::Accepted) return false;
        SelectGroup(g.Chosen());
      }
      if (!SelectBlock(addr)) {
        SelectGroup(0);
        SelectBlock(addr);
      }
      return true;
    };
  }
  search_->Prepare(Action("actSchema")->isEnabled());
  search_->exec();
}

void MainWindow::CorrectNames() {
  TagNameCorrection r = CorrectTagNames(project_, BlockTreeOrder(project_, ShownBlocks(), sort_));
  if (r.count == 0) {
    CurrentPrompts().info(this, Q(r.report));
    return;
  }
  TTextForm f(QStringLiteral("Коррекция имен тегов"), Q(r.report), true, this);
  f.resize(500, 600);
  f.exec();
  RefreshSelectedBlock();
}

void MainWindow::EditOrder() {
  orderForm_->Fill();
  if (orderForm_->exec() != QDialog::Accepted) return;
  if (sort_ == TreeSort::ByOrder) SortTree(TreeSort::ByOrder);
  UpdateHeader();
}

void MainWindow::ShowLaterRefs() {
  TLaterRefsForm f(project_, home_.Find("Cfg/filterA.txt"), this);
  f.goTo = [this](uint16_t addr, int comp) {
    if (!SelectBlock(addr)) {
      SelectGroup(0);
      SelectBlock(addr);
    }
    SelectComp(inputs_, static_cast<size_t>(comp));
  };
  f.exec();
}

void MainWindow::ShowTagTable() {
  TTagTableForm f(project_, !decimal_, this);
  f.modeChanged = [this](bool hexMode) {
    decimal_ = !hexMode;
    Action("actDecimal")->setChecked(decimal_);
    RefreshSelectedBlock();
  };
  f.editValue = [this](uint16_t addr, size_t comp) {
    if (SelectedGroupId() != 0) SelectGroup(0);
    if (!SelectBlock(addr)) return;
    SelectComp(outputs_, comp);
    EditInitValue();
  };
  f.exec();
}

void MainWindow::RunScripts() {
  RunAllScripts(project_);
  RefreshSelectedBlock();
  referent_->Invalidate();
  UpdateReferent();
}

bool MainWindow::ListCommand(QTreeWidget* list, int key) {
  TBaseDevice* d = EditSelectedBlock();
  int c = SelectedComp(list);
  if (key == K(Qt::CTRL | Qt::Key_E)) {
    CopyToTypeGroup();
    return true;
  }
  if (list == inputs_) {
    if (key == Qt::Key_F2) {
      EditReference();
      return true;
    }
    if (key == Qt::Key_F4) {
      EditTag(inputs_);
      return true;
    }
    bool changed = false;
    if (d && c >= 0) {
      size_t comp = static_cast<size_t>(c);
      if (key == K(Qt::ALT | Qt::Key_W))
        changed = ToggleInverter(*d, comp);
      else if (key == K(Qt::ALT | Qt::Key_E))
        changed = SetInputEmpty(*d, comp);
      else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        changed = SetInputConstant(*d, comp, static_cast<uint8_t>(key - Qt::Key_0));
      else
        return false;
    } else if (!(key >= Qt::Key_0 && key <= Qt::Key_9) && key != K(Qt::ALT | Qt::Key_W) && key != K(Qt::ALT | Qt::Key_E)) {
      return false;
    }
    if (changed) {
      project_.Modified = true;
      FillLists(true);
      referent_->Invalidate();
      UpdateReferent();
    }
    return true;
  }
  // The outputs list.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    EditInitValue();
    return true;
  }
  if (key == Qt::Key_F4) {
    EditTag(outputs_);
    return true;
  }
  if (key == K(Qt::CTRL | Qt::Key_N)) {
    CopyTagSettings();
    return true;
  }
  if (!d || c < 0) return key == K(Qt::ALT | Qt::Key_G) || key == K(Qt::ALT | Qt::Key_B) || key == K(Qt::ALT | Qt::Key_T) ||
                        key == K(Qt::ALT | Qt::Key_W);
  size_t comp = static_cast<size_t>(c);
  bool changed = false;
  if (key == K(Qt::ALT | Qt::Key_G))
    changed = ToggleTag(*d, comp);
  else if (key == K(Qt::ALT | Qt::Key_B))
    changed = ToggleSaveKind(*d, comp, 1);
  else if (key == K(Qt::ALT | Qt::Key_T))
    changed = ToggleSaveKind(*d, comp, 2);
  else if (key == K(Qt::ALT | Qt::Key_W))
    changed = ToggleSaveKind(*d, comp, 3);
  else
    return false;
  if (changed) {
    project_.Modified = true;
    FillLists(true);
  }
  return true;
}

void MainWindow::CopyToTypeGroup() {
  const TBaseDevice* d = SelectedBlock();
  if (!d) return;
  auto group = TypeGroupOfSelected();
  int out = SelectedComp(outputs_);
  if (outputs_->hasFocus() && out >= 0) {
    if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption),
                             QStringLiteral("Установить одноименные выходы всех блоков группы по текущему выходу?"),
                             Buttons::YesNo) != Answer::Yes)
      return;
    CopyValueToGroup(project_, group, *d, static_cast<size_t>(out));
  }
  int in = SelectedComp(inputs_);
  if (inputs_->hasFocus() && in >= 0) {
    if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption),
                             QStringLiteral("Установить одноименные входы всех блоков группы по текущему входу?"),
                             Buttons::YesNo) != Answer::Yes)
      return;
    CopyRefToGroup(project_, group, *d, static_cast<size_t>(in));
  }
  FillLists(true);
}

void MainWindow::CopyTagSettings() {
  const TBaseDevice* d = SelectedBlock();
  int out = SelectedComp(outputs_);
  if (!d || out < 0 || !outputs_->hasFocus()) return;
  if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption),
                           QStringLiteral("Установить так же выходы всех блоков группы по текущему выходу?"),
                           Buttons::YesNo) != Answer::Yes)
    return;
  CopyTagSettingsToGroup(project_, TypeGroupOfSelected(), *d, static_cast<size_t>(out));
  FillLists(true);
}

}  // namespace mv
