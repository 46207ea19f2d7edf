/*
 * Shows the selected block's inputs and outputs in two seven-column lists in a vertical splitter,
 * filled from the ListContent the block produces, and turns keys, popups, double clicks and header
 * clicks into edits. Rows carry their component index under kCompRole, and every handler reads
 * that back instead of using the row number. Edits go through Document::Change with a step text;
 * group-wide edits use the typeGroup callback's addresses. Keys come in through the event filter:
 * an item of the block type bound to the key wins, then the fixed table kKeys, and bare digits on
 * the inputs list set a constant. Live values go into the debug column whenever LiveValues
 * refreshes, and column widths and the inputs list height are read from and written to settings.
 */
#include "ComponentLists.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ActionTable.h"
#include "Document.h"
#include "LiveValues.h"
#include "Prompts.h"
#include "QtText.h"
#include "RefDialogs.h"
#include "Settings.h"
#include "TagDialogs.h"
#include "blocks/ListCommands.h"
#include "model/ContextHelp.h"
#include "project/Editing.h"
#include "types/TypeItems.h"

namespace mv {

namespace {

// Rows and components are not one to one, so each row stores the index of its component in the
// block's Comps.
constexpr int kCompRole = Qt::UserRole + 3;  // list rows: the component index
// The outputs list paints its tag column in this colour when the cell is not empty.
const QColor kTagGreen(166, 255, 166);
const char kCaption[] = "Система программирования ПЛК Morvantis";
// Folds modifiers and key into one int, the same form eventFilter builds from a key event.
constexpr int K(QKeyCombination k) { return k.toCombined(); }

// The keys of the two lists and what they do.
enum class ListOp { Ref, Tag, Inverter, Empty, Constant, CopyToGroup, InitValue, ToggleTag, Bit, Byte, Word, TagsToGroup };
// inputs picks the list a row applies to, so one key can mean different things on each list.
struct KeyRow {
  bool inputs;
  int key;
  ListOp op;
};
// Alt+W, for instance, toggles the inverter on an input but selects Word on an output, while F4
// edits the tag on both lists.
const KeyRow kKeys[] = {
    {true, Qt::Key_F2, ListOp::Ref},
    {true, Qt::Key_F4, ListOp::Tag},
    {true, K(Qt::ALT | Qt::Key_W), ListOp::Inverter},
    {true, K(Qt::ALT | Qt::Key_E), ListOp::Empty},
    {true, K(Qt::CTRL | Qt::Key_E), ListOp::CopyToGroup},
    {false, Qt::Key_Return, ListOp::InitValue},
    {false, Qt::Key_Enter, ListOp::InitValue},
    {false, Qt::Key_F4, ListOp::Tag},
    {false, K(Qt::ALT | Qt::Key_G), ListOp::ToggleTag},
    {false, K(Qt::ALT | Qt::Key_B), ListOp::Bit},
    {false, K(Qt::ALT | Qt::Key_T), ListOp::Byte},
    {false, K(Qt::ALT | Qt::Key_W), ListOp::Word},
    {false, K(Qt::CTRL | Qt::Key_E), ListOp::CopyToGroup},
    {false, K(Qt::CTRL | Qt::Key_N), ListOp::TagsToGroup},
};

// The combined key includes modifiers, so only an unmodified 0 to 9 falls in the digit range; the
// digit row's key field is not used, as ListKey takes the value from the key itself.
const KeyRow* FindKey(bool inputs, int key) {
  if (inputs && key >= Qt::Key_0 && key <= Qt::Key_9) {
    static const KeyRow digit{true, 0, ListOp::Constant};
    return &digit;
  }
  for (const KeyRow& r : kKeys)
    if (r.inputs == inputs && r.key == key) return &r;
  return nullptr;
}

// Without keepSelection, or with no current row, the first row becomes current; signals are
// blocked, so that choice does not reach OnRow.
void FillList(QTreeWidget* list, const ListContent& lc, bool keepSelection, bool tagColumnColour) {
  int keep = keepSelection && list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : 0;
  QSignalBlocker block(list);
  list->setUpdatesEnabled(false);
  // Rows are reused from the previous fill; extra rows go.
  while (list->topLevelItemCount() > static_cast<int>(lc.rows.size()))
    delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
  QList<QTreeWidgetItem*> added;
  for (size_t r = 0; r < lc.rows.size(); ++r) {
    QTreeWidgetItem* it = static_cast<int>(r) < list->topLevelItemCount() ? list->topLevelItem(static_cast<int>(r)) : nullptr;
    if (!it) {
      it = new QTreeWidgetItem;
      added.append(it);
    }
    // Each row's cols must hold at least seven entries.
    for (int c = 0; c < 7; ++c) it->setText(c, Q(lc.rows[r].cols[static_cast<size_t>(c)]));
    it->setData(0, kCompRole, lc.rows[r].comp);
    if (tagColumnColour) it->setBackground(4, lc.rows[r].cols[4].empty() ? QBrush() : QBrush(kTagGreen));
  }
  list->addTopLevelItems(added);
  // A column too narrow for what it shows grows; a wider one stays as set.
  const QFontMetrics fm(list->font());
  for (int c = 0; c < list->columnCount(); ++c) {
    int want = 0;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
      want = std::max(want, fm.horizontalAdvance(list->topLevelItem(r)->text(c)) + 12);
    if (want > list->header()->sectionSize(c)) list->header()->resizeSection(c, std::min(want, 600));
  }
  list->setUpdatesEnabled(true);
  if (list->topLevelItemCount() > 0) {
    // A kept index past the end of a shorter list falls back to the first row.
    if (keep >= list->topLevelItemCount()) keep = 0;
    list->setCurrentItem(list->topLevelItem(keep));
  }
}

// The list popup's first two items as the block type wants them.
void SetBaseItems(QMenu* menu, const ListContent& lc) {
  QList<QAction*> all = menu->actions();
  for (int i = 0; i < 2 && i < all.size(); ++i) all[i]->setVisible(lc.baseItemsVisible);
  if (!all.isEmpty() && !lc.initValueItem) all[0]->setVisible(false);
  if (all.size() > 1 && !lc.tagItem) all[1]->setVisible(false);
}

}  // namespace

ComponentLists::ComponentLists(Document& doc, ActionTable& actions, MvSettings& settings, const ContextHelp& help,
                               QWidget* parent)
    : QWidget(parent),
      doc_(doc),
      actions_(actions),
      settings_(settings),
      help_(help),
      split_(new QSplitter(Qt::Vertical, this)),
      inputs_(new QTreeWidget(split_)),
      outputs_(new QTreeWidget(split_)),
      inputsMenu_(new QMenu(this)),
      outputsMenu_(new QMenu(this)) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(split_);
  inputs_->setObjectName("ListInp");
  inputs_->setColumnCount(7);
  inputs_->setHeaderLabels({QStringLiteral("Название входа"), "Num", QStringLiteral("Ссылка"), QStringLiteral("Тип"),
                            QStringLiteral("Устройство"), "M", QStringLiteral("Отлд")});
  outputs_->setObjectName("ListComp");
  outputs_->setColumnCount(7);
  outputs_->setHeaderLabels({QStringLiteral("Название выхода"), "Num", QStringLiteral("Тип"), QStringLiteral("Значение"),
                             QStringLiteral("Тэг"), QStringLiteral("Отлд"), QStringLiteral("Текст сообщения")});
  // Default widths; ReadSettings may replace them later.
  const int inWidths[] = {150, 34, 90, 60, 200, 24, 60};
  const int outWidths[] = {150, 34, 80, 80, 110, 60, 160};
  for (int i = 0; i < 7; ++i) {
    inputs_->header()->resizeSection(i, inWidths[i]);
    outputs_->header()->resizeSection(i, outWidths[i]);
  }
  for (QTreeWidget* list : {inputs_, outputs_}) {
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAllColumnsShowFocus(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->header()->setSectionsClickable(true);
    list->installEventFilter(this);
    connect(list, &QTreeWidget::currentItemChanged, this, [this, list] { OnRow(list); });
    // A click on a column header copies the selected component's external tag name.
    connect(list->header(), &QHeaderView::sectionClicked, this, [this, list] {
      const TBaseDevice* d = Shown();
      int c = SelectedComp(list);
      if (d && c >= 0 && c < static_cast<int>(d->Comps.size()))
        QApplication::clipboard()->setText(Q(d->Comps[static_cast<size_t>(c)].OpcTagName()));
    });
    QMenu* menu = list == inputs_ ? inputsMenu_ : outputsMenu_;
    connect(list, &QWidget::customContextMenuRequested, this, [this, list, menu](const QPoint& pt) {
      // No popup without a shown block.
      if (Shown()) menu->exec(list->viewport()->mapToGlobal(pt));
    });
  }
  connect(inputs_, &QTreeWidget::itemDoubleClicked, this, [this] { EditReference(); });
  connect(outputs_, &QTreeWidget::itemDoubleClicked, this, [this] {
    // The outputDoubleClick hook goes first; when it is unset or returns false, the tag is edited
    // instead.
    if (!outputDoubleClick || !outputDoubleClick()) EditTag(outputs_);
  });

  // The popups' first two items.
  auto item = [this](QMenu* menu, const QString& text, const QString& key, std::function<void()> f) {
    // The key after the tab is shown only; the event filter handles the key itself.
    QAction* a = menu->addAction(text + "\t" + key);
    connect(a, &QAction::triggered, this, std::move(f));
  };
  item(inputsMenu_, QStringLiteral("Ссылка"), "F2", [this] { EditReference(); });
  item(inputsMenu_, QStringLiteral("Тэг"), "F4", [this] { EditTag(inputs_); });
  item(outputsMenu_, QStringLiteral("Инит.значение"), "Enter", [this] { EditInitValue(); });
  item(outputsMenu_, QStringLiteral("Тэг"), "F4", [this] { EditTag(outputs_); });

  // The "Правка" items of the lists.
  actions.Bind("actInverter", [this] { ListKey(inputs_, K(Qt::ALT | Qt::Key_W)); });
  actions.Bind("actEmptyInput", [this] { ListKey(inputs_, K(Qt::ALT | Qt::Key_E)); });
  actions.Bind("actToggleTag", [this] { ListKey(outputs_, K(Qt::ALT | Qt::Key_G)); });
  actions.Bind("actBit", [this] { ListKey(outputs_, K(Qt::ALT | Qt::Key_B)); });
  actions.Bind("actByte", [this] { ListKey(outputs_, K(Qt::ALT | Qt::Key_T)); });
  actions.Bind("actWord", [this] { ListKey(outputs_, K(Qt::ALT | Qt::Key_W)); });
  actions.Bind("actCopyValue", [this] { CopyToTypeGroup(); });
  actions.Bind("actCopyTagSettings", [this] { CopyTagSettings(); });

  // The editing forms are made once and reused for every edit.
  refForm_ = std::make_unique<TGetRefForm>(doc.Project(), settings, this);
  tagForm_ = std::make_unique<TSetTagForm>(doc.Project(), this);
  valueForm_ = std::make_unique<TSetValueForm>(this);
  types_ = std::make_unique<TypeItems>(doc, settings, this);
  // Without a runningTagNames callback the type items get an empty optional.
  types_->runningTags = [this] {
    return runningTagNames ? runningTagNames() : std::optional<std::vector<std::string>>();
  };
}

ComponentLists::~ComponentLists() = default;

// Looked up each time, so a block removed from the project reads as null.
const TBaseDevice* ComponentLists::Shown() const { return addr_ < 0 ? nullptr : doc_.Project().Dev(addr_); }

void ComponentLists::ShowBlock(int addr) {
  addr_ = addr;
  // An address not in the project clears both lists, and going to a reference is reported
  // unavailable.
  if (!Shown()) {
    addr_ = -1;
    inputs_->clear();
    outputs_->clear();
    emit goRefAvailable(false);
    return;
  }
  // A newly shown block starts at the first row of each list.
  Fill(*Shown(), false);
}

void ComponentLists::Refresh() {
  const TBaseDevice* d = Shown();
  if (!d) {
    ShowBlock(-1);
    return;
  }
  Fill(*d, true);
}

// Outputs are shown in hex unless decimal_ is set. Menus are rebuilt after the lists, and OnRow
// for the inputs list runs last, as the filled lists send no signals.
void ComponentLists::Fill(const TBaseDevice& d, bool keepSelection) {
  ListContent in = d.ShowInputs();
  ListContent out = d.ShowOutputs(!decimal_);
  FillList(inputs_, in, keepSelection, false);
  FillList(outputs_, out, keepSelection, true);
  SetBaseItems(inputsMenu_, in);
  SetBaseItems(outputsMenu_, out);
  SetExtraItems(inputs_, in.extra);
  SetExtraItems(outputs_, out.extra);
  ShowLiveValues();
  OnRow(inputs_);
}

void ComponentLists::SetLive(const LiveValues* live) {
  live_ = live;
  if (live_) connect(live_, &LiveValues::refreshed, this, &ComponentLists::ShowLiveValues);
}

// Inputs show live text in column 6 and outputs in column 5; only cells whose text differs are
// written, so unchanged rows cause no repaint.
void ComponentLists::ShowLiveValues() {
  if (!live_ || addr_ < 0) return;
  const auto addr = static_cast<uint16_t>(addr_);
  // Only cells whose text changed are touched: the rest of the rows stay as filled.
  auto show = [&](QTreeWidget* list, int column) {
    for (int r = 0, n = list->topLevelItemCount(); r < n; ++r) {
      QTreeWidgetItem* it = list->topLevelItem(r);
      QString text = live_->Text(addr, static_cast<size_t>(it->data(0, kCompRole).toInt()));
      if (it->text(column) != text) it->setText(column, text);
    }
  };
  show(inputs_, 6);
  show(outputs_, 5);
}

// A separator is added before the first such item; these actions survive every SetExtraItems and
// are placed after the type's items.
void ComponentLists::AddOutputsItem(QAction* item) {
  if (outputsOwn_.isEmpty()) {
    auto* sep = new QAction(this);
    sep->setSeparator(true);
    outputsOwn_.append(sep);
    outputsMenu_->addAction(sep);
  }
  outputsOwn_.append(item);
  outputsMenu_->addAction(item);
}

void ComponentLists::SetDecimal(bool decimal) {
  decimal_ = decimal;
  Refresh();
}

int ComponentLists::SelectedComp(QTreeWidget* list) const {
  QTreeWidgetItem* it = list->currentItem();
  // -1 when the list has no current row.
  return it ? it->data(0, kCompRole).toInt() : -1;
}

bool ComponentLists::SelectComp(QTreeWidget* list, size_t comp) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->data(0, kCompRole).toInt() == static_cast<int>(comp)) {
      list->setCurrentItem(list->topLevelItem(i));
      list->scrollToItem(list->topLevelItem(i));
      return true;
    }
  return false;
}

