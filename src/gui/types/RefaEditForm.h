#pragma once
// "REFA Конфигуратор": the inputs and outputs of a REFA block as one table of
// names with the boxes "Вход", "Выход", "RW" and the output numbers, built by
// hand or from the tags of the running system; OK rebuilds the block's
// components as one undo step.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "blocks/RefaEditor.h"

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace mv {

class Document;

// The tag names of the running system; nothing while TCP debugging is off.
using RunningTagNames = std::function<std::optional<std::vector<std::string>>()>;

class TDevRefaEditForm : public QDialog {
  Q_OBJECT
 public:
  TDevRefaEditForm(Document& doc, unsigned addr, RefaTable table, RunningTagNames runningTags,
                   QWidget* parent = nullptr);

  QTableWidget* Table() const { return grid_; }
  QLineEdit* Module() const { return module_; }
  QComboBox* Provider() const { return provider_; }
  // The table as the widgets show it, rows in their shown order.
  RefaTable Collect() const;

  // The buttons.
  void GetTags();
  void AddRow();
  void DeleteRow();
  void DeleteAll();
  void MoveRow(int dir);
  void Order();
  void ClearNums();
  // A click on the header of "Вход", "Выход" or "RW".
  void ToggleColumn(int column);
  // "Ок": applies the table as one step; a refusal is shown and the editor stays open.
  void accept() override;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Fill(int selectRow, int column = 0);
  int CurrentRow() const;

  Document& doc_;
  unsigned addr_;
  RefaTable table_;
  RunningTagNames runningTags_;
  QLineEdit* module_;
  QComboBox* provider_;
  QTableWidget* grid_;
};

}  // namespace mv
