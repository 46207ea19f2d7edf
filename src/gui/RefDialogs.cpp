/*
 * Two modal pickers over the project's blocks. TGetRefForm edits one component input: a reference
 * to another block's output, a constant byte, or empty. Prepare loads the input and Edit runs the
 * dialog; Set, SetEmpty, SetConst and ToggleInverter write the block's component, mark the project
 * modified and accept. TGetInpForm chooses an input of any block. Tree items in both dialogs carry
 * their level, block address and component index in item data roles. Both read the shared filter
 * presets file at construction and write it back at destruction, and both restore and store their
 * window bounds.
 */
#include "RefDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "GroupTreeCopy.h"
#include "QtText.h"
#include "Settings.h"
#include "model/Groups.h"
#include "model/Order.h"
#include "model/Project.h"
#include "model/ProjectTables.h"
#include "platform/Fs.h"
#include "text/Str.h"

namespace mv {

namespace {

// kCompRole holds the index into the block's Comps vector, not the component's Num. Code that
// needs the Num looks the component up first.
constexpr int kAddrRole = Qt::UserRole;
constexpr int kCompRole = Qt::UserRole + 1;
constexpr int kLevelRole = Qt::UserRole + 3;  // 0 type, 1 block, 2 component

// Shared by every TGetRefForm in the process. FillProjectOutputs records the group it shows, and
// the next Prepare reselects that group, falling back to group 0.
int32_t g_lastRefGroup = 0;

// The presets list shared by both pickers, with its buttons.
QWidget* PresetButtons(QListWidget* list, QLineEdit* expr, const QStringList& captions, QWidget* parent) {
  // Button captions are taken in the order add, replace, delete. Add ignores a blank or
  // whitespace-only expression but stores the untrimmed text. Replace needs a current item. Delete
  // on no current item deletes a null pointer, which does nothing. The container widget is the
  // connection context, so the handlers go away with it.
  auto* w = new QWidget(parent);
  auto* lay = new QHBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* add = new QPushButton(captions[0], w);
  auto* repl = new QPushButton(captions[1], w);
  auto* del = new QPushButton(captions[2], w);
  QObject::connect(add, &QPushButton::clicked, w, [list, expr] {
    if (!expr->text().trimmed().isEmpty()) list->addItem(expr->text());
  });
  QObject::connect(repl, &QPushButton::clicked, w, [list, expr] {
    if (auto* it = list->currentItem()) it->setText(expr->text());
  });
  QObject::connect(del, &QPushButton::clicked, w, [list] { delete list->currentItem(); });
  lay->addWidget(add);
  lay->addWidget(repl);
  lay->addWidget(del);
  return w;
}

void LoadPresets(QListWidget* list, const std::string& path) {
  for (const auto& p : ReadFilterPresets(path)) list->addItem(Q(p));
}

void SavePresets(QListWidget* list, const std::string& path) {
  std::vector<std::string> v;
  for (int i = 0; i < list->count(); ++i) v.push_back(S(list->item(i)->text()));
  // The directory is created before writing, so saving does not depend on the folder already
  // existing.
  MakeDirs(DirName(path));
  WriteFilterPresets(path, v);
}

}  // namespace

TGetRefForm::TGetRefForm(TProject& project, MvSettings& settings, QWidget* parent)
    : QDialog(parent), project_(project), settings_(settings) {
  setWindowTitle(QStringLiteral("Установка входа"));
  setObjectName("TGetRefForm");
  // Both pickers use this same file. Because it is loaded at construction and saved at
  // destruction, presets edited in one dialog reach the other only on its next construction.
  presetsPath_ = settings_.Home().Find("cfg/filters.txt");

  auto* kindBox = new QGroupBox(QStringLiteral("Тип входа"), this);
  auto* kl = new QHBoxLayout(kindBox);
  auto* kindGroup = new QButtonGroup(this);
  const QString kindNames[] = {QStringLiteral("Ссылка"), QStringLiteral("Константа"), QStringLiteral("Пустой вход")};
  for (int k = 0; k < 3; ++k) {
    kinds_[k] = new QRadioButton(kindNames[k], kindBox);
    // Button ids 0..2 equal the Kind values and the page order of pages_, so idClicked can cast
    // the id straight to Kind.
    kindGroup->addButton(kinds_[k], k);
    kl->addWidget(kinds_[k]);
  }
  inverter_ = new QCheckBox(QStringLiteral("Инвертор на входе"), kindBox);
  kl->addWidget(inverter_);
  connect(kindGroup, &QButtonGroup::idClicked, this, [this](int id) { SetKind(static_cast<Kind>(id)); });

  // "Ссылка": the whole project or a filter of outputs, and the output tree.
  tabs_ = new QTabWidget(this);
  auto* whole = new QWidget;
  auto* wl = new QVBoxLayout(whole);
  groups_ = new QTreeWidget(whole);
  groups_->setHeaderHidden(true);
  auto* findGroup = new QPushButton(QStringLiteral("Найти текущую группу"), whole);
  wl->addWidget(groups_);
  wl->addWidget(findGroup);
  connect(findGroup, &QPushButton::clicked, this, [this] { SelectGroupIn(groups_, mainGroup_); });
  // While Prepare refills the group tree, updating_ suppresses the rebuild that each current-item
  // change would otherwise cause. Prepare then rebuilds once through SetKind.
  connect(groups_, &QTreeWidget::currentItemChanged, this, [this] {
    if (!updating_) RebuildOutputs();
  });
  auto* filter = new QWidget;
  auto* fl = new QVBoxLayout(filter);
  filterExpr_ = new QLineEdit(filter);
  filterTmpl_ = new QLineEdit(filter);
  presets_ = new QListWidget(filter);
  auto* choose = new QPushButton(QStringLiteral("Выбрать"), filter);
  auto* ff = new QFormLayout;
  ff->addRow(QStringLiteral("Выражение фильтра"), filterExpr_);
  ff->addRow(QStringLiteral("Шаблон (спец.символ - ^)"), filterTmpl_);
  fl->addLayout(ff);
  fl->addWidget(new QLabel(QStringLiteral("Предустановки фильтра"), filter));
  fl->addWidget(presets_, 1);
  fl->addWidget(PresetButtons(presets_, filterExpr_,
                              {QStringLiteral("Добавить"), QStringLiteral("Заменить"), QStringLiteral("Удалить")},
                              filter));
  fl->addWidget(choose);
  LoadPresets(presets_, presetsPath_);
  // Only the expression text changes here; setText does not emit editingFinished. The output list
  // therefore refreshes only on Return or focus loss in the expression field, or on "Выбрать".
  connect(presets_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
    filterExpr_->setText(Q(ApplyTemplate(S(it->text()), S(filterTmpl_->text()))));
  });
  connect(filterExpr_, &QLineEdit::editingFinished, this, [this] { RebuildOutputs(); });
  connect(choose, &QPushButton::clicked, this, [this] { RebuildOutputs(); });
  tabs_->addTab(whole, QStringLiteral("Весь проект"));
  tabs_->addTab(filter, QStringLiteral("Фильтр выходов"));
  // RebuildOutputs branches on the tab index, so a tab switch must rebuild.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { RebuildOutputs(); });
  outputs_ = new QTreeWidget(this);
  outputs_->setHeaderHidden(true);
  // Children are created lazily on first expansion: type nodes get blocks, block nodes get
  // outputs. Both fillers return early when children already exist, so expanding again does not
  // duplicate items.
  connect(outputs_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) {
    int level = it->data(0, kLevelRole).toInt();
    if (level == 0) ExpandType(it);
    if (level == 1) ExpandBlock(it);
  });
  connect(outputs_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    if (it->data(0, kLevelRole).toInt() == 2) Set();
  });
  auto* refPage = new QWidget;
  auto* rl = new QHBoxLayout(refPage);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->addWidget(tabs_, 2);
  rl->addWidget(outputs_, 3);

  // "Константа": three editors kept in step.
  auto* constPage = new QWidget;
  auto* cf = new QFormLayout(constPage);
  dec_ = new QLineEdit(constPage);
  hex_ = new QLineEdit(constPage);
  bin_ = new QLineEdit(constPage);
  dec_->setPlaceholderText(QStringLiteral("от 0 до 255"));
  hex_->setPlaceholderText(QStringLiteral("от 00 до FF"));
  cf->addRow(QStringLiteral("Десятичное"), dec_);
  cf->addRow(QStringLiteral("Шестнадцатиричное"), hex_);
  cf->addRow(QStringLiteral("Двоичное"), bin_);
  // textEdited fires only on user edits, not on setText. ConstFrom's updates of the other two
  // fields therefore do not set off each other.
  connect(dec_, &QLineEdit::textEdited, this, [this] { ConstFrom(0); });
  connect(hex_, &QLineEdit::textEdited, this, [this] { ConstFrom(1); });
  connect(bin_, &QLineEdit::textEdited, this, [this] { ConstFrom(2); });

  // "Пустой вход": two large buttons to the other pages.
  auto* emptyPage = new QWidget;
  auto* el = new QVBoxLayout(emptyPage);
  auto* toRef = new QPushButton(QStringLiteral("Установить ссылку"), emptyPage);
  auto* toConst = new QPushButton(QStringLiteral("Установить константу"), emptyPage);
  toRef->setMinimumHeight(48);
  toConst->setMinimumHeight(48);
  el->addStretch();
  el->addWidget(toRef);
  el->addWidget(toConst);
  el->addStretch();
  connect(toRef, &QPushButton::clicked, this, [this] { SetKind(kRef); });
  connect(toConst, &QPushButton::clicked, this, [this] { SetKind(kConst); });

  pages_ = new QStackedWidget(this);
  pages_->addWidget(refPage);
  pages_->addWidget(constPage);
  pages_->addWidget(emptyPage);

  auto* buttons = new QHBoxLayout;
  auto* set = new QPushButton(QStringLiteral("Установить"), this);
  set->setDefault(true);
  auto* empty = new QPushButton(QStringLiteral("Пустой"), this);
  auto* c1 = new QPushButton(QStringLiteral("Конст=1"), this);
  auto* c0 = new QPushButton(QStringLiteral("Конст=0"), this);
  auto* inv = new QPushButton(QStringLiteral("Инвертор"), this);
  // The object name lets SetKind find this button with findChild and hide it together with the
  // inverter checkbox.
  inv->setObjectName("InverterButton");
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  for (QPushButton* b : {set, empty, c1, c0, inv, cancel}) buttons->addWidget(b);
  connect(set, &QPushButton::clicked, this, &TGetRefForm::Set);
  connect(empty, &QPushButton::clicked, this, &TGetRefForm::SetEmpty);
  connect(c1, &QPushButton::clicked, this, [this] { SetConst(1); });
  connect(c0, &QPushButton::clicked, this, [this] { SetConst(0); });
  connect(inv, &QPushButton::clicked, this, &TGetRefForm::ToggleInverter);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(kindBox);
  lay->addWidget(pages_, 1);
  lay->addLayout(buttons);
  settings_.RestoreBounds(this, "GetRefWin", QRect(372, 182, 317, 373));
}