// Finds the output whose component is a variable with this number; focus moves to the outputs list
// and the row is reported at once.
bool ComponentLists::SelectOutputNumber(uint8_t num) {
  const TBaseDevice* d = Shown();
  if (!d) return false;
  for (int i = 0; i < outputs_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* o = outputs_->topLevelItem(i);
    const TDevComp& c = d->Comps[static_cast<size_t>(o->data(0, kCompRole).toInt())];
    if (c.IsVar && c.Num == num) {
      outputs_->setCurrentItem(o);
      outputs_->scrollToItem(o);
      outputs_->setFocus();
      OnRow(outputs_);
      return true;
    }
  }
  return false;
}

void ComponentLists::OnRow(QTreeWidget* list) {
  const TBaseDevice* d = Shown();
  int c = SelectedComp(list);
  if (list == inputs_) {
    bool canGo = false;
    // Going to a reference is possible only when the input refers to a block that exists and has
    // an output with the input's RefNum.
    if (d && c >= 0) {
      const TDevComp& comp = d->Comps[static_cast<size_t>(c)];
      const TBaseDevice* src = comp.RefersToBlock() ? doc_.Project().Dev(comp.RefAddr) : nullptr;
      canGo = src && src->FindOutput(comp.RefNum) >= 0;
    }
    emit goRefAvailable(canGo);
  } else {
    emit outputSelected(c);
  }
  // The context help always follows the row shown, whatever block it belongs to.
  emit help(d && c >= 0 ? Q(help_.Lookup(d->DevType + "\\" + d->Comps[static_cast<size_t>(c)].Name)) : QString());
}

