/*
 * Builds the main window of a tag viewer: connection fields, a local filter, counters, and a
 * Name/Type/Value table of the client's tags. The constructor reads the ini file, then the
 * command-line overrides; closing or destroying the window saves the fields once. ConnectClick
 * configures link_'s client and starts the timer, and TimerTick polls the link, rebuilds the table
 * when the tag list changes and refreshes values. Value edits go through ValueDelegate to
 * EditStarted and EditCommitted; editState_ (0 idle, 1 editing, 2 just written) keeps
 * RefreshValues off that row. Each row stores its tag's table index under kPosRole, so rows are
 * found again after sorting or dragging.
 */
#include "ViewerWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "ViewerText.h"
#include "text/Cp1251.h"
#include "platform/Ini.h"
#include "text/Str.h"

namespace mv::viewer {
namespace {

// Core text is Windows-1251; the window shows Unicode.
QString Q(const std::string& cp1251) { return QString::fromStdString(cp1251::toUtf8(cp1251)); }
std::string A(const QString& s) { return cp1251::fromUtf8(s.toStdString()); }

// Stored in the Name cell: the tag's index in the tag table, or -1 on the placeholder row.
constexpr int kPosRole = Qt::UserRole;
// Ini sections: one for the fields, one for the window geometry.
const char* const kSection = "JtbustcpClient";
const char* const kWindow = "MainForm";
// The window's design bounds.
constexpr int kLeft = 120, kTop = 80, kWidth = 1000, kHeight = 620;

// Green offers Connect while disconnected; red offers Disconnect while connected.
const QColor kConnectGreen(128, 255, 128);
const QColor kDisconnectRed(255, 66, 66);

// A value cell: sorted as numbers where both cells hold numbers, numbers
// before texts, texts by their text.
class ValueItem : public QTableWidgetItem {
 public:
  // Example: "2" < "10" as numbers, not as text, and "12" sorts before "abc".
  bool operator<(const QTableWidgetItem& other) const override {
    double a = 0, b = 0;
    bool an = Number(text(), a), bn = Number(other.text(), b);
    if (an && bn) return a < b;
    // A number sorts before a text, so in ascending order all numbers come first.
    if (an != bn) return an;
    return QTableWidgetItem::operator<(other);
  }

 private:
  static bool Number(const QString& s, double& v) {
    bool ok = false;
    // The C locale reads "1.5" whatever the user's locale is; "1,5" counts as text.
    v = QLocale::c().toDouble(s.trimmed(), &ok);
    // "nan" and "inf" read as numbers but would break the order.
    return ok && std::isfinite(v);
  }
};

// Minimum and initial width of the Name column.
constexpr int kNameWidth = 200;

// The Base role is the background that edits, tables and combo boxes paint.
void SetBase(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, c);
  w->setPalette(p);
}

}  // namespace

void ClickPanel::mousePressEvent(QMouseEvent* e) {
  QLabel::mousePressEvent(e);
  // Emitted on each press, not on release.
  emit clicked();
}

QWidget* ValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  // Emitted before the editor exists, so the row is marked before any refresh can write it.
  emit editStarted(index);
  return QStyledItemDelegate::createEditor(parent, option, index);
}

void ValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  // The committed text goes to the tag first: storing it may re-sort the rows.
  auto* line = qobject_cast<QLineEdit*>(editor);
  // Only line-edit editors pass their text to the tag.
  if (line) emit editCommitted(index, line->text());
  QStyledItemDelegate::setModelData(editor, model, index);
}

ViewerWindow::ViewerWindow(QString iniPath, const QStringList& args, QWidget* parent)
    : QMainWindow(parent), iniPath_(std::move(iniPath)) {
  setWindowTitle("JTBusTcp Viewer");
  // The widgets must exist before LoadSettings fills them; ApplyLook then paints the disconnected
  // look.
  BuildWindow();
  LoadSettings(args);
  ApplyLook();
  pnlTotal->setText("0");
  pnlListSize->setText("0");
}

