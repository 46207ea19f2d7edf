#pragma once
// The dialogs of the group commands.
#include <QDialog>
#include <string>
#include <vector>

#include "model/Groups.h"
#include "Widgets.h"
#include "project/GroupClone.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace mv {

class TProject;

// "Список имеющихся групп": every mark of blocks and groups; "Выбрать" adds one to an editor.
class TMarkListForm : public QDialog {
  Q_OBJECT
 public:
  TMarkListForm(const TProject& project, QPlainTextEdit* target, QWidget* parent = nullptr);
  QTreeWidget* List() const { return list_; }
  void Choose();

 private:
  QTreeWidget* list_;
  QPlainTextEdit* target_;
};

// "Свойства группы".
class TGroupPropForm : public QDialog {
  Q_OBJECT
 public:
  TGroupPropForm(TProject& project, QWidget* parent = nullptr);
  // Fills the fields from a group, or clears them for a new group.
  void Load(const TFilterRec* group);
  // Stores the fields into the record (name at most 64 characters).
  void Store(TFilterRec& group) const;
  QComboBox* NameBox() const { return name_; }
  QPlainTextEdit* Masks() const { return masks_; }
  QPlainTextEdit* Marks() const { return marks_; }

 private:
  TProject& project_;
  QComboBox* name_;
  QPlainTextEdit* masks_;
  QPlainTextEdit* marks_;
};

// "Переименование": rename with replacement.
class TGroupRenameForm : public QDialog {
  Q_OBJECT
 public:
  explicit TGroupRenameForm(QWidget* parent = nullptr);
  void Load(const QString& groupName);
  RenameOptions Options() const;
  QLineEdit* Find() const { return find_; }
  QLineEdit* Replace() const { return replace_; }

 private:
  QLineEdit* find_;
  QLineEdit* replace_;
  QCheckBox* subgroups_;
};

// "Клонирование группы устройств".
class TGroupCloneForm : public QDialog {
  Q_OBJECT
 public:
  explicit TGroupCloneForm(QWidget* parent = nullptr);
  void Load(const QString& groupName);
  CloneOptions Options() const;
  QLineEdit* OldText() const { return f_.old; }
  QLineEdit* NewText() const { return f_.replacement; }

 private:
  void SyncExtended();
  GroupCopyFields f_;
};

// "Добавление / Удаление членства в группах": marks on the blocks of the tree.
class TGroupMarksForm : public QDialog {
  Q_OBJECT
 public:
  TGroupMarksForm(const TProject& project, bool adding, QWidget* parent = nullptr);
  bool OnlyCurrentType() const;
  std::vector<std::string> MarkLines() const;
  QPlainTextEdit* Editor() const { return marks_; }
  QRadioButton* AllBlocks() const { return all_; }
  QRadioButton* CurrentType() const { return type_; }

 private:
  QRadioButton* all_;
  QRadioButton* type_;
  QPlainTextEdit* marks_;
};

// "Группы, содержащие логический блок".
class TContainingGroupsForm : public QDialog {
  Q_OBJECT
 public:
  TContainingGroupsForm(const TProject& project, const std::vector<int32_t>& groups, int32_t selected,
                        QWidget* parent = nullptr);
  int32_t Chosen() const;
  QListWidget* List() const { return list_; }

 private:
  QListWidget* list_;
};

// The non-blank lines of an editor.
std::vector<std::string> EditorLines(const QPlainTextEdit* e);
// ";"-separated text into one item per line.
QString ListToLines(const std::string& list);

}  // namespace mv