// Does nothing without a shown block; the address is copied first so the edit reaches the block
// through Project().Edit within the change.
void ComponentLists::EditBlock(const QString& step, const std::function<void(TBaseDevice&)>& edit) {
  if (!Shown()) return;
  const uint16_t addr = static_cast<uint16_t>(addr_);
  doc_.Change(step, [&] { edit(*doc_.Project().Edit(addr)); });
}

void ComponentLists::EditReference() {
  int c = SelectedComp(inputs_);
  if (!Shown() || c < 0) return;
  EditBlock(QStringLiteral("ссылка ") + Q(Shown()->Name + "." + Shown()->Comps[static_cast<size_t>(c)].Name),
            [&](TBaseDevice& d) { refForm_->Edit(d, static_cast<size_t>(c), selectedGroup ? selectedGroup() : 0); });
}

void ComponentLists::EditTag(QTreeWidget* list) {
  int c = SelectedComp(list);
  if (!Shown() || c < 0) return;
  // Only variable components take a tag; others get an error message and no change.
  if (!Shown()->Comps[static_cast<size_t>(c)].IsVar) {
    CurrentPrompts().error(this, QStringLiteral("Установка тэга для данного компонента не возможна!"));
    return;
  }
  // The group is collected before the change starts.
  auto group = typeGroup ? typeGroup() : std::vector<uint16_t>{};
  EditBlock(QStringLiteral("тэг ") + Q(Shown()->Name + "." + Shown()->Comps[static_cast<size_t>(c)].Name),
            [&](TBaseDevice& d) { tagForm_->Edit(d, static_cast<size_t>(c), group); });
}