ViewerWindow::~ViewerWindow() {
  link_.Stop();
  // After closeEvent has already saved, saved_ makes this save do nothing.
  SaveSettings();
}

void ViewerWindow::BuildWindow() {
  auto* central = new QWidget(this);
  auto* top = new QGridLayout;
  // Puts the caption in column `col` and the edit in `col + 1`.
  auto field = [&](const char* caption, int row, int col) {
    auto* label = new QLabel(caption, central);
    auto* edit = new QLineEdit(central);
    edit->setMinimumWidth(150);
    top->addWidget(label, row, col);
    top->addWidget(edit, row, col + 1);
    return edit;
  };
  edHost = field("Host", 0, 0);
  edPort = field("Port", 1, 0);
  edPeriod = field("Update period (ms)", 2, 0);
  edRemoteFilter = field("Remote Filter (regex)", 0, 2);
  edClientDescr = field("Client Description", 1, 2);
  top->addWidget(new QLabel("Local Filter (wildcards)", central), 2, 2);
  cmbLocalFilter = new QComboBox(central);
  cmbLocalFilter->setEditable(true);
  cmbLocalFilter->setInsertPolicy(QComboBox::NoInsert);
  cmbLocalFilter->setMinimumWidth(150);
  // Keys reach the combo box first and its line edit through it.
  cmbLocalFilter->installEventFilter(this);
  cmbLocalFilter->lineEdit()->installEventFilter(this);
  top->addWidget(cmbLocalFilter, 2, 3);

  pnlConnect = new ClickPanel("Connect", central);
  pnlConnect->setAlignment(Qt::AlignCenter);
  pnlConnect->setAutoFillBackground(true);
  pnlConnect->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlConnect->setLineWidth(2);
  pnlConnect->setMinimumSize(120, 48);
  pnlConnect->setCursor(Qt::PointingHandCursor);
  QFont big = pnlConnect->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 2);
  pnlConnect->setFont(big);
  // Spans rows 0 and 1 in column 4.
  top->addWidget(pnlConnect, 0, 4, 2, 1);

  auto counter = [&](const char* caption, int col) {
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(caption, central));
    auto* panel = new QLabel("0", central);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    box->addWidget(panel);
    top->addLayout(box, 2, col);
    return panel;
  };
  pnlTotal = counter("Total tags", 4);
  pnlListSize = counter("Filtered locally", 5);

  memo = new QPlainTextEdit(central);
  memo->setReadOnly(true);
  memo->setPlainText(
      "Command Line Arguments:\n -host=localhost\n -port=30000\n -period=500\n -filter=.*\n -descr=jtviewer\n"
      " -localfilter=*\n -start");
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Sized to show eight lines of the argument summary.
  memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 8 + 12);
  memo->setMinimumWidth(memo->fontMetrics().horizontalAdvance("Command Line Arguments:") + 30);
  top->addWidget(memo, 0, 6, 3, 1);

  // Starts with one row, which FillTable keeps as a blank placeholder while nothing is listed.
  grid = new QTableWidget(1, 3, central);
  grid->setHorizontalHeaderLabels({"Name", "Type", "Value"});
  grid->setColumnWidth(0, kNameWidth);
  grid->setColumnWidth(1, 80);
  grid->setColumnWidth(2, 180);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->horizontalHeader()->setSortIndicatorShown(true);
  // No column is sorted until a header is clicked: the rows keep the
  // table's order by name.
  grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  grid->verticalHeader()->setSectionsMovable(true);  // rows can be dragged
  grid->verticalHeader()->setDefaultSectionSize(22);
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  auto* delegate = new ValueDelegate(grid);
  // Only the Value column reports edits to the window.
  grid->setItemDelegateForColumn(2, delegate);
  connect(delegate, &ValueDelegate::editStarted, this, &ViewerWindow::EditStarted);
  connect(delegate, &ValueDelegate::editCommitted, this, &ViewerWindow::EditCommitted);
  connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, QAbstractItemDelegate::EndEditHint h) {
    // An edit left with Escape writes nothing.
    if (h == QAbstractItemDelegate::RevertModelCache && editState_ == 1) {
      editState_ = 0;
      editedPos_ = -1;
    }
  });
  grid->setSortingEnabled(true);

  grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction("Copy to clipboard", grid);
  copy->setShortcut(QKeySequence("Ctrl+C"));
  // Ctrl+C and Ctrl+A act only while the table has focus; the context menu shows both actions.
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, &ViewerWindow::CopyToClipboard);
  auto* all = new QAction("Select all", grid);
  all->setShortcut(QKeySequence("Ctrl+A"));
  all->setShortcutContext(Qt::WidgetShortcut);
  connect(all, &QAction::triggered, grid, &QTableWidget::selectAll);
  grid->addAction(copy);
  grid->addAction(all);

  auto* layout = new QVBoxLayout(central);
  layout->addLayout(top);
  layout->addWidget(grid, 1);
  setCentralWidget(central);

  // Runs only between Connect and Disconnect.
  timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &ViewerWindow::TimerTick);
  connect(pnlConnect, &ClickPanel::clicked, this, &ViewerWindow::ConnectClick);
  connect(edPeriod, &QLineEdit::textEdited, this, &ViewerWindow::PeriodEdited);
  connect(edPeriod, &QLineEdit::editingFinished, this, &ViewerWindow::PeriodEditingFinished);
}