TGetRefForm::~TGetRefForm() {
  // The current list is saved on destruction, including presets that were added but never chosen.
  SavePresets(presets_, presetsPath_);
  settings_.StoreBounds(this, "GetRefWin");
}

// The inverter controls are visible only for references. Every switch to kRef rebuilds the output
// tree, which also applies the filter tab's current state.
void TGetRefForm::SetKind(Kind k) {
  kinds_[k]->setChecked(true);
  pages_->setCurrentIndex(k);
  inverter_->setVisible(k == kRef);
  if (QWidget* b = findChild<QWidget*>("InverterButton")) b->setVisible(k == kRef);
  if (k == kRef) RebuildOutputs();
}

// kRef is the fallback when no radio button is checked.
TGetRefForm::Kind TGetRefForm::CurrentKind() const {
  for (int k = 0; k < 3; ++k)
    if (kinds_[k]->isChecked()) return static_cast<Kind>(k);
  return kRef;
}

// The dialog keeps a raw pointer to the block for the later Set and ToggleInverter calls, so the
// block must outlive the dialog's use. Comps.at throws for an out-of-range comp.
void TGetRefForm::Prepare(TBaseDevice& block, size_t comp, int32_t mainGroupId) {
  block_ = &block;
  comp_ = comp;
  mainGroup_ = mainGroupId;
  const TDevComp& c = block.Comps.at(comp);
  curAddr_ = c.RefAddr;
  curNum_ = c.RefNum;
  inverter_->setChecked(c.Invertor);
  updating_ = true;
  FillGroupTree(groups_, project_, Q(project_.Settings.ProjectName));
  if (!SelectGroupIn(groups_, g_lastRefGroup)) SelectGroupIn(groups_, 0);
  updating_ = false;
  // An empty reference counts as kEmpty only with RefNum 0. An empty address with a nonzero RefNum
  // is treated as a reference.
  Kind k = c.IsConstRef() ? kConst : (c.IsEmptyRef() && c.RefNum == 0) ? kEmpty : kRef;
  // The constant editors show the stored byte only for constant inputs; for any other kind they
  // start at 0.
  unsigned v = c.IsConstRef() ? c.RefNum : 0;
  dec_->setText(QString::number(v));
  hex_->setText(Q(Hex2(v)));
  bin_->setText(Q(BinStr(v, 16)));
  // An empty input goes straight to the reference page.
  SetKind(k == kEmpty ? kRef : k);
}

