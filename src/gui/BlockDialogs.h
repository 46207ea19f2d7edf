#pragma once
// Dialogs on one block: its properties, the copy dialog, and block search.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace mv {

class TProject;
class TBaseDevice;

// "Свойства логического блока".
class TDevPropForm : public QDialog {
  Q_OBJECT
 public:
  TDevPropForm(TProject& project, QWidget* parent = nullptr);
  void Load(const TBaseDevice& d);
  // "Ок": false keeps the dialog open (a proposed tag name was refused).
  bool Store(TBaseDevice& d);
  QLineEdit* Name() const { return name_; }
  QLineEdit* TagName() const { return tag_; }
  QLineEdit* Descr() const { return descr_; }
  QPlainTextEdit* Marks() const { return marks_; }

 private:
  TProject& project_;
  QLineEdit* name_;
  QLineEdit* tag_;
  QLineEdit* descr_;
  QPlainTextEdit* marks_;
  bool linked_ = false;
};

// "Создание копии устройства".
class TDevCopyForm : public QDialog {
  Q_OBJECT
 public:
  TDevCopyForm(TProject& project, QWidget* parent = nullptr);
  void Load(const TBaseDevice& src);
  QLineEdit* Name() const { return name_; }
  QLineEdit* TagName() const { return tag_; }
  QPlainTextEdit* Marks() const { return marks_; }
  // The group lines joined with ";" (CR LF and LF CR both break lines).
  std::string GroupStr() const;

 private:
  TProject& project_;
  QLineEdit* name_;
  QLineEdit* tag_;
  QPlainTextEdit* marks_;
  bool linked_ = false;
};

// "Поиск логического блока".
class TSearchForm : public QDialog {
  Q_OBJECT
 public:
  TSearchForm(TProject& project, QWidget* parent = nullptr);
  void Prepare(bool schemaEnabled);
  QLineEdit* Field() const { return field_; }
  QTreeWidget* List() const { return list_; }
  std::function<bool(uint16_t addr)> goTo;  // false: the group list was cancelled
  std::function<void(uint16_t addr)> addToSchema;
  void GoSelected();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Rebuild();
  TProject& project_;
  QLineEdit* field_;
  QTreeWidget* list_;
  QWidget* schemaButton_;
};

}  // namespace mv