void ViewerWindow::LoadSettings(const QStringList& args) {
  IniFile ini;
  ini.Load(A(iniPath_));
  auto text = [&](const char* key, const char* def) { return Q(ini.ReadString(kSection, key, def)); };
  edRemoteFilter->setText(text("filter", ""));
  edClientDescr->setText(text("descr", "viewer"));
  edHost->setText(text("host", "localhost"));
  edPort->setText(text("port", "30000"));
  edPeriod->setText(text("period", "500"));
  cmbLocalFilter->setEditText(text("localfilter", "*"));
  // Position and size come from the ini file, with the design bounds when keys are missing.
  setGeometry(ini.ReadInteger(kWindow, "Left", kLeft), ini.ReadInteger(kWindow, "Top", kTop),
              ini.ReadInteger(kWindow, "Width", kWidth), ini.ReadInteger(kWindow, "Height", kHeight));

  // Command-line values override the file for this run.
  std::vector<std::string> raw;
  for (const auto& a : args) raw.push_back(A(a));
  CommandLine cl = ParseCommandLine(raw);
  // Overrides are applied in the map's alphabetical order, once per name.
  for (const auto& [name, value] : cl.values) {
    QString v = Q(value);
    if (name == "-FILTER") edRemoteFilter->setText(v);
    else if (name == "-DESCR") edClientDescr->setText(v);
    else if (name == "-HOST") edHost->setText(v);
    else if (name == "-PORT") edPort->setText(v);
    else if (name == "-PERIOD") edPeriod->setText(v);
    else if (name == "-LOCALFILTER") cmbLocalFilter->setEditText(v);
  }
  start_ = cl.start;
}

void ViewerWindow::SaveSettings() {
  // Both closeEvent and the destructor call this; only the first call writes.
  if (saved_) return;
  saved_ = true;
  IniFile ini;
  ini.Load(A(iniPath_));
  ini.WriteString(kSection, "filter", A(edRemoteFilter->text()));
  ini.WriteString(kSection, "descr", A(edClientDescr->text()));
  ini.WriteString(kSection, "host", A(edHost->text()));
  ini.WriteString(kSection, "port", A(edPort->text()));
  ini.WriteString(kSection, "period", A(edPeriod->text()));
  // The current field texts are saved, so values taken from the command line are kept for later
  // runs unless they were changed.
  ini.WriteString(kSection, "localfilter", A(cmbLocalFilter->currentText()));
  QRect g = geometry();
  ini.WriteInteger(kWindow, "Left", g.left());
  ini.WriteInteger(kWindow, "Top", g.top());
  ini.WriteInteger(kWindow, "Width", g.width());
  ini.WriteInteger(kWindow, "Height", g.height());
  ini.Save(A(iniPath_));
}

