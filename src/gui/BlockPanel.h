#pragma once
// The block tree of the main window: the blocks of the selected group (or
// those outside it), under their type nodes, in one of three sort orders.
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Order.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace mv {

class ActionTable;
class Document;
class TBaseDevice;

class BlockPanel : public QWidget {
  Q_OBJECT
 public:
  BlockPanel(Document& doc, ActionTable& actions, QWidget* parent = nullptr);

  QTreeWidget* Tree() const { return tree_; }
  // Shows the blocks of a group (0: every block); complement shows the others.
  void ShowGroup(int32_t groupId, bool complement);
  int32_t Group() const { return group_; }
  bool Complement() const { return complement_; }
  // Builds the tree anew from the project, keeping the selected node.
  void Rebuild();
  void Sort(TreeSort mode);
  TreeSort SortMode() const { return sort_; }

  bool SelectBlock(uint16_t addr);
  const TBaseDevice* SelectedBlock() const;
  // The type of the selected type node, or of the selected block's node.
  std::string SelectedTypeNode() const;
  // The blocks the tree shows, in its order.
  const std::vector<uint16_t>& ShownBlocks() const { return shown_; }
  // The shown blocks of the selected block's type.
  std::vector<uint16_t> TypeGroupOfSelected() const;

 signals:
  // A block node was selected; again is set when the tree was rebuilt or
  // re-sorted and the same block selected anew (no navigation step).
  void blockSelected(int addr, bool again);
  // A type node was selected: its type and the number of its blocks.
  void typeSelected(const QString& type, int blocks);
  void rootSelected();
  void timing(const QString& text);
  void blockActivated();  // a double click on a block

 private:
  void Fill(const std::vector<uint16_t>& blocks);
  void OnCurrentChanged();
  bool again_ = false;

  Document& doc_;
  ActionTable& actions_;
  QTreeWidget* tree_;
  int32_t group_ = 0;
  bool complement_ = false;
  TreeSort sort_ = TreeSort::ByAddress;
  std::vector<uint16_t> shown_;
};

}  // namespace mv
