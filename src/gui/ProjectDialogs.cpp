/*
 * Implements the project dialogs whose items carry block addresses or vector indexes in item data.
 * The order form lists blocks in processing order. A mask search paints matches blue, and moving
 * checked rows sets OrderMark on the moved blocks so they paint yellow; Apply writes the displayed
 * order back. The later-references form lists references to blocks processed later, minus
 * exclusion filters read from a file on open and written back on close. The tag table keeps its
 * filter and sort column in file-level statics so they survive between openings. The references
 * dock lists the inputs that refer to the selected output and rebuilds only when that selection
 * changes.
 */
#include "ProjectDialogs.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "GroupDialogs.h"
#include "Prompts.h"
#include "QtText.h"
#include "Widgets.h"
#include "Settings.h"
#include "project/Editing.h"
#include "project/Factory.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "text/Mask.h"
#include "text/Str.h"
#include "text/Translit.h"

namespace mv {

namespace {

// Holds the block address in most lists, but the index into filterList_ or refs_ in the
// later-references lists, and the joined type and name text in column 1 of the order list.
constexpr int kAddrRole = Qt::UserRole;
// Component index of a tag or reference row.
constexpr int kCompRole = Qt::UserRole + 1;
// Background for rows that match the search mask.
const QColor kBlue(207, 207, 255);
// Background for blocks whose OrderMark is set by a move.
const QColor kYellow(255, 255, 159);

}  // namespace

// --- Processing order ------------------------------------------------------

TOrderForm::TOrderForm(TProject& project, MvSettings& settings, QWidget* parent)
    : QDialog(parent), project_(project), settings_(settings) {
  setWindowTitle(QStringLiteral("Установка порядка обработки"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  list_ = MakeList(this, {QStringLiteral("Адрес"), QStringLiteral("Тип"), QStringLiteral("Название"),
                          QStringLiteral("Поток")});
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->header()->resizeSection(0, 70);
  list_->header()->resizeSection(2, 300);
  // Keys typed into the list are rerouted to the search field by eventFilter.
  list_->installEventFilter(this);
  search_ = new QLineEdit(this);
  connect(search_, &QLineEdit::textChanged, this, [this] { Paint(); });
  connect(search_, &QLineEdit::returnPressed, this, &TOrderForm::SelectMatching);
  // Double-clicking an unchecked row moves the checked rows in front of it; a checked row is
  // ignored, since it would be one of the moved rows.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    if (it->checkState(0) != Qt::Checked) MoveCheckedBefore(list_->indexOfTopLevelItem(it));
  });
  list_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Actions parented to the list appear in its context menu because of the ActionsContextMenu
  // policy.
  auto addAction = [this](const QString& text, std::function<void()> f) {
    auto* a = new QAction(text, list_);
    connect(a, &QAction::triggered, this, f);
    list_->addAction(a);
  };
  addAction(QStringLiteral("Отметить"), [this] { MarkSelected(true); });
  addAction(QStringLiteral("Снять отметку"), [this] { MarkSelected(false); });
  // The current row is the insertion target; without one the action does nothing.
  addAction(QStringLiteral("Перенести отмеченные"), [this] {
    if (list_->currentItem()) MoveCheckedBefore(list_->indexOfTopLevelItem(list_->currentItem()));
  });
  addAction(QStringLiteral("Очистить маркировку"), [this] { ClearMarks(); });

  auto* choose = new QPushButton(QStringLiteral("Выбрать"), this);
  auto* mark = new QPushButton(QStringLiteral("Отметить"), this);
  auto* schema = new QPushButton(QStringLiteral("Схема"), this);
  schema->setToolTip(QStringLiteral("Выделить лог.блоки, отображенные на схеме"));
  auto* reset = new QPushButton(QStringLiteral("Сброс.цвет"), this);
  reset->setToolTip(QStringLiteral("Сбросить выделение желтым цветом"));
  auto* apply = new QPushButton(QStringLiteral("Применить"), this);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  connect(choose, &QPushButton::clicked, this, &TOrderForm::SelectMatching);
  connect(mark, &QPushButton::clicked, this, [this] { MarkSelected(true); });
  connect(schema, &QPushButton::clicked, this, [this] {
    if (shownBlocks) SelectShown(shownBlocks());
  });
  connect(reset, &QPushButton::clicked, this, &TOrderForm::ClearMarks);
  connect(apply, &QPushButton::clicked, this, &TOrderForm::Apply);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Фильтр выделения (тип.название)"), this));
  top->addWidget(search_, 1);
  top->addWidget(choose);
  auto* bottom = new QHBoxLayout;
  for (QPushButton* b : {mark, schema, reset}) bottom->addWidget(b);
  bottom->addStretch();
  bottom->addWidget(apply);
  bottom->addWidget(cancel);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(list_, 1);
  lay->addLayout(bottom);
  // Restores the saved geometry under "OrderWin", or this default rect; the destructor stores it
  // back under the same key.
  settings_.RestoreBounds(this, "OrderWin", QRect(6, 4, 704, 423));
}

TOrderForm::~TOrderForm() { settings_.StoreBounds(this, "OrderWin"); }

void TOrderForm::Fill() {
  // Remembers the current address before clearing, so reopening the dialog keeps the selection on
  // the same block; lastSelected_ starts at 0xFFFF, and that address is then never kept.
  if (QTreeWidgetItem* cur = list_->currentItem()) lastSelected_ = static_cast<uint16_t>(cur->data(0, kAddrRole).toUInt());
  list_->clear();
  QTreeWidgetItem* keep = nullptr;
  for (uint16_t a : BlocksInOrder(project_)) {
    const TBaseDevice* d = project_.Dev(a);
    // Columns are hex address, type, name, and thread number, left blank when ComThread is 0.
    auto* it = new QTreeWidgetItem(list_, {Q(Hex4(a)), Q(d->DevType), Q(d->Name),
                                           d->ComThread ? QString::number(d->ComThread) : QString()});
    it->setCheckState(0, Qt::Unchecked);
    it->setData(0, kAddrRole, a);
    // The type and name joined with a dot are the text the search mask is matched against.
    it->setData(1, kAddrRole, Q(d->DevType + "." + d->Name));
    if (a == lastSelected_) keep = it;
  }
  if (keep) {
    list_->setCurrentItem(keep);
    list_->scrollToItem(keep);
  }
  // New items have no background yet, so colours are applied after every refill.
  Paint();
}

// Returns addresses in the order shown, which after moves differs from the project's stored order
// until Apply.
std::vector<uint16_t> TOrderForm::Rows() const {
  std::vector<uint16_t> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    rows.push_back(static_cast<uint16_t>(list_->topLevelItem(i)->data(0, kAddrRole).toUInt()));
  return rows;
}

void TOrderForm::Paint() {
  std::string mask = S(search_->text());
  // A blank mask paints nothing blue, leaving only the yellow order marks.
  bool searching = !IsBlank(mask);
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = list_->topLevelItem(i);
    const TBaseDevice* d = project_.Dev(it->data(0, kAddrRole).toUInt());
    QColor c = Qt::white;
    // A mask match wins over an order mark when both apply.
    if (searching && MatchMaskList(S(it->data(1, kAddrRole).toString()), mask))
      c = kBlue;
    else if (d && d->OrderMark)
      c = kYellow;
    // Colours all four columns so the whole row is tinted.
    for (int col = 0; col < 4; ++col) it->setBackground(col, c);
  }
}