void ComponentLists::EditInitValue() {
  int c = SelectedComp(outputs_);
  const TBaseDevice* d = Shown();
  if (!d || c < 0) return;
  // Only parameters have an initial value; MCHA and MCHB keep their counts to themselves.
  const InitValueDialogKind kind = d->InitValueDialog(c);
  // None means the row has no initial value, and the key or item does nothing.
  if (kind == InitValueDialogKind::None) return;
  // A code or a bit set of the type has a dialog of its own.
  if (types_->EditInitValue(static_cast<unsigned>(addr_), static_cast<size_t>(c), kind)) {
    Refresh();
    return;
  }
  EditBlock(QStringLiteral("начальное значение ") + Q(d->Name + "." + d->Comps[static_cast<size_t>(c)].Name),
            [&](TBaseDevice& b) { valueForm_->Edit(b.Comps[static_cast<size_t>(c)]); });
}

bool ComponentLists::KeyKnown(QTreeWidget* list, int key) const { return FindKey(list == inputs_, key) != nullptr; }

void ComponentLists::SetExtraItems(QTreeWidget* list, const std::vector<ListMenuItem>& extra) {
  QMenu* menu = list == inputs_ ? inputsMenu_ : outputsMenu_;
  QList<QAction*> all = menu->actions();
  // The items of other parts (outputsOwn_) stay, at the end.
  for (int i = 2; i < all.size(); ++i) {
    menu->removeAction(all[i]);
    if (!outputsOwn_.contains(all[i])) all[i]->deleteLater();
  }
  (list == inputs_ ? inputsExtra_ : outputsExtra_) = extra;
  for (const ListMenuItem& item : extra) {
    // A caption of "-" becomes a separator.
    if (item.caption == "-") {
      menu->addSeparator();
      continue;
    }
    // The key is shown only: the list's key handler runs the item.
    QString text = Q(item.caption);
    if (!item.shortcut.empty())
      text += "\t" + QKeySequence(QString::fromStdString(item.shortcut)).toString(QKeySequence::NativeText);
    QAction* a = menu->addAction(text);
    a->setObjectName(QStringLiteral("list") + QString::fromLatin1(ListCmdName(item.command)));
    // The item is captured by value, so the action stays valid after the extra lists are replaced.
    connect(a, &QAction::triggered, this, [this, list, item] { RunTypeItem(list, item); });
  }
  if (list == outputs_) menu->addActions(outputsOwn_);
}

