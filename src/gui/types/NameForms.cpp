/*
 * Dialogs that edit the names of three kinds of variables: IMPT, MNET and TAGA. Each form's Open
 * splits an existing name into fields through the core and shows them; Name or Fields puts the
 * fields back together, so Open comes before exec and the result is read after it. IMPT uses plain
 * hexadecimal text fields, MNET uses base-16 spin boxes, and TAGA takes a path and a tag and keeps
 * OK from closing the dialog until the pair is complete. The IMPT and MNET forms share the
 * hexadecimal field helpers, the comment field and the OK and Cancel buttons.
 */
#include "NameForms.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "QtText.h"
#include "Widgets.h"
#include "text/Str.h"

namespace mv {

namespace {

// The field allows at most digits characters, only hexadecimal ones, and may stay empty; its width
// is digits + 1 times the width of "W" plus 12, e.g. six W widths for four digits.
QLineEdit* HexField(QWidget* parent, int digits) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(digits);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), e));
  e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("W")) * (digits + 1) + 12);
  return e;
}

QSpinBox* HexSpin(QWidget* parent, int digits) {
  auto* s = new QSpinBox(parent);
  s->setDisplayIntegerBase(16);
  // Four digits allow up to FFFF; any other count allows up to FF.
  s->setRange(0, digits == 4 ? 0xFFFF : 0xFF);
  // The extra 36 pixels over the text field leave room for the arrows.
  s->setFixedWidth(s->fontMetrics().horizontalAdvance(QStringLiteral("W")) * (digits + 1) + 36);
  return s;
}

// The comment field takes 16 characters; a longer comment read from a file
// stays whole, since OK would otherwise cut it unseen.
void SetComment(QLineEdit* e, const std::string& comment) {
  QString c = Q(comment).trimmed();
  // The limit is the larger of 16 and the trimmed length, e.g. 16 for a 10-character comment and
  // 20 for a 20-character one.
  e->setMaxLength(std::max<int>(16, static_cast<int>(c.size())));
  e->setText(c);
}

// "Ok" accepts; the dialog closes with Esc or its window button.
void AddOk(QDialog* d, QVBoxLayout* l) {
  auto* b = new QDialogButtonBox(d);
  auto* ok = b->addButton(Q(kImportedVarTexts.ok), QDialogButtonBox::AcceptRole);
  // As the default button, OK is what Enter presses.
  ok->setDefault(true);
  b->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
  l->addWidget(b);
}

}  // namespace

// --- IMPT ------------------------------------------------------------------

TDevImptIniForm::TDevImptIniForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDevImptIniForm");
  setWindowTitle(Q(kImportedVarTexts.caption));
  // Four hexadecimal digits for the address and two for the number, written as address.number.
  address_ = HexField(this, 4);
  number_ = HexField(this, 2);
  comment_ = new QLineEdit(this);
  comment_->setMaxLength(16);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Q(kImportedVarTexts.variable), this), 0, 0);
  auto* addr = new QHBoxLayout;
  addr->addWidget(address_);
  addr->addWidget(new QLabel(QStringLiteral("."), this));
  addr->addWidget(number_);
  addr->addStretch();
  grid->addLayout(addr, 0, 1);
  grid->addWidget(new QLabel(Q(kImportedVarTexts.comment), this), 1, 0);
  grid->addWidget(comment_, 1, 1);
  auto* l = new QVBoxLayout(this);
  l->addLayout(grid);
  AddOk(this, l);
}

void TDevImptIniForm::Open(const std::string& name) {
  ImptVarFields f = OpenImptVar(name);
  address_->setText(Q(f.address));
  number_->setText(Q(f.number));
  SetComment(comment_, f.comment);
  // The address gets the focus, as the first field of the name.
  address_->setFocus();
}

std::string TDevImptIniForm::Name() const {
  // The texts go to ImptVarName as typed, without padding or case change.
  return ImptVarName({S(address_->text()), S(number_->text()), S(comment_->text())});
}

// --- MNET ------------------------------------------------------------------

TDevMnetIniForm::TDevMnetIniForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDevMnetIniForm");
  setWindowTitle(Q(kImportedVarTexts.caption));
  // The name keeps two hexadecimal digits of the network address.
  network_ = HexSpin(this, 2);
  address_ = HexSpin(this, 4);
  number_ = HexSpin(this, 2);
  comment_ = new QLineEdit(this);
  comment_->setMaxLength(16);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Q(kImportedVarTexts.remoteModule), this), 0, 0);
  grid->addWidget(network_, 0, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel(Q(kImportedVarTexts.variable), this), 1, 0);
  auto* addr = new QHBoxLayout;
  addr->addWidget(address_);
  addr->addWidget(new QLabel(QStringLiteral("."), this));
  addr->addWidget(number_);
  addr->addStretch();
  grid->addLayout(addr, 1, 1);
  grid->addWidget(new QLabel(Q(kImportedVarTexts.comment), this), 2, 0);
  grid->addWidget(comment_, 2, 1);
  auto* l = new QVBoxLayout(this);
  l->addLayout(grid);
  AddOk(this, l);
}

void TDevMnetIniForm::Open(const std::string& name) {
  MnetVarFields f = OpenMnetVar(name);
  // Values above FF are cut to FF to fit the spin range; the address spin allows up to FFFF.
  network_->setValue(std::min<int>(HexToWord(f.network), 0xFF));
  address_->setValue(HexToWord(f.address));
  number_->setValue(std::min<int>(HexToWord(f.number), 0xFF));
  SetComment(comment_, f.comment);
  network_->setFocus();
}

std::string TDevMnetIniForm::Name() const {
  // Hex2 and Hex4 write each value at a fixed width of two or four digits.
  MnetVarFields f{Hex2(static_cast<unsigned>(network_->value())), Hex4(static_cast<unsigned>(address_->value())),
                  Hex2(static_cast<unsigned>(number_->value())), S(comment_->text())};
  std::string name;
  MnetVarName(f, name);  // the network field cannot exceed FF
  return name;
}

// --- TAGA ------------------------------------------------------------------

TDevTagaEditForm::TDevTagaEditForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TDevTagaEditForm");
  setWindowTitle(Q(kExternalTagTexts.caption));
  path_ = new QLineEdit(this);
  tag_ = new QLineEdit(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Q(kExternalTagTexts.path), this), 0, 0);
  grid->addWidget(new QLabel(Q(kExternalTagTexts.tag), this), 0, 2);
  grid->addWidget(path_, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral(":"), this), 1, 1);
  grid->addWidget(tag_, 1, 2);
  // The path and tag columns share the width; the colon column stays narrow.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  auto* l = new QVBoxLayout(this);
  l->addLayout(grid);
  QDialogButtonBox* b = OkCancelButtons(this);
  // Only accepted is connected here; what rejects the dialog comes with OkCancelButtons.
  connect(b, &QDialogButtonBox::accepted, this, &TDevTagaEditForm::accept);
  l->addWidget(b);
  setMinimumWidth(420);
}

void TDevTagaEditForm::Open(const std::string& name) {
  ExternalTagFields f = OpenExternalTag(name);
  path_->setText(Q(f.path));
  tag_->setText(Q(f.tag));
  path_->setFocus();
}

ExternalTagFields TDevTagaEditForm::Fields() const { return {S(path_->text()), S(tag_->text())}; }

void TDevTagaEditForm::accept() {
  // OK closes the dialog only when ExternalTagComplete accepts the fields; otherwise the dialog
  // stays open with the text as it is.
  if (ExternalTagComplete(Fields())) QDialog::accept();
}

}  // namespace mv