void TOrderForm::SelectMatching() {
  std::string mask = S(search_->text());
  list_->clearSelection();
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = list_->topLevelItem(i);
    // A blank mask selects every row.
    if (IsBlank(mask) || MatchMaskList(S(it->data(1, kAddrRole).toString()), mask)) it->setSelected(true);
  }
}

void TOrderForm::MarkSelected(bool checked) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = list_->topLevelItem(i);
    // Marking replaces every check state: selected rows become checked and all others unchecked.
    // Unmarking only unchecks selected rows and leaves other checks as they are.
    if (checked)
      it->setCheckState(0, it->isSelected() ? Qt::Checked : Qt::Unchecked);
    else if (it->isSelected())
      it->setCheckState(0, Qt::Unchecked);
  }
}

bool TOrderForm::MoveCheckedBefore(int row) {
  std::vector<uint16_t> rows = Rows();
  std::vector<bool> checked;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) checked.push_back(list_->topLevelItem(i)->checkState(0) == Qt::Checked);
  std::vector<uint16_t> moved;
  // The qualified call reaches the free function, not this member. It rearranges rows, which is
  // then taken as the new order, and reports the moved addresses. A negative row or a false result
  // leaves the list unchanged.
  if (row < 0 || !mv::MoveCheckedBefore(rows, checked, static_cast<size_t>(row), &moved)) return false;
  std::set<uint16_t> movedSet(moved.begin(), moved.end());
  // Moved blocks keep OrderMark, and so stay yellow, until ClearMarks.
  for (uint16_t a : moved) project_.Dev(a)->OrderMark = true;
  // Rebuild the rows in the new order, keeping the check marks.
  std::vector<QTreeWidgetItem*> items;
  while (list_->topLevelItemCount()) items.push_back(list_->takeTopLevelItem(0));
  // Items are re-added in the new order rather than rebuilt, so their check states survive; the
  // nested search is quadratic in the row count.
  for (uint16_t a : rows)
    for (QTreeWidgetItem* it : items)
      if (it->data(0, kAddrRole).toUInt() == a) list_->addTopLevelItem(it);
  Paint();
  return true;
}