const ListMenuItem* ComponentLists::TypeItemForKey(QTreeWidget* list, int key) const {
  for (const ListMenuItem& item : list == inputs_ ? inputsExtra_ : outputsExtra_) {
    if (item.shortcut.empty()) continue;
    QKeySequence seq(QString::fromStdString(item.shortcut));
    // Only a shortcut of a single key chord can match.
    if (seq.count() == 1 && seq[0].toCombined() == key) return &item;
  }
  return nullptr;
}

void ComponentLists::RunTypeItem(QTreeWidget* list, const ListMenuItem& item) {
  const TBaseDevice* d = Shown();
  if (!d) return;
  const ListSide side = list == inputs_ ? ListSide::Inputs : ListSide::Outputs;
  // The selected component is turned into the type's row number before the type item runs.
  const int row = CompToRow(*d, side, SelectedComp(list));
  const ListMenuItem run = item;  // the item's action goes with the refill
  const int select = types_->Run(static_cast<unsigned>(addr_), run, row);
  Refresh();
  // A non-negative result names a component to select after the refill.
  if (select >= 0) SelectComp(list, static_cast<size_t>(select));
}

bool ComponentLists::ListKey(QTreeWidget* list, int key) {
  // Any key found in the table counts as handled, even when no block or row is there to act on.
  const KeyRow* row = FindKey(list == inputs_, key);
  if (!row) return false;
  const int c = SelectedComp(list);
  const TBaseDevice* d = Shown();
  auto onComp = [&](const char* step, const std::function<bool(TBaseDevice&, size_t)>& f) {
    if (!d || c < 0) return;
    EditBlock(QString::fromUtf8(step) + Q(d->Name + "." + d->Comps[static_cast<size_t>(c)].Name),
              [&](TBaseDevice& b) { f(b, static_cast<size_t>(c)); });
  };
  switch (row->op) {
    case ListOp::Ref: EditReference(); break;
    case ListOp::Tag: EditTag(list); break;
    case ListOp::InitValue: EditInitValue(); break;
    case ListOp::CopyToGroup: CopyToTypeGroup(); break;
    case ListOp::TagsToGroup: CopyTagSettings(); break;
    case ListOp::Inverter: onComp("инвертор ", [](TBaseDevice& b, size_t i) { return ToggleInverter(b, i); }); break;
    case ListOp::Empty: onComp("пустой вход ", [](TBaseDevice& b, size_t i) { return SetInputEmpty(b, i); }); break;
    case ListOp::Constant: {
      // The digit key gives the constant, e.g. Key_7 minus Key_0 sets 7.
      const auto v = static_cast<uint8_t>(key - Qt::Key_0);
      onComp("константа ", [v](TBaseDevice& b, size_t i) { return SetInputConstant(b, i, v); });
      break;
    }
    case ListOp::ToggleTag: onComp("тег ", [](TBaseDevice& b, size_t i) { return ToggleTag(b, i); }); break;
    // Bit, Byte and Word pass kinds 1, 2 and 3.
    case ListOp::Bit: onComp("сохранение Bit ", [](TBaseDevice& b, size_t i) { return ToggleSaveKind(b, i, 1); }); break;
    case ListOp::Byte: onComp("сохранение Byte ", [](TBaseDevice& b, size_t i) { return ToggleSaveKind(b, i, 2); }); break;
    case ListOp::Word: onComp("сохранение Word ", [](TBaseDevice& b, size_t i) { return ToggleSaveKind(b, i, 3); }); break;
  }
  return true;
}

