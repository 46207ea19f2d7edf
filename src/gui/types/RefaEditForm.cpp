/*
 * Runs the REFA configurator, a table widget that edits a RefaTable copy held in table_. Each
 * button follows the same cycle. Collect reads the module, the provider and the rows in their
 * shown order back into table_, one RefaTable method changes it, and Fill rebuilds every grid row
 * from table_ and selects a row. Nothing reaches the document until accept, which applies table_
 * inside one Document::Change; a refusal leaves the dialog open. Rows can be dragged by their
 * header, so the form maps between shown and logical rows wherever it reads the grid.
 */
#include "RefaEditForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Document.h"
#include "Prompts.h"
#include "QtText.h"

namespace mv {

namespace {

const RefaEditorTexts& T() { return kRefaEditorTexts; }

// Column indices of grid_. kInput to kRw are the checkable columns whose headers toggle.
enum Column { kName, kInput, kOutput, kRw, kNum };

QTableWidgetItem* Box(bool on) {
  auto* it = new QTableWidgetItem;
  // Without ItemIsEditable, a box cell changes only through its check mark and cannot be typed
  // into.
  it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  return it;
}

bool Checked(const QTableWidget* g, int row, int column) {
  const QTableWidgetItem* it = g->item(row, column);
  // A missing item counts as unchecked; Text below likewise gives an empty string for one.
  return it && it->checkState() == Qt::Checked;
}

std::string Text(const QTableWidget* g, int row, int column) {
  const QTableWidgetItem* it = g->item(row, column);
  return it ? S(it->text()) : std::string();
}

}  // namespace

TDevRefaEditForm::TDevRefaEditForm(Document& doc, unsigned addr, RefaTable table, RunningTagNames runningTags,
                                   QWidget* parent)
    : QDialog(parent), doc_(doc), addr_(addr), table_(std::move(table)), runningTags_(std::move(runningTags)) {
  setObjectName("TDevRefaEditForm");
  setWindowTitle(Q(table_.caption));

  module_ = new QLineEdit(Q(table_.moduleName), this);
  provider_ = new QComboBox(this);
  for (const char* item : kRefaProviders) provider_->addItem(Q(item));
  // A provider index outside the combo's items falls back to item 0.
  provider_->setCurrentIndex(table_.provider >= 0 && table_.provider < provider_->count() ? table_.provider : 0);
  auto* top = new QGridLayout;
  top->addWidget(new QLabel(Q(T().moduleLabel), this), 0, 0);
  top->addWidget(module_, 0, 1);
  top->addWidget(provider_, 1, 0, 1, 2);
  top->setColumnStretch(1, 1);

  grid_ = new QTableWidget(0, 5, this);
  QStringList headers;
  for (const char* h : T().columns) headers << Q(h);
  grid_->setHorizontalHeaderLabels(headers);
  grid_->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
  // The three box columns get 56 pixels and the number column 60; the name column stretches to
  // fill the rest.
  for (int c = kInput; c <= kNum; ++c) grid_->horizontalHeader()->resizeSection(c, c == kNum ? 60 : 56);
  grid_->horizontalHeader()->setSectionsClickable(true);
  // Dragging a row header changes only the shown order; Collect reads rows by shown place, so the
  // drag is kept.
  grid_->verticalHeader()->setSectionsMovable(true);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  // Sends the grid's key presses to eventFilter, which applies the Down-on-last-row rule.
  grid_->installEventFilter(this);
  connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    // Only the three box columns react to a header click; clicks on the name or number header do
    // nothing.
    if (c >= kInput && c <= kRw) ToggleColumn(c);
  });
  auto* note = new QLabel(Q(T().note), this);
  note->setWordWrap(true);
  auto* left = new QVBoxLayout;
  left->addLayout(top);
  left->addWidget(grid_, 1);
  left->addWidget(note);

  auto* right = new QVBoxLayout;
  auto button = [this, right](const char* caption, std::function<void()> f) {
    auto* b = new QPushButton(Q(caption), this);
    // Not auto-default, so a focused button does not become the dialog's default and Enter does
    // not press it.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, std::move(f));
    right->addWidget(b);
    return b;
  };
  button(T().getTags, [this] { GetTags(); });
  button(T().add, [this] { AddRow(); });
  button(T().remove, [this] { DeleteRow(); });
  button(T().removeAll, [this] { DeleteAll(); });
  button(T().up, [this] { MoveRow(-1); });
  button(T().down, [this] { MoveRow(1); });
  button(T().order, [this] { Order(); });
  button(T().clearNums, [this] { ClearNums(); });
  right->addStretch();
  button(T().ok, [this] { accept(); });
  button(T().cancel, [this] { reject(); });

  auto* l = new QHBoxLayout(this);
  l->addLayout(left, 1);
  l->addLayout(right);
  resize(720, 460);
  // An empty table gets one blank row, so there is always a row to type a name into.
  if (table_.rows.empty()) table_.rows.emplace_back();
  Fill(0);
  grid_->setFocus();
}

int TDevRefaEditForm::CurrentRow() const {
  // The shown place of the current row (rows may have been dragged).
  int logical = grid_->currentRow();
  // Gives -1 when there is no current cell.
  return logical < 0 ? -1 : grid_->verticalHeader()->visualIndex(logical);
}