void TOrderForm::ClearMarks() {
  // Clears the mark on every block of the project, not only on the rows listed, so no block stays
  // yellow on the next Fill.
  for (const TBaseDevice* d : project_.Blocks())
    if (d) d->OrderMark = false;
  Paint();
}

void TOrderForm::SelectShown(const std::vector<uint16_t>& shown) {
  std::set<uint16_t> s(shown.begin(), shown.end());
  list_->clearSelection();
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = list_->topLevelItem(i);
    if (s.count(static_cast<uint16_t>(it->data(0, kAddrRole).toUInt()))) it->setSelected(true);
  }
  // Focus goes to the list so the selection shows and typed keys again pass through the event
  // filter.
  list_->setFocus();
}

void TOrderForm::Apply() {
  // The displayed order is written to the project; order marks are left as they are.
  ApplyOrder(project_, Rows());
  accept();
}

void TOrderForm::keyPressEvent(QKeyEvent* e) { QDialog::keyPressEvent(e); }

bool TOrderForm::eventFilter(QObject* o, QEvent* e) {
  // Printable characters typed into the list go to the search field.
  if (o == list_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Backspace) {
      search_->setText(search_->text().left(search_->text().size() - 1));
      return true;
    }
    QString t = k->text();
    // Only printable text without Ctrl or Alt is taken, so arrows and shortcuts still work in the
    // list; Shift is allowed so capitals can be typed.
    if (!t.isEmpty() && t[0].isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      search_->setText(search_->text() + t);
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// --- References to later blocks --------------------------------------------

TLaterRefsForm::TLaterRefsForm(TProject& project, std::string filtersPath, QWidget* parent)
    : QDialog(parent), project_(project), filtersPath_(std::move(filtersPath)) {
  setWindowTitle(QStringLiteral("Ссылки на устройства с более поздним порядком обработки"));
  report_ = MakeList(this, {QStringLiteral("Исходный компонент"), QStringLiteral("Ссылка на компонент")});
  report_->header()->resizeSection(0, 320);
  filters_ = MakeList(this, {QStringLiteral("Фильтр исходного компонента"), QStringLiteral("Фильтр ссылки")});
  filters_->header()->resizeSection(0, 320);
  // Filters come from the file once, on open; later edits change only the in-memory list until the
  // destructor writes it.
  filterList_ = ReadExclusionFilters(filtersPath_);
  auto* plus = new QPushButton("+", this);
  auto* minus = new QPushButton("-", this);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  connect(plus, &QPushButton::clicked, this, [this] {
    ExclusionFilter f;
    // A new filter is added only when the editor is accepted.
    if (EditFilter(f)) {
      filterList_.push_back(f);
      Recompute();
    }
  });
  connect(minus, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* it = filters_->currentItem();
    if (!it) return;
    // The item holds the filter's index in filterList_, not its row, because FillFilters sorts the
    // rows; Recompute then renumbers the items.
    filterList_.erase(filterList_.begin() + it->data(0, kAddrRole).toInt());
    Recompute();
  });
  connect(filters_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    // The filter is edited in place through the reference, and the report is recomputed only on
    // OK.
    ExclusionFilter& f = filterList_[static_cast<size_t>(it->data(0, kAddrRole).toInt())];
    if (EditFilter(f)) Recompute();
  });
  connect(report_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    // The block is the one whose address is the first four characters of the source text.
    const LaterRef& r = refs_[static_cast<size_t>(it->data(0, kAddrRole).toInt())];
    if (goTo) goTo(HexToWord(r.source.substr(0, 4)), r.comp);
    // The dialog closes after handing the target to goTo.
    accept();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* fb = new QHBoxLayout;
  fb->addWidget(plus);
  fb->addWidget(minus);
  fb->addStretch();
  fb->addWidget(close);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(report_, 3);
  lay->addWidget(filters_, 1);
  lay->addLayout(fb);
  resize(760, 480);
  // Builds the report once with the loaded filters.
  Recompute();
}

TLaterRefsForm::~TLaterRefsForm() {
  // Runs on every close, accepted or not, so filter edits always persist; the folder is created
  // first in case it does not exist.
  MakeDirs(DirName(filtersPath_));
  WriteExclusionFilters(filtersPath_, filterList_);
}

bool TLaterRefsForm::EditFilter(ExclusionFilter& f) {
  QDialog d(this);
  d.setWindowTitle(QStringLiteral("Параметры фильтра"));
  auto* src = new QLineEdit(Q(f.sourceMask), &d);
  auto* ref = new QLineEdit(Q(f.refMask), &d);
  auto* form = new QFormLayout(&d);
  form->addRow(QStringLiteral("Фильтр исходного компонента"), src);
  form->addRow(QStringLiteral("Фильтр ссылки"), ref);
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  connect(b, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  form->addRow(b);
  // On Cancel the filter keeps its old masks, and a new empty filter is dropped by the caller.
  if (d.exec() != QDialog::Accepted) return false;
  f.sourceMask = S(src->text());
  f.refMask = S(ref->text());
  return true;
}

void TLaterRefsForm::FillFilters() {
  filters_->clear();
  for (size_t i = 0; i < filterList_.size(); ++i) {
    auto* it = new QTreeWidgetItem(filters_, {Q(filterList_[i].sourceMask), Q(filterList_[i].refMask)});
    it->setData(0, kAddrRole, static_cast<int>(i));
  }
  // Sorting by source mask happens after each item got its index, so every row still points at its
  // own filter.
  filters_->sortItems(0, Qt::AscendingOrder);
}

void TLaterRefsForm::Recompute() {
  FillFilters();
  // All filters are applied on each recompute; the report rows are numbered to match refs_.
  refs_ = LaterReferences(project_, filterList_);
  report_->clear();
  for (size_t i = 0; i < refs_.size(); ++i) {
    auto* it = new QTreeWidgetItem(report_, {Q(refs_[i].source), Q(refs_[i].reference)});
    it->setData(0, kAddrRole, static_cast<int>(i));
  }
}

// --- Summary table of tags -----------------------------------------------------

namespace {
// File-level statics persist between dialog instances within the process; "*" shows every tag, and
// a column of -1 means unsorted.
QString g_tagFilter = "*";
int g_tagSortColumn = -1;
}  // namespace

TTagTableForm::TTagTableForm(TProject& project, bool hexMode, QWidget* parent)
    : QDialog(parent), project_(project), hex_(hexMode) {
  setWindowTitle(QStringLiteral("Сводная таблица тегов"));
  setMinimumSize(750, 461);
  filter_ = new QLineEdit(g_tagFilter, this);
  table_ = MakeList(this, {QStringLiteral("Адрес"), QStringLiteral("Тип"), QStringLiteral("Название"),
                           QStringLiteral("Выход"), QStringLiteral("Значение")});
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->header()->resizeSection(2, 260);
  // Header clicks become SortBy calls with the clicked column index.
  table_->header()->setSectionsClickable(true);
  connect(table_->header(), &QHeaderView::sectionClicked, this, &TTagTableForm::SortBy);
  typed_ = new QLabel(this);
  QFont big = typed_->font();
  big.setPointSize(big.pointSize() * 2);
  typed_->setFont(big);
  // Each filter edit is remembered for the next opening, resets the typed search prefix and
  // rebuilds the rows.
  connect(filter_, &QLineEdit::textChanged, this, [this] {
    g_tagFilter = filter_->text();
    typed_->clear();
    Rebuild();
  });
  auto* all = new QPushButton(QStringLiteral("Все теги"), this);
  auto* addrs = new QPushButton(QStringLiteral("Адреса"), this);
  auto* dec = new QPushButton("Dec", this);
  auto* hex = new QPushButton("Hex", this);
  auto* eq = new QPushButton(QStringLiteral("Эквиваленты"), this);
  auto* exp = new QPushButton(QStringLiteral("Экспорт"), this);
  auto* edit = new QPushButton(QStringLiteral("Изменить"), this);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  // The preset buttons only set the filter text; the textChanged handler does the rebuild.
  connect(all, &QPushButton::clicked, this, [this] { filter_->setText("*"); });
  connect(addrs, &QPushButton::clicked, this, [this] { filter_->setText("*.Chnl*;*.Channel*"); });
  // Dec and Hex switch the value format, tell the owner and rebuild so values are reformatted.
  connect(dec, &QPushButton::clicked, this, [this] {
    hex_ = false;
    if (modeChanged) modeChanged(false);
    Rebuild();
  });
  connect(hex, &QPushButton::clicked, this, [this] {
    hex_ = true;
    if (modeChanged) modeChanged(true);
    Rebuild();
  });
  connect(eq, &QPushButton::clicked, this, &TTagTableForm::Equivalents);
  connect(exp, &QPushButton::clicked, this, [this] {
    QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт"));
    // Exports the rows as currently filtered and sorted; a cancelled file dialog writes nothing.
    if (!f.isEmpty()) WriteFileAtomic(f.toStdString(), ExportText());
  });
  // The owner's editor changes the initial value; afterwards only this row's value column is
  // refreshed, in the current format. With no current row or no callback nothing happens.
  auto editRow = [this] {
    QTreeWidgetItem* it = table_->currentItem();
    if (!it || !editValue) return;
    uint16_t a = static_cast<uint16_t>(it->data(0, kAddrRole).toUInt());
    size_t c = static_cast<size_t>(it->data(0, kCompRole).toInt());
    editValue(a, c);
    it->setText(4, Q(project_.Dev(a)->FormatInitValue(c, hex_)));
  };
  connect(edit, &QPushButton::clicked, this, editRow);
  connect(table_, &QTreeWidget::itemDoubleClicked, this, editRow);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* top = new QHBoxLayout;
  top->addWidget(filter_, 1);
  for (QPushButton* b : {all, addrs, dec, hex}) top->addWidget(b);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(typed_, 1);
  for (QPushButton* b : {eq, exp, edit, close}) bottom->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(table_, 1);
  lay->addLayout(bottom);
  resize(820, 520);
  Rebuild();
}

void TTagTableForm::Rebuild() {
  // Rows are fetched afresh using the filter mask and formatted in the current hex or decimal
  // mode.
  rows_ = TagTableRows(project_, S(filter_->text()), hex_);
  // The column index is cast straight to TagSort, so the header column order must match that
  // enum's values.
  if (g_tagSortColumn >= 0) SortTagRows(project_, rows_, static_cast<TagSort>(g_tagSortColumn));
  table_->clear();
  for (const auto& r : rows_) {
    auto* it = new QTreeWidgetItem(table_, {Q(r.address), Q(r.type), Q(r.name), Q(r.output), Q(r.value)});
    it->setData(0, kAddrRole, r.addr);
    it->setData(0, kCompRole, static_cast<int>(r.comp));
  }
  const QString captions[] = {QStringLiteral("Адрес"), QStringLiteral("Тип"), QStringLiteral("Название"),
                              QStringLiteral("Выход"), QStringLiteral("Значение")};
  // The sorted column's caption gets a "* " prefix; with no sort column none does.
  for (int c = 0; c < 5; ++c)
    table_->headerItem()->setText(c, (c == g_tagSortColumn ? QStringLiteral("* ") : QString()) + captions[c]);
}

void TTagTableForm::SortBy(int column) {
  g_tagSortColumn = column;
  Rebuild();
}

// The marked row indexes are turned into address and component keys before Rebuild replaces rows_.
// The selection is then set by key, selecting matching rows and deselecting all others.
void TTagTableForm::Equivalents() {
  std::vector<size_t> marked = EquivalentRows(rows_);
  std::set<std::pair<uint16_t, size_t>> keys;
  for (size_t i : marked) keys.insert({rows_[i].addr, rows_[i].comp});
  Rebuild();
  for (int i = 0; i < table_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = table_->topLevelItem(i);
    it->setSelected(keys.count({static_cast<uint16_t>(it->data(0, kAddrRole).toUInt()),
                                static_cast<size_t>(it->data(0, kCompRole).toInt())}) > 0);
  }
}

std::string TTagTableForm::ExportText() const { return TagTableExport(rows_); }

// Works on the name column by case-sensitive prefix and moves to the first match. Backspace down
// to an empty prefix matches the first row, since every text starts with an empty string. Other
// keys get the default dialog handling.
void TTagTableForm::keyPressEvent(QKeyEvent* e) {
  // Typed characters find the first row whose block name begins with them.
  if (e->key() == Qt::Key_Backspace) {
    typed_->setText(typed_->text().left(typed_->text().size() - 1));
  } else if (!e->text().isEmpty() && e->text()[0].isPrint()) {
    typed_->setText(typed_->text() + e->text());
  } else {
    QDialog::keyPressEvent(e);
    return;
  }
  for (int i = 0; i < table_->topLevelItemCount(); ++i)
    if (table_->topLevelItem(i)->text(2).startsWith(typed_->text())) {
      table_->setCurrentItem(table_->topLevelItem(i));
      table_->scrollToItem(table_->topLevelItem(i));
      break;
    }
}

// --- Text window and references panel -------------------------------------------

TTextForm::TTextForm(const QString& caption, const QString& text, bool monospace, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  text_ = new QPlainTextEdit(text, this);
  text_->setReadOnly(true);
  // No wrapping, so report lines stay whole and columns line up.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Monospace is used only when the caller asks for it.
  if (monospace) text_->setFont(QFont("Courier New"));
  auto* ok = new QPushButton(QStringLiteral("Ок"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(text_, 1);
  lay->addWidget(ok, 0, Qt::AlignRight);
  resize(500, 600);
}

TReferentForm::TReferentForm(TProject& project, QWidget* parent)
    : QDockWidget(QStringLiteral("Ссылки"), parent), project_(project) {
  setObjectName("ReferentWin");
  list_ = MakeList(this, {"i", QStringLiteral("Тип"), QStringLiteral("Устройство\\компонент")});
  list_->header()->resizeSection(0, 20);
  list_->header()->resizeSection(1, 60);
  setWidget(list_);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) {
    if (goTo) goTo(static_cast<uint16_t>(it->data(0, kAddrRole).toUInt()), static_cast<size_t>(it->data(0, kCompRole).toInt()));
  });
}

// Only a component that is a variable shows references; anything else, or no block or no
// component, leaves the list empty.
void TReferentForm::Show(const TBaseDevice* block, int comp) {
  // -1 stands for no block and no component; real addresses are never negative.
  int addr = block ? block->Addr : -1;
  const TDevComp* c = block && comp >= 0 ? &block->Comps[static_cast<size_t>(comp)] : nullptr;
  int num = c ? c->Num : -1;
  bool isVar = c && c->IsVar;
  // Skips the rebuild when address, component number and variable flag are unchanged. Invalidate
  // sets the address to -2, which never matches, so the next call rebuilds.
  if (addr == lastAddr_ && num == lastNum_ && isVar == lastVar_) return;
  lastAddr_ = addr;
  lastNum_ = num;
  lastVar_ = isVar;
  list_->clear();
  if (!isVar) return;
  // The component's Num, not its index in Comps, identifies the output to look up.
  for (const auto& r : ReferringInputs(project_, static_cast<uint16_t>(addr), static_cast<uint8_t>(num))) {
    auto* it = new QTreeWidgetItem(list_, {Q(r.inv), Q(r.type), Q(r.text)});
    it->setData(0, kAddrRole, r.addr);
    it->setData(0, kCompRole, static_cast<int>(r.comp));
  }
}

}  // namespace mv
