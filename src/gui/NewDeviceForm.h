#pragma once
// "Создание нового логического блока": the catalogue tree, the block name and
// the tag name template.
#include <QDialog>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace mv {

class TProject;

class TNewDeviceForm : public QDialog {
  Q_OBJECT
 public:
  TNewDeviceForm(TProject& project, ProgramFolder home, QWidget* parent = nullptr);

  // Each time the dialog is shown: the platform's allowed types, the type to
  // preselect (of the block or type node selected in the main window).
  void Prepare(const std::string& preselectType);
  void SetSelectedGroup(int32_t groupId) { groupId_ = groupId; }
  // "Создать" without the dialog (service functions).
  bool CreateBlockOfType(const std::string& type, const std::string& name);

  bool Created() const { return created_; }
  uint16_t NewAddress() const { return newAddr_; }
  QTreeWidget* Tree() const { return tree_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  QLineEdit* TagTmplEdit() const { return tagEdit_; }
  bool IsDisabled(QTreeWidgetItem* item) const;

 public slots:
  void Create();

 private:
  TProject& project_;
  ProgramFolder home_;
  int32_t groupId_ = 0;
  QTreeWidget* tree_;
  QLineEdit* nameEdit_;
  QLineEdit* tagEdit_;
  bool created_ = false;
  uint16_t newAddr_ = 0;
};

}  // namespace mv