RefaTable TDevRefaEditForm::Collect() const {
  // Starting from a copy of table_ keeps the fields the widgets do not edit, such as caption.
  RefaTable t = table_;
  t.moduleName = S(module_->text());
  t.provider = provider_->currentIndex();
  t.rows.clear();
  for (int v = 0; v < grid_->rowCount(); ++v) {
    // logicalIndex(v) finds the item row shown at place v. For example, after row 2 is dragged to
    // the top, v = 0 reads logical row 2.
    int r = grid_->verticalHeader()->logicalIndex(v);
    RefaRow row;
    row.name = Text(grid_, r, kName);
    row.input = Checked(grid_, r, kInput);
    row.output = Checked(grid_, r, kOutput);
    row.rw = Checked(grid_, r, kRw);
    row.num = Text(grid_, r, kNum);
    t.rows.push_back(std::move(row));
  }
  return t;
}

void TDevRefaEditForm::Fill(int selectRow, int column) {
  QHeaderView* vh = grid_->verticalHeader();
  grid_->setRowCount(0);
  // Setting the count to 0 first drops every old item, so each row is rebuilt from table_.
  grid_->setRowCount(static_cast<int>(table_.rows.size()));
  // Rows dragged before are shown in their new order now: the header's own
  // order goes back to plain.
  for (int v = 0; v < vh->count(); ++v)
    if (vh->logicalIndex(v) != v) vh->moveSection(vh->visualIndex(v), v);
  for (size_t i = 0; i < table_.rows.size(); ++i) {
    const RefaRow& r = table_.rows[i];
    int row = static_cast<int>(i);
    grid_->setItem(row, kName, new QTableWidgetItem(Q(r.name)));
    grid_->setItem(row, kInput, Box(r.input));
    grid_->setItem(row, kOutput, Box(r.output));
    grid_->setItem(row, kRw, Box(r.rw));
    grid_->setItem(row, kNum, new QTableWidgetItem(Q(r.num)));
  }
  // A selection past the end, for example after deleting the last row, moves to the new last row.
  // An empty table selects nothing.
  if (selectRow >= grid_->rowCount()) selectRow = grid_->rowCount() - 1;
  if (selectRow >= 0) grid_->setCurrentCell(selectRow, column);
}

void TDevRefaEditForm::GetTags() {
  // Only the running system has tags to take.
  std::optional<std::vector<std::string>> names = runningTags_ ? runningTags_() : std::nullopt;
  if (!names) {
    CurrentPrompts().info(this, Q(T().noDebugging));
    return;
  }
  // Collect runs first so that cell edits not yet collected survive the merge of the tag list.
  table_ = Collect();
  table_.TagsFromList(*names);
  Fill(0);
}

void TDevRefaEditForm::AddRow() {
  table_ = Collect();
  // If RefaTable::AddRow refuses, the grid is left as it is and Fill is not called.
  if (!table_.AddRow()) return;
  int last = static_cast<int>(table_.rows.size()) - 1;
  Fill(last, kName);
  // Opens the new row's name cell for typing at once.
  grid_->editItem(grid_->item(last, kName));
}

void TDevRefaEditForm::DeleteRow() {
  int row = CurrentRow();
  if (row < 0) return;
  table_ = Collect();
  // row is a shown place. Collect stores rows in shown order, so the place is also the index into
  // table_.rows.
  table_.DeleteRow(static_cast<size_t>(row));
  Fill(row);
}

void TDevRefaEditForm::DeleteAll() {
  if (CurrentPrompts().ask(this, windowTitle(), Q(T().removeAllQuestion), Buttons::YesNo) != Answer::Yes) return;
  table_ = Collect();
  table_.DeleteAll();
  Fill(0);
}

void TDevRefaEditForm::MoveRow(int dir) {
  int row = CurrentRow();
  if (row < 0) return;
  table_ = Collect();
  if (!table_.MoveRow(static_cast<size_t>(row), dir)) return;
  // The selection follows the moved row to row + dir and keeps the current column, or column 0
  // when there is none.
  Fill(row + dir, grid_->currentColumn() < 0 ? 0 : grid_->currentColumn());
}

void TDevRefaEditForm::Order() {
  table_ = Collect();
  table_.Order();
  Fill(0);
}

void TDevRefaEditForm::ClearNums() {
  int row = CurrentRow();
  table_ = Collect();
  // Unlike the other row commands, this one also runs without a current row, and then selects row
  // 0.
  table_.ClearNums();
  Fill(row < 0 ? 0 : row);
}

void TDevRefaEditForm::ToggleColumn(int column) {
  int row = CurrentRow();
  if (row < 0) return;
  table_ = Collect();
  // The current row is passed to RefaTable::ToggleColumn; what it does with that row is decided
  // there.
  table_.ToggleColumn(column, static_cast<size_t>(row));
  Fill(row, column);
}

void TDevRefaEditForm::accept() {
  // Collected before the change, so the table that is applied is exactly what the widgets show.
  table_ = Collect();
  EditResult r;
  const TBaseDevice* d = doc_.Project().Dev(addr_);
  // The undo step is named "REFA " plus the block's name, or just "REFA " when no device exists at
  // addr_.
  doc_.Change(QStringLiteral("REFA ") + Q(d ? d->Name : std::string()),
              [&] { r = ApplyRefaTable(doc_.Project(), addr_, table_); });
  if (r.refused) {
    CurrentPrompts().error(this, Q(r.message));
    return;
  }
  QDialog::accept();
}

bool TDevRefaEditForm::eventFilter(QObject* o, QEvent* e) {
  // Down on the last row adds a row, as "Добавить" does.
  if (o == grid_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down &&
      static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier && CurrentRow() == grid_->rowCount() - 1) {
    // Only a plain Down on the last shown row adds a row. Returning true consumes the key, so the
    // grid does not also move the cursor.
    AddRow();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

}  // namespace mv
