#pragma once
// The group tree of the main window with the group commands (add,
// properties, delete, rename, clone, drag and drop).
#include <QWidget>
#include <cstdint>

class QTreeWidget;

namespace mv {

class ActionTable;
class Document;

class GroupPanel : public QWidget {
  Q_OBJECT
 public:
  GroupPanel(Document& doc, ActionTable& actions, QWidget* parent = nullptr);

  QTreeWidget* Tree() const { return tree_; }
  int32_t SelectedGroupId() const;
  bool SelectGroup(int32_t id);
  // Builds the tree anew from the project, keeping the selected group.
  void Rebuild();

  // Commands
  void Add();
  void Properties();
  void Delete();
  void Rename();
  void Clone();
  // Dropping a group on a node of the tree (0 = the root); false when refused.
  bool Drop(int32_t groupId, int32_t targetId);

 signals:
  void groupSelected(int32_t id);
  // "Свойства группы" on the root: the project parameters.
  void projectParamsRequested();
  void status(const QString& text);

 private:
  Document& doc_;
  QTreeWidget* tree_;
};

}  // namespace mv