void ViewerWindow::ApplyLook() {
  QPalette p = pnlConnect->palette();
  p.setColor(QPalette::Window, on_ ? kDisconnectRed : kConnectGreen);
  p.setColor(QPalette::WindowText, on_ ? Qt::white : Qt::black);
  pnlConnect->setPalette(p);
  pnlConnect->setText(on_ ? (link_.Down() ? "Reconnecting..." : "Disconnect") : "Connect");
  QColor face = palette().color(QPalette::Button);
  // While connected, the connection fields take the button color and the table and local filter
  // turn white; while disconnected, the reverse.
  for (QLineEdit* e : {edHost, edPort, edRemoteFilter, edClientDescr, edPeriod}) SetBase(e, on_ ? face : Qt::white);
  SetBase(grid, on_ ? Qt::white : face);
  SetBase(cmbLocalFilter, on_ ? Qt::white : face);
  SetBase(cmbLocalFilter->lineEdit(), on_ ? Qt::white : face);
}

void ViewerWindow::ConnectClick() {
  on_ = !on_;
  pnlConnect->setFrameShadow(QFrame::Sunken);  // pressed while working
  // Paints the sunken frame at once instead of when control returns to the event loop.
  pnlConnect->repaint();
  if (on_) {
    TJtbustcpClient& c = link_.Client();
    c.host = A(edHost->text());
    // Text that does not parse gives port 0; the cast keeps the low 16 bits, so 70000 becomes
    // 4464.
    c.port = static_cast<uint16_t>(ParseInt(A(edPort->text())).value_or(0));
    c.filter = A(edRemoteFilter->text());
    c.clientDescr = A(edClientDescr->text());
    int period = ParseInt(A(edPeriod->text())).value_or(1000);
    c.period = period;
    // Unparsable text gives 1000 ms. The timer runs at least every 1 ms, even though the client
    // receives a period of 0 or less unchanged.
    timer->start(std::max(period, 1));
    // The result is not looked at: the next timer tick notices a failure.
    link_.Start();
    // Fills the table from the tags the client holds once Start returns.
    FillTable();
  } else {
    timer->stop();
    link_.Stop();
  }
  pnlConnect->setFrameShadow(QFrame::Raised);
  ApplyLook();
}

void ViewerWindow::TimerTick() {
  if (!on_) return;
  // Remembered so the look is repainted only when the link's down state changes.
  const bool wasDown = link_.Down();
  // A connection that worked and dropped comes back by itself: a new client
  // takes the old one's place, and the table is built from its tags.
  std::vector<std::string> log;
  // Each log line is written with a timestamp.
  if (link_.Poll(&log)) FillTable();
  for (const std::string& line : log)
    qInfo().noquote() << QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss") << Q(line);
  TJtbustcpClient& c = link_.Client();
  if (c.Connected()) {
    // A changed tag list on the server makes the client reconnect and the table rebuild.
    if (c.ListChanged()) {
      c.Disconnect();
      c.Connect();
      FillTable();
    }
    RefreshValues();
  } else if (!link_.Down()) {
    ConnectClick();  // a connection that never worked: drops to disconnected
  }
  if (wasDown != link_.Down()) ApplyLook();
}

void ViewerWindow::PeriodEdited(const QString& text) {
  if (!on_) return;
  // While the number is being typed its first digits are no period to use
  // (and no reason to change the field): "250" starts as "2".
  auto period = ParseInt(A(text));
  // Only values of 10 ms or more are applied while typing.
  if (period && *period >= 10) ApplyPeriod(*period);
}