bool TGetRefForm::Edit(TBaseDevice& block, size_t comp, int32_t mainGroupId) {
  Prepare(block, comp, mainGroupId);
  return exec() == QDialog::Accepted;
}

// On the filter tab, the outputs form a flat list. The items are marked level 2 so that Set,
// double-click and SelectOutput treat them as outputs. The current source is preselected by
// matching its address and component Num.
void TGetRefForm::RebuildOutputs() {
  outputs_->clear();
  if (tabs_->currentIndex() == 1) {
    // A flat list of the output variables matching the expression.
    for (const auto& row : FilteredOutputs(project_, S(filterExpr_->text()))) {
      auto* it = new QTreeWidgetItem(outputs_, QStringList(Q(row.text)));
      it->setData(0, kLevelRole, 2);
      it->setData(0, kAddrRole, row.addr);
      it->setData(0, kCompRole, static_cast<int>(row.comp));
      const TDevComp& c = project_.Dev(row.addr)->Comps[row.comp];
      if (row.addr == curAddr_ && c.Num == curNum_) outputs_->setCurrentItem(it);
    }
    return;
  }
  FillProjectOutputs();
}

// Groups the current group's blocks by DevType, then shows one lazily expandable node per type.
// The std::map gives byte order, and stable_sort reorders by UpperText. For example, map order
// "ABD", "abc" becomes "abc", "ABD".
void TGetRefForm::FillProjectOutputs() {
  int32_t group = GroupIdOf(groups_->currentItem());
  g_lastRefGroup = group;
  std::vector<uint16_t> blocks = BlocksOfGroup(project_, group);
  std::map<std::string, std::vector<uint16_t>> byType;
  for (uint16_t a : blocks) byType[project_.Dev(a)->DevType].push_back(a);
  std::vector<std::string> types;
  for (const auto& kv : byType) types.push_back(kv.first);
  std::stable_sort(types.begin(), types.end(), [](const std::string& a, const std::string& b) { return UpperText(a) < UpperText(b); });
  QTreeWidgetItem* current = nullptr;
  for (const auto& t : types) {
    auto* node = new QTreeWidgetItem(outputs_, QStringList(Q(t)));
    node->setData(0, kLevelRole, 0);
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    const TBaseDevice* cur = project_.Dev(curAddr_);
    // Types are unique keys of the map, so at most one node matches the current source's device.
    if (cur && cur->DevType == t) current = node;
  }
  // The node of the current source output is expanded to and selected.
  if (current) {
    // setExpanded emits itemExpanded, which runs ExpandType. That is why the loop below finds
    // block children to search.
    current->setExpanded(true);
    for (int i = 0; i < current->childCount(); ++i)
      if (current->child(i)->data(0, kAddrRole).toUInt() == curAddr_) {
        QTreeWidgetItem* b = current->child(i);
        // Expanding the block likewise fills its outputs through ExpandBlock before they are
        // scanned.
        b->setExpanded(true);
        for (int k = 0; k < b->childCount(); ++k) {
          const TDevComp& c = project_.Dev(curAddr_)->Comps[static_cast<size_t>(b->child(k)->data(0, kCompRole).toInt())];
          if (c.Num == curNum_) outputs_->setCurrentItem(b->child(k));
        }
      }
  }
}

