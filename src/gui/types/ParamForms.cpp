/*
 * Builds the Qt dialogs for the OPER, PLRKS and RKSV parameter values, four in all. Each
 * constructor lays out its widgets once. Open decodes a stored integer into the widgets through a
 * function from ParamDialogs, and Value encodes the widgets back through that function's pair.
 * Between the two calls the widgets hold all the state, so Open must come before exec and Value
 * after it, and one form can be reopened on another value. OK only closes the dialog as Accepted;
 * the caller reads Value.
 */
#include "ParamForms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "QtText.h"
#include "Widgets.h"

namespace mv {

namespace {

// All dialog texts come from this one shared table.
const ParamDialogTexts& T() { return kParamDialogTexts; }

// "Ок" and "Отмена" under the dialog's content.
void AddButtons(QDialog* d, QVBoxLayout* l) {
  // The button box gets the OK caption from the text table, and its accepted signal closes the
  // dialog as Accepted.
  QDialogButtonBox* b = OkCancelButtons(d, Q(T().ok));
  QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
  l->addWidget(b);
}

}  // namespace

// --- OPER ----------------------------------------------------------------

TDevOperIniValForm::TDevOperIniValForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDevOperIniValForm");
  setWindowTitle(Q(T().operCaption));
  auto* box = new QGroupBox(Q(T().operGroup), this);
  auto* grid = new QGridLayout(box);
  // The group makes the fifteen buttons exclusive and keys each one by its operation code, which
  // is also its index in buttons_.
  auto* group = new QButtonGroup(this);
  // Three columns of five, in code order down each column.
  for (size_t code = 0; code < buttons_.size(); ++code) {
    buttons_[code] = new QRadioButton(Q(kOperCaptions[code]), box);
    group->addButton(buttons_[code], static_cast<int>(code));
    // The row is code % 5 and the column is code / 5. For example, code 7 lands in row 2 of column
    // 1, so codes 0-4 fill the first column.
    grid->addWidget(buttons_[code], static_cast<int>(code % 5), static_cast<int>(code / 5));
  }
  auto* l = new QVBoxLayout(this);
  l->addWidget(box);
  AddButtons(this, l);
}

void TDevOperIniValForm::Open(int32_t value) {
  // Kept so that Value can hand back the opened code when no button ends up checked, for example
  // when the opened code has no button.
  opened_ = value;
  // A code outside the table checks no button: an exclusive group would keep one.
  buttons_[0]->group()->setExclusive(false);
  for (auto* b : buttons_) b->setChecked(false);
  buttons_[0]->group()->setExclusive(true);
  // OperDialogChoice maps the value to a button index or to a negative number; only a non-negative
  // result checks a button.
  if (int choice = OperDialogChoice(value); choice >= 0) buttons_[static_cast<size_t>(choice)]->setChecked(true);
}

int32_t TDevOperIniValForm::Value() const {
  // Scans in code order. Because the group is exclusive, at most one button is checked, so the
  // first hit is the only one.
  for (size_t code = 0; code < buttons_.size(); ++code)
    if (buttons_[code]->isChecked()) return static_cast<int32_t>(code);
  return opened_;
}

// --- PLRKS ---------------------------------------------------------------

TDevPlrksIniValForm::TDevPlrksIniValForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDevPlrksIniValForm");
  setWindowTitle(Q(T().plrksCaption));
  auto* box = new QGroupBox(Q(T().plrksGroup), this);
  auto* bl = new QVBoxLayout(box);
  // Fixed-width digits keep the channel columns of the captions aligned.
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  // If the named family is absent, the Monospace style hint lets Qt fall back to another
  // fixed-width font.
  mono.setStyleHint(QFont::Monospace);
  for (size_t place = 0; place < boxes_.size(); ++place) {
    // Box place i shows caption i of kPlrksBoxes. Open and Value index the same places, so which
    // bit each place stands for is decided only in PlrksDialogBoxes and PlrksDialogValue.
    boxes_[place] = new QCheckBox(Q(kPlrksBoxes[place].caption), box);
    boxes_[place]->setFont(mono);
    bl->addWidget(boxes_[place]);
  }
  auto* note = new QLabel(Q(T().plrksNote), this);
  note->setWordWrap(true);
  auto* l = new QVBoxLayout(this);
  l->addWidget(box);
  l->addWidget(note);
  AddButtons(this, l);
  setMinimumWidth(320);
}

void TDevPlrksIniValForm::Open(int32_t value) {
  // PlrksDialogBoxes splits the value into eight on/off places.
  std::array<bool, 8> on = PlrksDialogBoxes(value);
  for (size_t place = 0; place < boxes_.size(); ++place) boxes_[place]->setChecked(on[place]);
}