void ViewerWindow::PeriodEditingFinished() {
  if (!on_) return;
  int period = ParseInt(A(edPeriod->text())).value_or(1000);
  // Example: "5" becomes 10 and the field shows "10". Unparsable text applies 1000, but the field
  // keeps its text.
  if (period < 10) {
    period = 10;
    edPeriod->setText("10");
  }
  ApplyPeriod(period);
}

void ViewerWindow::ApplyPeriod(int period) {
  link_.Client().period = period;
  timer->setInterval(period);
}

int ViewerWindow::RowPosition(int row) const {
  QTableWidgetItem* it = grid->item(row, 0);
  // -1 when the row has no Name cell.
  return it ? it->data(kPosRole).toInt() : -1;
}

void ViewerWindow::FillTable() {
  std::string filter = Trim(A(cmbLocalFilter->currentText()));
  // A blank filter lists every tag, as LocalFilterMatch does.
  if (filter.empty()) filter = "*";
  const TTagTable& tags = link_.Client().Tags();
  std::vector<int> kept;
  for (int i = 0; i < tags.Count(); ++i)
    if (LocalFilterMatch(tags.Items(i)->Name(), filter)) kept.push_back(i);
  listed_ = static_cast<int>(kept.size());
  pnlTotal->setText(QString::number(tags.Count()));
  pnlListSize->setText(QString::number(listed_));

  // Sorting waits until the rows are filled, so rows do not move under the loop.
  grid->setSortingEnabled(false);
  // Extra rows are removed; at least one row stays.
  grid->setRowCount(std::max(listed_, 1));
  // Existing items are reused and their text set only when it changed. Flags are reset each time,
  // so only Value cells of real tags are editable.
  auto cell = [&](int row, int col, const QString& text, bool editable) {
    QTableWidgetItem* it = grid->item(row, col);
    if (!it) {
      it = col == 2 ? new ValueItem : new QTableWidgetItem;
      grid->setItem(row, col, it);
    }
    if (it->text() != text) it->setText(text);
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable) f |= Qt::ItemIsEditable;
    it->setFlags(f);
    return it;
  };
  if (kept.empty()) {
    cell(0, 0, "", false)->setData(kPosRole, -1);
    cell(0, 1, "", false);
    cell(0, 2, "", false);
  }
  for (int r = 0; r < listed_; ++r) {
    const TTag* t = tags.Items(kept[static_cast<size_t>(r)]);
    cell(r, 0, Q(t->Name()), false)->setData(kPosRole, kept[static_cast<size_t>(r)]);
    // The type name comes from the type code with its top bit cleared.
    cell(r, 1, Q(TagTypeName(t->TypeCode() & 0x7F)), false);
    cell(r, 2, Q(t->AsString()), true);
  }
  // Turning sorting back on sorts by the current header indicator; with no column chosen, rows
  // stay in table order.
  grid->setSortingEnabled(true);
  FitNameColumn();
}

void ViewerWindow::FitNameColumn() {
  // Every name whole, and never narrower than the design width.
  const QFontMetrics fm(grid->font());
  // Adds padding on both sides beyond the text width.
  const int pad = 2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 8;
  int width = kNameWidth;
  for (int r = 0; r < grid->rowCount(); ++r)
    if (QTableWidgetItem* it = grid->item(r, 0)) width = std::max(width, fm.horizontalAdvance(it->text()) + pad);
  if (grid->columnWidth(0) != width) grid->setColumnWidth(0, width);
}