// Acts on whichever list has focus and asks before each copy; answering No stops without copying
// anything.
void ComponentLists::CopyToTypeGroup() {
  const TBaseDevice* d = Shown();
  if (!d) return;
  auto group = typeGroup ? typeGroup() : std::vector<uint16_t>{};
  int out = SelectedComp(outputs_);
  if (outputs_->hasFocus() && out >= 0) {
    if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption),
                             QStringLiteral("Установить одноименные выходы всех блоков группы по текущему выходу?"),
                             Buttons::YesNo) != Answer::Yes)
      return;
    doc_.Change(QStringLiteral("значения выходов в группе"),
                [&] { CopyValueToGroup(doc_.Project(), group, *Shown(), static_cast<size_t>(out)); });
  }
  int in = SelectedComp(inputs_);
  if (inputs_->hasFocus() && in >= 0) {
    if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption),
                             QStringLiteral("Установить одноименные входы всех блоков группы по текущему входу?"),
                             Buttons::YesNo) != Answer::Yes)
      return;
    doc_.Change(QStringLiteral("ссылки входов в группе"),
                [&] { CopyRefToGroup(doc_.Project(), group, *Shown(), static_cast<size_t>(in)); });
  }
}

void ComponentLists::CopyTagSettings() {
  int out = SelectedComp(outputs_);
  // Works only from the outputs list while it has focus, on its selected row.
  if (!Shown() || out < 0 || !outputs_->hasFocus()) return;
  if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption),
                           QStringLiteral("Установить так же выходы всех блоков группы по текущему выходу?"),
                           Buttons::YesNo) != Answer::Yes)
    return;
  auto group = typeGroup ? typeGroup() : std::vector<uint16_t>{};
  doc_.Change(QStringLiteral("тэги выходов в группе"),
              [&] { CopyTagSettingsToGroup(doc_.Project(), group, *Shown(), static_cast<size_t>(out)); });
}

