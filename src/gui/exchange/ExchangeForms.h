#pragma once
// The dialogs of the exchange and service commands: the import of a group
// ("Копирование группы устройств") and the legacy transformation with its
// report.
#include <QDialog>
#include <functional>
#include <string>

#include "Widgets.h"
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

  QRadioButton* Fast() const { return f_.fast; }
  QRadioButton* Extended() const { return f_.extended; }
  QLineEdit* OldText() const { return f_.old; }
  QLineEdit* NewText() const { return f_.replacement; }
  QLineEdit* Filter() const { return f_.filter; }
  QLineEdit* Find(int k) const { return f_.find[k]; }
  QLineEdit* Replace(int k) const { return f_.replace[k]; }
  QCheckBox* CopyGroups() const { return f_.groups; }
  QCheckBox* CopyBlocks() const { return f_.blocks; }
  QPushButton* Ok() const { return ok_; }

 private:
  ImportOptions Read() const;
  void Show(const ImportOptions& o);

  ImportOptions options_;
  GroupCopyFields f_;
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
