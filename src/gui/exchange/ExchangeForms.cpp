/*
 * Builds the two exchange dialogs. TImportForm keeps an ImportOptions value as its state: every
 * edit reads the widgets into options with Read, lets SyncFastFields or SetImportMode derive the
 * dependent fields, and writes them back with Show. The options kept for Options() change only
 * when "Ок" passes AcceptImportOptions. TLegacyForm runs a given callback on each press of
 * "Выполнить" and shows the report it returns.
 */
#include "ExchangeForms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "QtText.h"
#include "Widgets.h"

namespace mv {

// options_ starts as the given initial options, so Options() returns them unchanged if the dialog
// is rejected.
TImportForm::TImportForm(const ImportOptions& initial, QWidget* parent)
    : QDialog(parent),
      options_(initial),
      f_(this, QStringLiteral("Быстрое копирование"), QStringLiteral("Расширенное копирование"),
         QStringLiteral("Копировать группы"), QStringLiteral("Копировать логические устройства")) {
  setWindowTitle(QStringLiteral("Копирование группы устройств"));

  // The fast fields drive the extended ones; the mode decides what the
  // extended part may change.
  auto sync = [this] {
    // Reading all fields, deriving and showing again keeps the extended fields in step with each
    // keystroke in the fast fields.
    ImportOptions o = Read();
    SyncFastFields(o);
    Show(o);
  };
  connect(f_.old, &QLineEdit::textChanged, this, sync);
  connect(f_.replacement, &QLineEdit::textChanged, this, sync);
  connect(f_.extended, &QRadioButton::toggled, this, [this](bool on) {
    ImportOptions o = Read();
    SetImportMode(o, on);
    Show(o);
  });

  auto* b = OkCancelButtons(this);
  for (QAbstractButton* x : b->buttons())
    if (b->buttonRole(x) == QDialogButtonBox::AcceptRole) ok_ = static_cast<QPushButton*>(x);
  connect(b, &QDialogButtonBox::accepted, this, [this] {
    ImportOptions o = Read();
    // A refused set leaves both the fields and options_ as they were.
    if (!AcceptImportOptions(o)) return;  // stays open until the fields say what to copy
    options_ = o;
    accept();
  });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(f_.fastBox);
  lay->addWidget(f_.modeBox);
  lay->addWidget(b);
  Show(options_);
  // Focus starts on the new-number field, the one usually typed first.
  f_.replacement->setFocus();
}

ImportOptions TImportForm::Read() const {
  ImportOptions o;
  o.extended = f_.extended->isChecked();
  o.oldText = S(f_.old->text());
  o.newText = S(f_.replacement->text());
  o.filter = S(f_.filter->text());
  for (int k = 0; k < 3; ++k) {
    o.find[k] = S(f_.find[k]->text());
    o.replace[k] = S(f_.replace[k]->text());
  }
  o.copyGroups = f_.groups->isChecked();
  o.copyBlocks = f_.blocks->isChecked();
  return o;
}

void TImportForm::Show(const ImportOptions& o) {
  // Setting the fields must not run the handlers that called this.
  const QSignalBlocker b1(f_.extended), b2(f_.old), b3(f_.replacement);
  (o.extended ? f_.extended : f_.fast)->setChecked(true);
  auto set = [](QLineEdit* e, const std::string& text) {
    // Text that already matches is left alone, so a field being typed in keeps its cursor instead
    // of having it moved by setText.
    if (S(e->text()) != text) e->setText(Q(text));
  };
  set(f_.old, o.oldText);
  set(f_.replacement, o.newText);
  set(f_.filter, o.filter);
  for (int k = 0; k < 3; ++k) {
    set(f_.find[k], o.find[k]);
    set(f_.replace[k], o.replace[k]);
  }
  f_.groups->setChecked(o.copyGroups);
  f_.blocks->setChecked(o.copyBlocks);
  // In fast mode the extended fields stay visible but cannot be edited.
  f_.extBox->setEnabled(o.extended);
}

TLegacyForm::TLegacyForm(std::function<std::string()> run, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Legacy Blocks Transformation"));
  report_ = new QPlainTextEdit(this);
  report_->setReadOnly(true);
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  run_ = new QPushButton(QStringLiteral("Выполнить"), this);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  // The callback is moved into the handler, which holds it for the dialog's life.
  connect(run_, &QPushButton::clicked, this, [this, run = std::move(run)] {
    const std::string report = run();
    // The core report uses CRLF; the plain text editor wants LF only.
    report_->setPlainText(Q(report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(run_);
  buttons->addWidget(cancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Отчет о выполнении"), this));
  lay->addWidget(report_, 1);
  lay->addLayout(buttons);
  resize(520, 420);
}

}  // namespace mv