// Reads the blocks again from the currently selected group and keeps those of this node's type.
// They are sorted by Name in plain byte order, unlike the case-folded order of the type nodes.
void TGetRefForm::ExpandType(QTreeWidgetItem* typeNode) {
  if (typeNode->childCount() > 0) return;
  std::string type = S(typeNode->text(0));
  std::vector<uint16_t> blocks;
  for (uint16_t a : BlocksOfGroup(project_, GroupIdOf(groups_->currentItem())))
    if (project_.Dev(a)->DevType == type) blocks.push_back(a);
  std::stable_sort(blocks.begin(), blocks.end(),
                   [&](uint16_t a, uint16_t b) { return project_.Dev(a)->Name < project_.Dev(b)->Name; });
  for (uint16_t a : blocks) {
    auto* it = new QTreeWidgetItem(typeNode, QStringList(Q(project_.Dev(a)->Name)));
    it->setData(0, kLevelRole, 1);
    it->setData(0, kAddrRole, a);
    it->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

// Lists only the components that ReadableOutputs returns for the block, and stores their Comps
// indices.
void TGetRefForm::ExpandBlock(QTreeWidgetItem* blockNode) {
  if (blockNode->childCount() > 0) return;
  uint16_t a = static_cast<uint16_t>(blockNode->data(0, kAddrRole).toUInt());
  for (size_t i : ReadableOutputs(project_, a)) {
    auto* it = new QTreeWidgetItem(blockNode, QStringList(Q(project_.Dev(a)->Comps[i].Name)));
    it->setData(0, kLevelRole, 2);
    it->setData(0, kAddrRole, a);
    it->setData(0, kCompRole, static_cast<int>(i));
  }
}

// Works on either tab's content. In the grouped tree it expands the matching type and block nodes,
// which fills them lazily. Returns false when the address has no device or no output has that Num.
bool TGetRefForm::SelectOutput(uint16_t addr, uint8_t num) {
  const TBaseDevice* d = project_.Dev(addr);
  if (!d) return false;
  for (int t = 0; t < outputs_->topLevelItemCount(); ++t) {
    QTreeWidgetItem* type = outputs_->topLevelItem(t);
    if (type->data(0, kLevelRole).toInt() == 2) {  // the flat list of the filter tab
      if (type->data(0, kAddrRole).toUInt() == addr &&
          d->Comps[static_cast<size_t>(type->data(0, kCompRole).toInt())].Num == num) {
        outputs_->setCurrentItem(type);
        return true;
      }
      continue;
    }
    // Only the type node named after the device's DevType can hold the block.
    if (S(type->text(0)) != d->DevType) continue;
    type->setExpanded(true);
    for (int b = 0; b < type->childCount(); ++b) {
      QTreeWidgetItem* bn = type->child(b);
      if (bn->data(0, kAddrRole).toUInt() != addr) continue;
      bn->setExpanded(true);
      for (int k = 0; k < bn->childCount(); ++k)
        if (d->Comps[static_cast<size_t>(bn->child(k)->data(0, kCompRole).toInt())].Num == num) {
          outputs_->setCurrentItem(bn->child(k));
          return true;
        }
    }
  }
  return false;
}

// which: 0 decimal, 1 hex, 2 binary. The edited field is parsed to 0..255 and the other two are
// rewritten. Decimal is clamped: a LeadingInt of 300 gives 255, and -5 gives 0.
void TGetRefForm::ConstFrom(int which) {
  unsigned v = 0;
  if (which == 0) v = static_cast<unsigned>(std::clamp<int64_t>(LeadingInt(S(dec_->text())), 0, 255));
  // Hex and binary are masked rather than clamped, so larger values wrap: 0x1FF & 0xFF = 0xFF.
  if (which == 1) v = HexToWord(S(hex_->text().toUpper())) & 0xFF;
  if (which == 2) v = BinToInt(S(bin_->text())) & 0xFF;
  if (which != 0) dec_->setText(QString::number(v));
  if (which != 1) hex_->setText(Q(Hex2(v)));
  if (which != 2) bin_->setText(Q(BinStr(v, 8)));
}

// Without a prepared block nothing happens. A constant is read from the hex field, so the fields
// must have been synchronised by ConstFrom. The inverter is cleared for constants and empty
// inputs. For a reference, the component changes only when the current item is an output (level
// 2).
void TGetRefForm::Set() {
  if (!block_) return;
  TDevComp& c = block_->Comps.at(comp_);
  switch (CurrentKind()) {
    case kConst:
      c.Invertor = 0;
      c.RefAddr = kRefConst;
      c.RefNum = static_cast<uint8_t>(HexToWord(S(hex_->text().toUpper())) & 0xFF);
      break;
    case kEmpty:
      c.RefAddr = kRefEmpty;
      c.RefNum = 0;
      c.Invertor = 0;
      break;
    case kRef: {
      QTreeWidgetItem* it = outputs_->currentItem();
      if (it && it->data(0, kLevelRole).toInt() == 2) {
        uint16_t a = static_cast<uint16_t>(it->data(0, kAddrRole).toUInt());
        c.Invertor = inverter_->isChecked();
        c.RefAddr = a;
        // RefNum stores the source component's Num, not its index in Comps.
        c.RefNum = project_.Dev(a)->Comps[static_cast<size_t>(it->data(0, kCompRole).toInt())].Num;
      }
      break;
    }
  }
  project_.Modified = true;
  accept();
}

void TGetRefForm::SetEmpty() {
  // Switching the kind first makes CurrentKind report kEmpty inside Set.
  SetKind(kEmpty);
  Set();
}

void TGetRefForm::SetConst(int v) {
  SetKind(kConst);
  dec_->setText(QString::number(v));
  // Syncs the hex field from the decimal one, because Set reads the constant from hex.
  ConstFrom(0);
  Set();
}

// Flips the stored flag directly, whatever the checkbox shows and whatever the kind, then closes
// the dialog.
void TGetRefForm::ToggleInverter() {
  if (!block_) return;
  TDevComp& c = block_->Comps.at(comp_);
  c.Invertor = c.Invertor ? 0 : 1;
  project_.Modified = true;
  accept();
}

// --- Input picker --------------------------------------------------------

TGetInpForm::TGetInpForm(TProject& project, MvSettings& settings, QWidget* parent)
    : QDialog(parent), project_(project), settings_(settings) {
  setWindowTitle(QStringLiteral("Установка ссылки"));
  presetsPath_ = settings_.Home().Find("cfg/filters.txt");
  tabs_ = new QTabWidget(this);
  auto* gpage = new QWidget;
  auto* gl = new QVBoxLayout(gpage);
  groups_ = new QTreeWidget(gpage);
  groups_->setHeaderHidden(true);
  auto* exp = new QPushButton(QStringLiteral("Exp"), gpage);
  gl->addWidget(groups_);
  gl->addWidget(exp);
  auto* fpage = new QWidget;
  auto* fl = new QVBoxLayout(fpage);
  filterExpr_ = new QLineEdit(fpage);
  filterExpr_->setToolTip(QStringLiteral("Дополнительный фильтр выходов, использующий тип ус-ва и название выхода\n"
                                         "Пример использования: MACH_???_Alarm"));
  presets_ = new QListWidget(fpage);
  auto* upd = new QPushButton(QStringLiteral("Upd"), fpage);
  fl->addWidget(filterExpr_);
  fl->addWidget(presets_, 1);
  fl->addWidget(PresetButtons(presets_, filterExpr_, {"Add", "Repl", "Del"}, fpage));
  fl->addWidget(upd);
  LoadPresets(presets_, presetsPath_);
  // Unlike the reference picker, the preset is copied without a template, and the tree refreshes
  // only on "Upd" or a tab or group change.
  connect(presets_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { filterExpr_->setText(it->text()); });
  connect(upd, &QPushButton::clicked, this, &TGetInpForm::Rebuild);
  tabs_->addTab(gpage, QStringLiteral("Группы"));
  tabs_->addTab(fpage, QStringLiteral("Фильтр"));
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
  const QString sorts[] = {QStringLiteral("Сорт. по адресу"), QStringLiteral("Сорт. по названию"),
                           QStringLiteral("Сорт. по порядку")};
  for (int i = 0; i < 3; ++i) {
    auto* a = new QAction(sorts[i], tree_);
    // Alt+1..Alt+3 select sort modes 0..2, which Rebuild casts to TreeSort. The initial mode is 1.
    a->setShortcut(QKeySequence(Qt::ALT | (Qt::Key_1 + i)));
    connect(a, &QAction::triggered, this, [this, i] {
      sortMode_ = i;
      Rebuild();
    });
    tree_->addAction(a);
  }
  auto* collapse = new QAction(QStringLiteral("Свернуть дерево"), tree_);
  collapse->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
  connect(collapse, &QAction::triggered, tree_, &QTreeWidget::collapseAll);
  tree_->addAction(collapse);
  auto* showAddr = new QAction(QStringLiteral("Показывать адрес"), tree_);
  showAddr->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  showAddr->setCheckable(true);
  connect(showAddr, &QAction::toggled, this, [this](bool on) {
    showAddress_ = on;
    Rebuild();
  });
  tree_->addAction(showAddr);
  empty_ = new QCheckBox(QStringLiteral("Пустые"), this);
  connect(empty_, &QCheckBox::toggled, this, &TGetInpForm::Rebuild);
  connect(tabs_, &QTabWidget::currentChanged, this, &TGetInpForm::Rebuild);
  connect(groups_, &QTreeWidget::currentItemChanged, this, &TGetInpForm::Rebuild);
  // Expands the whole tree and makes the first block item (level 1) current, in tree order.
  auto expandAll = [this] {
    tree_->expandAll();
    QTreeWidgetItemIterator it(tree_);
    for (; *it; ++it)
      if ((*it)->data(0, kLevelRole).toInt() == 1) {
        tree_->setCurrentItem(*it);
        break;
      }
  };
  connect(exp, &QPushButton::clicked, this, expandAll);
  connect(groups_, &QTreeWidget::itemDoubleClicked, this, expandAll);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    if (it->data(0, kLevelRole).toInt() == 2) accept();
  });
  auto* set = new QPushButton(QStringLiteral("Установить"), this);
  set->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  connect(set, &QPushButton::clicked, this, [this] {
    uint16_t a;
    size_t c;
    // Accepts only when an input is current; the values read here are discarded, and Choose reads
    // the choice again.
    if (Chosen(a, c)) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* right = new QVBoxLayout;
  right->addWidget(tree_, 1);
  auto* bl = new QHBoxLayout;
  bl->addWidget(empty_);
  bl->addStretch();
  bl->addWidget(set);
  bl->addWidget(cancel);
  right->addLayout(bl);
  auto* lay = new QHBoxLayout(this);
  lay->addWidget(tabs_, 2);
  lay->addLayout(right, 3);
  // The group tree is filled once, here. Selecting group 0 emits currentItemChanged, which runs
  // Rebuild.
  FillGroupTree(groups_, project_, Q(project_.Settings.ProjectName));
  SelectGroupIn(groups_, 0);
  settings_.RestoreBounds(this, "GetInpWin", QRect(372, 182, 317, 373));
}

TGetInpForm::~TGetInpForm() {
  SavePresets(presets_, presetsPath_);
  settings_.StoreBounds(this, "GetInpWin");
}

// In the grouped view, a new type node starts whenever a block's DevType differs from the previous
// block's. Under an ordering that interleaves types, one type can therefore appear several times:
// types A, B, A give three nodes.
void TGetInpForm::Rebuild() {
  tree_->clear();
  if (tabs_->currentIndex() == 1) {
    for (const auto& row : FilteredInputs(project_, S(filterExpr_->text()), empty_->isChecked())) {
      auto* it = new QTreeWidgetItem(tree_, QStringList(Q(row.text)));
      it->setData(0, kLevelRole, 2);
      it->setData(0, kAddrRole, row.addr);
      it->setData(0, kCompRole, static_cast<int>(row.comp));
    }
    return;
  }
  std::vector<uint16_t> blocks = BlocksOfGroup(project_, GroupIdOf(groups_->currentItem()));
  blocks = BlockTreeOrder(project_, blocks, static_cast<TreeSort>(sortMode_));
  QTreeWidgetItem* type = nullptr;
  for (uint16_t a : blocks) {
    const TBaseDevice* d = project_.Dev(a);
    if (!type || S(type->text(0)) != d->DevType) {
      type = new QTreeWidgetItem(tree_, QStringList(Q(d->DevType)));
      type->setData(0, kLevelRole, 0);
    }
    QString name = showAddress_ ? Q(Hex4(a) + " - " + d->Name) : Q(d->Name);
    auto* bn = new QTreeWidgetItem(type, QStringList(name));
    bn->setData(0, kLevelRole, 1);
    bn->setData(0, kAddrRole, a);
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      if (!c.IsInp || !(c.Access == 0 || c.Access == 2)) continue;
      std::string ref = InputRefText(project_, a, i);
      // With "Пустые" checked, only inputs whose reference text is empty are kept; the filter tab
      // passes the same flag to FilteredInputs.
      if (empty_->isChecked() && !ref.empty()) continue;
      auto* it = new QTreeWidgetItem(bn, QStringList(Q(c.Name + " = " + ref)));
      it->setData(0, kLevelRole, 2);
      it->setData(0, kAddrRole, a);
      it->setData(0, kCompRole, static_cast<int>(i));
    }
  }
}

// Items here are created eagerly, so the iterator also reaches children of collapsed nodes.
bool TGetInpForm::Select(uint16_t addr, size_t comp) {
  QTreeWidgetItemIterator it(tree_);
  for (; *it; ++it)
    if ((*it)->data(0, kLevelRole).toInt() == 2 && (*it)->data(0, kAddrRole).toUInt() == addr &&
        static_cast<size_t>((*it)->data(0, kCompRole).toInt()) == comp) {
      tree_->setCurrentItem(*it);
      return true;
    }
  return false;
}

// addr and comp are written only on success; any item that is not an input leaves them untouched.
bool TGetInpForm::Chosen(uint16_t& addr, size_t& comp) const {
  QTreeWidgetItem* it = tree_->currentItem();
  if (!it || it->data(0, kLevelRole).toInt() != 2) return false;
  addr = static_cast<uint16_t>(it->data(0, kAddrRole).toUInt());
  comp = static_cast<size_t>(it->data(0, kCompRole).toInt());
  return true;
}

// addr and comp go in as the preselection and come out as the choice. On cancel, or when no input
// is current, they keep their incoming values.
bool TGetInpForm::Choose(uint16_t& addr, size_t& comp) {
  Rebuild();
  Select(addr, comp);
  if (exec() != QDialog::Accepted || !Chosen(addr, comp)) return false;
  project_.Modified = true;
  return true;
}

}  // namespace mv