int32_t TDevPlrksIniValForm::Value() const {
  std::array<bool, 8> on{};
  for (size_t place = 0; place < boxes_.size(); ++place) on[place] = boxes_[place]->isChecked();
  // The result is rebuilt from the eight boxes alone, so bits of the opened value that no box
  // stands for are not carried into it.
  return PlrksDialogValue(on);
}

// --- RKSV blocking ---------------------------------------------------------

TDevRksvIniValForm::TDevRksvIniValForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDevRksvIniValForm");
  setWindowTitle(Q(T().rksvBlokCaption));
  blocked_ = new QCheckBox(Q(T().rksvBlokBox), this);
  output_ = new QGroupBox(Q(T().rksvBlokGroup), this);
  zero_ = new QRadioButton(QStringLiteral("0"), output_);
  one_ = new QRadioButton(QStringLiteral("1"), output_);
  auto* ol = new QHBoxLayout(output_);
  ol->addWidget(zero_);
  ol->addWidget(one_);
  ol->addStretch();
  // The value held matters only while the block is blocked.
  connect(blocked_, &QCheckBox::toggled, output_, &QWidget::setEnabled);
  auto* l = new QVBoxLayout(this);
  l->addWidget(blocked_);
  l->addWidget(output_);
  AddButtons(this, l);
  setMinimumWidth(260);
}

void TDevRksvIniValForm::Open(int32_t value) {
  // RksvBlokDialog splits the value into the blocked flag and the output value that is held.
  RksvBlok b = RksvBlokDialog(value);
  blocked_->setChecked(b.blocked);
  // Set directly as well, because setChecked emits toggled only when the state changes. Without
  // this, reopening on an unchanged blocked state would leave the group's enabled state as it was
  // before.
  output_->setEnabled(b.blocked);
  (b.one ? one_ : zero_)->setChecked(true);
  blocked_->setFocus();
}

// RksvBlokValue encodes the pair. The held output is passed even when the block is not blocked,
// and what happens to it then is decided in RksvBlokValue.
int32_t TDevRksvIniValForm::Value() const { return RksvBlokValue({blocked_->isChecked(), one_->isChecked()}); }

// --- RKSV flags ------------------------------------------------------------

TDevRksvFlagsForm::TDevRksvFlagsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDevRksvFlagsForm");
  setWindowTitle(Q(T().rksvFlagsCaption));
  trigger_ = new QCheckBox(Q(T().rksvFlagsTrigger), this);
  current_ = new QCheckBox(Q(T().rksvFlagsCurrent), this);
  scaling_ = new QCheckBox(Q(T().rksvFlagsScaling), this);
  panel_ = new QWidget(this);
  auto* pl = new QHBoxLayout(panel_);
  // The left margin indents the x and y spin boxes under the scaling box.
  pl->setContentsMargins(20, 0, 0, 0);
  auto spin = [this, pl](const char* label) {
    auto* s = new QSpinBox(panel_);
    // A range starting at 1 keeps the divisor y of v * x / y above zero, and the default of 1
    // gives x / y = 1.
    s->setRange(1, 127);
    s->setValue(1);
    pl->addWidget(new QLabel(Q(label), panel_));
    pl->addWidget(s);
    return s;
  };
  x_ = spin(T().rksvFlagsX);
  y_ = spin(T().rksvFlagsY);
  pl->addStretch();
  // The panel is shown only while scaling is checked. Open also sets the visibility directly,
  // because toggled does not fire when the state is unchanged.
  connect(scaling_, &QCheckBox::toggled, panel_, &QWidget::setVisible);
  auto* l = new QVBoxLayout(this);
  l->addWidget(trigger_);
  l->addWidget(current_);
  l->addWidget(scaling_);
  l->addWidget(panel_);
  l->addStretch();
  AddButtons(this, l);
}

void TDevRksvFlagsForm::Open(int32_t value) {
  RksvFlags f = RksvFlagsDialog(value);
  trigger_->setChecked(f.trigger);
  current_->setChecked(f.current);
  scaling_->setChecked(f.scaling);
  // QSpinBox clamps to 1-127, so a decoded x or y outside that range shows as the nearest bound,
  // and Value then returns the clamped number.
  x_->setValue(f.x);
  y_->setValue(f.y);
  panel_->setVisible(f.scaling);
}

int32_t TDevRksvFlagsForm::Value() const {
  RksvFlags f;
  f.trigger = trigger_->isChecked();
  f.current = current_->isChecked();
  f.scaling = scaling_->isChecked();
  f.x = x_->value();
  f.y = y_->value();
  // x and y are read even while scaling is off, so they are encoded as the spin boxes hold them.
  return RksvFlagsValue(f);
}

}  // namespace mv
