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

TImportForm::TImportForm(const ImportOptions& initial, QWidget* parent) : QDialog(parent), options_(initial) {
  setWindowTitle(QStringLiteral("Копирование группы устройств"));
  fast_ = new QRadioButton(QStringLiteral("Быстрое копирование"), this);
  extended_ = new QRadioButton(QStringLiteral("Расширенное копирование"), this);
  auto* modes = new QButtonGroup(this);
  modes->addButton(fast_);
  modes->addButton(extended_);
  old_ = new QLineEdit(this);
  new_ = new QLineEdit(this);
  auto* fastBox = new QGroupBox(this);
  auto* ff = new QFormLayout(fastBox);
  ff->addRow(fast_);
  ff->addRow(QStringLiteral("Старый номер"), old_);
  ff->addRow(QStringLiteral("Новый номер"), new_);

  auto* modeBox = new QGroupBox(this);
  auto* mb = new QVBoxLayout(modeBox);
  mb->addWidget(extended_);
  extBox_ = new QGroupBox(modeBox);
  extBox_->setFlat(true);
  auto* eg = new QGridLayout(extBox_);
  eg->setContentsMargins(0, 0, 0, 0);
  filter_ = new QLineEdit(extBox_);
  eg->addWidget(new QLabel(QStringLiteral("Фильтр"), extBox_), 0, 0);
  eg->addWidget(filter_, 0, 1, 1, 2);
  eg->addWidget(new QLabel(QStringLiteral("Искать"), extBox_), 1, 1);
  eg->addWidget(new QLabel(QStringLiteral("Заменить"), extBox_), 1, 2);
  for (int k = 0; k < 3; ++k) {
    find_[k] = new QLineEdit(extBox_);
    replace_[k] = new QLineEdit(extBox_);
    eg->addWidget(find_[k], 2 + k, 1);
    eg->addWidget(replace_[k], 2 + k, 2);
  }
  copyGroups_ = new QCheckBox(QStringLiteral("Копировать группы"), extBox_);
  copyBlocks_ = new QCheckBox(QStringLiteral("Копировать логические устройства"), extBox_);
  eg->addWidget(copyGroups_, 5, 0, 1, 3);
  eg->addWidget(copyBlocks_, 6, 0, 1, 3);
  mb->addWidget(extBox_);

  // The fast fields drive the extended ones; the mode decides what the
  // extended part may change.
  auto sync = [this] {
    ImportOptions o = Read();
    SyncFastFields(o);
    Show(o);
  };
  connect(old_, &QLineEdit::textChanged, this, sync);
  connect(new_, &QLineEdit::textChanged, this, sync);
  connect(extended_, &QRadioButton::toggled, this, [this](bool on) {
    ImportOptions o = Read();
    SetImportMode(o, on);
    Show(o);
  });

  auto* b = OkCancelButtons(this);
  for (QAbstractButton* x : b->buttons())
    if (b->buttonRole(x) == QDialogButtonBox::AcceptRole) ok_ = static_cast<QPushButton*>(x);
  connect(b, &QDialogButtonBox::accepted, this, [this] {
    ImportOptions o = Read();
    if (!AcceptImportOptions(o)) return;  // stays open until the fields say what to copy
    options_ = o;
    accept();
  });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(fastBox);
  lay->addWidget(modeBox);
  lay->addWidget(b);
  Show(options_);
  new_->setFocus();
}

ImportOptions TImportForm::Read() const {
  ImportOptions o;
  o.extended = extended_->isChecked();
  o.oldText = S(old_->text());
  o.newText = S(new_->text());
  o.filter = S(filter_->text());
  for (int k = 0; k < 3; ++k) {
    o.find[k] = S(find_[k]->text());
    o.replace[k] = S(replace_[k]->text());
  }
  o.copyGroups = copyGroups_->isChecked();
  o.copyBlocks = copyBlocks_->isChecked();
  return o;
}

void TImportForm::Show(const ImportOptions& o) {
  // Setting the fields must not run the handlers that called this.
  const QSignalBlocker b1(extended_), b2(old_), b3(new_);
  (o.extended ? extended_ : fast_)->setChecked(true);
  auto set = [](QLineEdit* e, const std::string& text) {
    if (S(e->text()) != text) e->setText(Q(text));
  };
  set(old_, o.oldText);
  set(new_, o.newText);
  set(filter_, o.filter);
  for (int k = 0; k < 3; ++k) {
    set(find_[k], o.find[k]);
    set(replace_[k], o.replace[k]);
  }
  copyGroups_->setChecked(o.copyGroups);
  copyBlocks_->setChecked(o.copyBlocks);
  extBox_->setEnabled(o.extended);
}

TLegacyForm::TLegacyForm(std::function<std::string()> run, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Legacy Blocks Transformation"));
  report_ = new QPlainTextEdit(this);
  report_->setReadOnly(true);
  report_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  run_ = new QPushButton(QStringLiteral("Выполнить"), this);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  connect(run_, &QPushButton::clicked, this, [this, run = std::move(run)] {
    const std::string report = run();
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
