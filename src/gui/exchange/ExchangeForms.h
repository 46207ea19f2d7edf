#pragma once
// The dialogs of the exchange and service commands: the import of a group
// ("Копирование группы устройств") and the legacy transformation with its
// report.
#include <QDialog>
#include <functional>
#include <string>

#include "exchange/GroupExchange.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace mv {

// "Копирование группы устройств": fast mode (old and new number) or extended
// mode (filter, three find / replace pairs, what to copy). The fast fields
// drive the extended ones as they are typed.
class TImportForm : public QDialog {
  Q_OBJECT
 public:
  explicit TImportForm(const ImportOptions& initial, QWidget* parent = nullptr);
  // What "Ок" accepted.
  const ImportOptions& Options() const { return options_; }

  QRadioButton* Fast() const { return fast_; }
  QRadioButton* Extended() const { return extended_; }
  QLineEdit* OldText() const { return old_; }
  QLineEdit* NewText() const { return new_; }
  QLineEdit* Filter() const { return filter_; }
  QLineEdit* Find(int k) const { return find_[k]; }
  QLineEdit* Replace(int k) const { return replace_[k]; }
  QCheckBox* CopyGroups() const { return copyGroups_; }
  QCheckBox* CopyBlocks() const { return copyBlocks_; }
  QPushButton* Ok() const { return ok_; }

 private:
  ImportOptions Read() const;
  void Show(const ImportOptions& o);

  ImportOptions options_;
  QRadioButton* fast_;
  QRadioButton* extended_;
  QLineEdit* old_;
  QLineEdit* new_;
  QGroupBox* extBox_;
  QLineEdit* filter_;
  QLineEdit* find_[3];
  QLineEdit* replace_[3];
  QCheckBox* copyGroups_;
  QCheckBox* copyBlocks_;
  QPushButton* ok_ = nullptr;
};

// "Legacy Blocks Transformation": "Выполнить" runs the transformation and
// shows what it did under "Отчет о выполнении"; the dialog stays open.
class TLegacyForm : public QDialog {
  Q_OBJECT
 public:
  // run performs the transformation and gives its report (Windows-1251).
  TLegacyForm(std::function<std::string()> run, QWidget* parent = nullptr);
  QPlainTextEdit* Report() const { return report_; }
  QPushButton* Run() const { return run_; }

 private:
  QPlainTextEdit* report_;
  QPushButton* run_;
};

}  // namespace mv