bool ComponentLists::eventFilter(QObject* o, QEvent* e) {
  if ((o == inputs_ || o == outputs_) && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Only Alt, Ctrl and Shift are kept from the modifiers, matching the keys built by K.
    int key = static_cast<int>(k->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier)) | k->key();
    auto* list = static_cast<QTreeWidget*>(o);
    // The list's own keys win over the window's while the list has the focus;
    // Ins and Del belong to the list's items of the block type, and an item
    // of the type wins over a general key of the list.
    const ListMenuItem* item = TypeItemForKey(list, key);
    const bool own = item || KeyKnown(list, key) || key == Qt::Key_Insert || key == Qt::Key_Delete;
    if (e->type() == QEvent::ShortcutOverride) {
      // Accepting the override keeps window shortcuts with the same keys from taking the key while
      // the list has focus.
      if (own) e->accept();
      return own;
    }
    if (item) {
      RunTypeItem(list, *item);
      return true;
    }
    if (ListKey(list, key)) return true;
    // Ins and Del are swallowed even when no type item is bound to them.
    if (own) return true;
  }
  // Gaining focus reports the list's row, so help and the go-to-reference state follow the list in
  // use.
  if ((o == inputs_ || o == outputs_) && e->type() == QEvent::FocusIn) OnRow(static_cast<QTreeWidget*>(o));
  return QWidget::eventFilter(o, e);
}

void ComponentLists::ReadSettings() {
  for (int i = 0; i < 7; ++i) {
    int wi = settings_.Int("MainWin", "ListInpCol" + std::to_string(i), inputs_->header()->sectionSize(i));
    int wo = settings_.Int("MainWin", "ListCompCol" + std::to_string(i), outputs_->header()->sectionSize(i));
    // A stored width is used only between 1 and 2999 pixels; otherwise the current width stays.
    if (wi > 0 && wi < 3000) inputs_->header()->resizeSection(i, wi);
    if (wo > 0 && wo < 3000) outputs_->header()->resizeSection(i, wo);
  }
  // The inputs list keeps its height; the outputs list, usually the longer,
  // takes the rest.
  int listHeight = settings_.Int("MainWin", "ListHeight", 144);
  // A stored height outside 20 to 5000 falls back to 144; the SplitterSize is made only once.
  if (listHeight < 20 || listHeight > 5000) listHeight = 144;
  if (!listHeight_) listHeight_ = new SplitterSize(split_, listHeight);
}

void ComponentLists::WriteSettings() {
  if (listHeight_) settings_.SetInt("MainWin", "ListHeight", listHeight_->Value());
  for (int i = 0; i < 7; ++i) {
    settings_.SetInt("MainWin", "ListInpCol" + std::to_string(i), inputs_->header()->sectionSize(i));
    settings_.SetInt("MainWin", "ListCompCol" + std::to_string(i), outputs_->header()->sectionSize(i));
  }
}

}  // namespace mv