void ViewerWindow::RefreshValues() {
  const TTagTable& tags = link_.Client().Tags();
  // Rows are found by the position they keep, not by their place: a sort
  // may move them while values are written.
  std::vector<std::pair<QTableWidgetItem*, int>> cells;
  for (int r = 0; r < grid->rowCount(); ++r) {
    int pos = RowPosition(r);
    if (pos < 0) continue;
    // The row is skipped and a non-modal warning opens, deleted when it is closed.
    if (pos >= tags.Count()) {
      auto* box = new QMessageBox(QMessageBox::Warning, "JTBusTcp Viewer",
                                  QString("Tag position %1 is no longer valid").arg(pos), QMessageBox::Ok, this);
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
      continue;
    }
    // The row being edited (1) or just written (2) keeps its text, so an old value does not
    // replace the user's input.
    if ((editState_ == 1 || editState_ == 2) && pos == editedPos_) continue;
    if (QTableWidgetItem* it = grid->item(r, 2)) cells.emplace_back(it, pos);
  }
  for (auto& [it, pos] : cells) {
    QString v = Q(tags.Items(pos)->AsString());
    if (it->text() != v) it->setText(v);
  }
  // State 2 lasts for one refresh; on the next tick the row shows the value as read back from the
  // tag.
  if (editState_ == 2) {
    editState_ = 0;
    editedPos_ = -1;
  }
}

void ViewerWindow::EditStarted(const QModelIndex& index) {
  editState_ = 1;
  editedPos_ = RowPosition(index.row());
}

void ViewerWindow::EditCommitted(const QModelIndex& index, const QString& text) {
  int pos = RowPosition(index.row());
  // listed_ > 0 and the range check keep the placeholder row and positions past the table out. The
  // state still becomes 2 when nothing was written.
  if (listed_ > 0 && pos >= 0 && pos < link_.Client().Tags().Count()) {
    // Converted to the tag's type; dropped when the lock is not had in time.
    link_.Client().Tags().Items(pos)->WriteString(A(text));
  }
  editState_ = 2;
  editedPos_ = pos;
}

void ViewerWindow::LocalFilterEntered() {
  QString text = cmbLocalFilter->currentText();
  // The text goes to the top of the history unless it is already first; copies further down
  // remain.
  if (cmbLocalFilter->count() == 0 || cmbLocalFilter->itemText(0) != text) cmbLocalFilter->insertItem(0, text);
  cmbLocalFilter->setCurrentIndex(0);
  FillTable();
}

bool ViewerWindow::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == cmbLocalFilter || watched == cmbLocalFilter->lineEdit()) && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      LocalFilterEntered();
      // Returning true keeps the combo box from handling the key itself; other keys pass on.
      return true;  // the key is swallowed
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

void ViewerWindow::CopyToClipboard() {
  // The selected cells, rows by their place on screen, TAB between columns.
  std::set<std::pair<int, int>> rows;  // visual row, logical row
  std::set<int> cols;
  // Rows are ordered by their place on screen (after sorting or dragging), columns by their index.
  for (const QModelIndex& i : grid->selectionModel()->selectedIndexes()) {
    rows.emplace(grid->verticalHeader()->visualIndex(i.row()), i.row());
    cols.insert(i.column());
  }
  QString out;
  for (const auto& [visual, row] : rows) {
    QStringList line;
    for (int c : cols)
      line << (grid->item(row, c) && grid->item(row, c)->isSelected() ? grid->item(row, c)->text() : QString());
    out += line.join('\t') + '\n';
  }
  QApplication::clipboard()->setText(out);
}

void ViewerWindow::StartOnce() {
  if (startDone_) return;
  startDone_ = true;
  // Runs at most once, and does not disconnect when the user has already connected.
  if (start_ && !on_) ConnectClick();
}

void ViewerWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // "-start" connects once the window is up (activation is not reported
  // everywhere, for instance without a window manager).
  if (start_ && !startDone_) QTimer::singleShot(0, this, &ViewerWindow::StartOnce);
}

bool ViewerWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && start_ && !startDone_) QTimer::singleShot(0, this, &ViewerWindow::StartOnce);
  return QMainWindow::event(e);
}

void ViewerWindow::closeEvent(QCloseEvent* e) {
  // The timer stops before the link, so no tick polls a stopped link.
  timer->stop();
  link_.Stop();
  SaveSettings();
  QMainWindow::closeEvent(e);
}

}  // namespace mv::viewer
