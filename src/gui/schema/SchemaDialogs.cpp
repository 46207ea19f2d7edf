/*
 * Builds the schema editor's dialogs and moves values between their widgets and the schema
 * records. The schema and brick forms fill widgets from a record with Load, and the brick form
 * writes back only when Store is called. The pin filter form is opened from the brick form through
 * runFilter, either on the brick's own filter copy or on the global record of the block type. The
 * comment form works differently: every edit goes straight into the comment reached through its
 * getter and is reported through changed_, and done puts back the snapshot taken at construction
 * unless the dialog was accepted.
 */
#include "SchemaDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "QtText.h"
#include "SchemaPainter.h"
#include "Widgets.h"
#include "schema/PinFilter.h"
#include "text/Str.h"

namespace mv {

namespace {

// Mask lists: one mask a line, CR LF between them as the schema file keeps them.
QString FromList(const std::string& list) { return Q(ReplaceAll(list, "\r\n", "\n")); }
// Line breaks are first folded to LF and only then widened to CR LF, so text that already has CR
// LF is not doubled: "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
std::string ToList(const QString& text) {
  std::string s = S(text);
  s = ReplaceAll(s, "\r\n", "\n");
  return ReplaceAll(s, "\n", "\r\n");
}

// The range is set before any setValue, since a spin box starts at 0..99 and would clamp larger
// values to that range.
QSpinBox* Spin(QWidget* parent, int lo, int hi) {
  auto* s = new QSpinBox(parent);
  s->setRange(lo, hi);
  return s;
}

}  // namespace

// --- Schema properties ------------------------------------------------------

TSchemaPropForm::TSchemaPropForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Свойства схемы"));
  setObjectName("TSchemaPropForm");
  alias_ = new QLineEdit(this);
  // The canvas size is in pixels from 0 to 6144, and the arrows step it by 64.
  x_ = Spin(this, 0, 6144);
  y_ = Spin(this, 0, 6144);
  x_->setSingleStep(64);
  y_->setSingleStep(64);
  dbuf_ = new QCheckBox(QStringLiteral("Двойная буферизация прорисовки"), this);
  prn_ = new QCheckBox(QStringLiteral("Выводить схему на печать"), this);
  auto* size = new QHBoxLayout;
  size->addWidget(new QLabel(QStringLiteral("X"), this));
  size->addWidget(x_);
  size->addWidget(new QLabel(QStringLiteral("Y"), this));
  size->addWidget(y_);
  size->addStretch();
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Название схемы"), alias_);
  form->addRow(QStringLiteral("Размер холста:"), size);
  auto* buttons = OkCancelButtons(this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(dbuf_);
  lay->addWidget(prn_);
  lay->addWidget(buttons);
  resize(380, 0);
}

void TSchemaPropForm::Load(const TslSchema& s) {
  alias_->setText(Q(s.Alias));
  x_->setValue(s.Width);
  y_->setValue(s.Height);
  dbuf_->setChecked(s.DoubleBuffered);
  prn_->setChecked(s.Printable);
  // The name is selected and focused, so typing replaces it at once.
  alias_->selectAll();
  alias_->setFocus();
}

// --- Pin filter ---------------------------------------------------------------

TPinFilterForm::TPinFilterForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Параметры фильтра"));
  setObjectName("TPinFilterForm");
  incl_ = new QPlainTextEdit(this);
  excl_ = new QPlainTextEdit(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Добавить"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Исключить"), this), 0, 1);
  grid->addWidget(incl_, 1, 0);
  grid->addWidget(excl_, 1, 1);
  auto* ok = new QPushButton(QStringLiteral("Ок"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  auto* clear = new QPushButton(QStringLiteral("Очистить все"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Clearing empties both lists but leaves the dialog open, so the caller still decides between OK
  // and Cancel.
  connect(clear, &QPushButton::clicked, this, &TPinFilterForm::ClearAll);
  auto* row = new QHBoxLayout;
  row->addWidget(clear);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(grid);
  lay->addLayout(row);
  resize(420, 300);
}

void TPinFilterForm::Load(const std::string& incl, const std::string& excl) {
  incl_->setPlainText(FromList(incl));
  excl_->setPlainText(FromList(excl));
}

std::string TPinFilterForm::Incl() const { return ToList(incl_->toPlainText()); }
std::string TPinFilterForm::Excl() const { return ToList(excl_->toPlainText()); }

void TPinFilterForm::ClearAll() {
  incl_->clear();
  excl_->clear();
}

// --- Brick display ------------------------------------------------------------

TBrickDisplayForm::TBrickDisplayForm(const std::string& type, TslGlobalPinFilter& global, QWidget* parent)
    : QDialog(parent), type_(type), filters_(global) {
  setWindowTitle(QStringLiteral("Настройка параметров отображения блока"));
  setObjectName("TBrickDisplayForm");
  // By default the filter dialog runs modally and only OK counts as acceptance; replacing
  // runFilter lets the dialog be answered without showing it.
  runFilter = [](TPinFilterForm& f) { return f.exec() == QDialog::Accepted; };
  own_ = new QCheckBox(QStringLiteral("Использовать личный фильтр входов / выходов"), this);
  global_ = new QCheckBox(QStringLiteral("Использовать глобальный фильтр входов / выходов"), this);
  auto* ownSet = new QPushButton(QStringLiteral("Настроить"), this);
  auto* globalSet = new QPushButton(QStringLiteral("Настроить"), this);
  connect(ownSet, &QPushButton::clicked, this, &TBrickDisplayForm::EditOwnFilter);
  connect(globalSet, &QPushButton::clicked, this, &TBrickDisplayForm::EditGlobalFilter);
  auto* grid = new QGridLayout;
  grid->addWidget(own_, 0, 0);
  grid->addWidget(ownSet, 0, 1);
  grid->addWidget(global_, 1, 0);
  grid->addWidget(globalSet, 1, 1);
  auto* buttons = OkCancelButtons(this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(grid);
  lay->addWidget(buttons);
}

void TBrickDisplayForm::Load(const TslBrick& b) {
  own_->setChecked(b.UsePinFilter);
  global_->setChecked(b.UseGlobalPinFilter);
  incl_ = b.PinIncl;
  excl_ = b.PinExcl;
}

// Writes the own-filter copy kept since Load, together with any change made through EditOwnFilter;
// the global filter is not written here, because it was changed when its own dialog closed with
// OK.
void TBrickDisplayForm::Store(TslBrick& b) const {
  b.UsePinFilter = own_->isChecked();
  b.UseGlobalPinFilter = global_->isChecked();
  b.PinIncl = incl_;
  b.PinExcl = excl_;
}

void TBrickDisplayForm::EditOwnFilter() {
  TPinFilterForm f(this);
  f.Load(incl_, excl_);
  // If the filter dialog is cancelled, the copy keeps its previous masks.
  if (!runFilter(f)) return;
  incl_ = f.Incl();
  excl_ = f.Excl();
}

void TBrickDisplayForm::EditGlobalFilter() {
  TPinFilterForm f(this);
  const TslGlobalPinFilterRec* rec = filters_.Find(type_);
  TslGlobalPinFilterRec fresh;
  // When the type has no record yet, the dialog starts from the masks of a default-constructed
  // record, and Edit is reached only when the dialog ends with OK.
  f.Load(rec ? rec->PinIncl : fresh.PinIncl, rec ? rec->PinExcl : fresh.PinExcl);
  if (!runFilter(f)) return;
  TslGlobalPinFilterRec& r = filters_.Edit(type_);
  r.PinIncl = f.Incl();
  r.PinExcl = f.Excl();
  // The owner is told only once the record holds the new masks; with no globalChanged set, the
  // change is made without notice.
  if (globalChanged) globalChanged();
}

// --- Comment --------------------------------------------------------------------

TCommentForm::TCommentForm(std::function<TslComment*()> comment, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), comment_(std::move(comment)), changed_(std::move(changed)) {
  setWindowTitle(QStringLiteral("Свойства комметария"));
  setObjectName("TCommentForm");
  TslComment* c = comment_();
  // This snapshot is what done puts back on Cancel; if there is no comment at construction, it
  // stays default-constructed.
  if (c) saved_ = *c;
  text_ = new QPlainTextEdit(this);
  w_ = Spin(this, 10, 30000);
  h_ = Spin(this, 10, 30000);
  auto* font = new QPushButton(QStringLiteral("Шрифт"), this);
  auto* back = new QPushButton(QStringLiteral("Фон"), this);
  connect(font, &QPushButton::clicked, this, &TCommentForm::ChooseFont);
  connect(back, &QPushButton::clicked, this, &TCommentForm::ChooseBackground);
  auto* alignBox = new QGroupBox(this);
  auto* al = new QHBoxLayout(alignBox);
  const QString names[] = {QStringLiteral("Лево"), QStringLiteral("Право"), QStringLiteral("Центр")};
  for (int i = 0; i < 3; ++i) {
    align_[i] = new QRadioButton(names[i], alignBox);
    al->addWidget(align_[i]);
    // These toggles already fire while the current alignment is set below, but loading_ is still
    // true then, so Apply does nothing until construction ends.
    connect(align_[i], &QRadioButton::toggled, this, [this] { Apply(); });
  }
  auto* size = new QHBoxLayout;
  size->addWidget(new QLabel(QStringLiteral("Ширина"), this));
  size->addWidget(w_);
  size->addWidget(new QLabel(QStringLiteral("Высота"), this));
  size->addWidget(h_);
  size->addStretch();
  size->addWidget(font);
  size->addWidget(back);
  auto* buttons = OkCancelButtons(this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(text_, 1);
  lay->addLayout(size);
  lay->addWidget(alignBox);
  lay->addWidget(buttons);
  if (c) {
    text_->setPlainText(Q(ReplaceAll(c->Caption, "\r\n", "\n")));
    w_->setValue(c->Width);
    h_->setValue(c->Height);
    // An alignment outside 0..2 is clamped so that one button is always checked: 5 checks "Центр"
    // (index 2), and -1 checks "Лево".
    align_[std::clamp(c->Alignment, 0, 2)]->setChecked(true);
  }
  // The text and size signals are connected only after the widgets hold the comment's values, so
  // filling the widgets does not write back into the comment.
  connect(text_, &QPlainTextEdit::textChanged, this, [this] { Apply(); });
  connect(w_, &QSpinBox::valueChanged, this, [this] { Apply(); });
  connect(h_, &QSpinBox::valueChanged, this, [this] { Apply(); });
  loading_ = false;
  resize(420, 320);
}

void TCommentForm::Apply() {
  if (loading_) return;
  TslComment* c = comment_();
  if (!c) return;
  c->Caption = ToList(text_->toPlainText());
  c->Width = w_->value();
  c->Height = h_->value();
  // Each call writes every field from the widgets, not only the one that changed; the alignment
  // takes the index of the checked button.
  for (int i = 0; i < 3; ++i)
    if (align_[i]->isChecked()) c->Alignment = i;
  if (changed_) changed_();
}

void TCommentForm::ChooseFont() {
  TslComment* c = comment_();
  if (!c) return;
  QFont f(Q(c->Font.Name), c->Font.Size);
  f.setBold(c->Font.Bold);
  f.setItalic(c->Font.Italic);
  f.setUnderline(c->Font.Underline);
  f.setStrikeOut(c->Font.StrikeOut);
  bool ok = false;
  f = QFontDialog::getFont(&ok, f, this, QStringLiteral("Шрифт"));
  if (!ok) return;
  c->Font.Name = S(f.family());
  // pointSize is -1 for a font sized in pixels, so the stored size is kept at 1 or more.
  c->Font.Size = std::max(1, f.pointSize());
  c->Font.Bold = f.bold();
  c->Font.Italic = f.italic();
  c->Font.Underline = f.underline();
  c->Font.StrikeOut = f.strikeOut();
  // The color dialog follows the font dialog; if the color is cancelled, the chosen font stays and
  // changed_ still fires.
  const QColor color = QColorDialog::getColor(ColorOf(c->Font.Color), this, QStringLiteral("Цвет шрифта"));
  if (color.isValid()) c->Font.Color = BgrOf(color);
  if (changed_) changed_();
}

void TCommentForm::ChooseBackground() {
  TslComment* c = comment_();
  if (!c) return;
  const QColor color = QColorDialog::getColor(ColorOf(c->Background), this, QStringLiteral("Фон"));
  // A cancelled color dialog leaves the background unchanged and reports nothing.
  if (!color.isValid()) return;
  c->Background = BgrOf(color);
  if (changed_) changed_();
}

// Every result other than Accepted, including Escape and closing the window, takes the restore
// path.
void TCommentForm::done(int r) {
  // Cancel puts back the comment as it was when the dialog opened.
  if (r != QDialog::Accepted)
    if (TslComment* c = comment_()) {
      *c = saved_;
      // The restore is reported like any edit, so the owner learns of the old state.
      if (changed_) changed_();
    }
  QDialog::done(r);
}

}  // namespace mv
