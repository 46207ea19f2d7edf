/*
 * Shows the project's groups as a tree under a root item and runs the group commands on it. Each
 * command reads the selected group id from the tree, asks for input through a dialog where needed,
 * and makes the model change inside doc_.Change with a caption built from the group's name, then
 * selects a group again. The constructor binds five named actions to member functions and adds
 * them to the tree, and Rebuild refills the tree from the project while keeping the selection. A
 * drop on the tree becomes a call to Drop, so the model performs the move instead of the view.
 */
#include "GroupPanel.h"

#include <QAction>
#include <QDropEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ActionTable.h"
#include "Document.h"
#include "GroupDialogs.h"
#include "GroupTreeCopy.h"
#include "QtText.h"
#include "model/Groups.h"
#include "project/GroupClone.h"

namespace mv {

namespace {

// The group tree: dropping a group on a node moves it there.
class GroupTreeWidget : public QTreeWidget {
 public:
  explicit GroupTreeWidget(GroupPanel* owner) : QTreeWidget(owner), owner_(owner) {}

 protected:
  // The drop action is set to ignore and the event accepted, so QTreeWidget's internal move does
  // not rearrange the items itself; the dragged item is the current one, and the move goes through
  // owner_->Drop.
  void dropEvent(QDropEvent* e) override {
    QTreeWidgetItem* dragged = currentItem();
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (dragged && target) owner_->Drop(GroupIdOf(dragged), GroupIdOf(target));
  }

 private:
  GroupPanel* owner_;
};

// Gives an empty name when Find returns null, so the undo captions below still build for an
// unknown id.
QString GroupName(const TProject& p, int32_t id) {
  const TFilterRec* g = p.Groups.Find(id);
  return g ? Q(g->Name) : QString();
}

}  // namespace

GroupPanel::GroupPanel(Document& doc, ActionTable& actions, QWidget* parent)
    : QWidget(parent), doc_(doc), tree_(new GroupTreeWidget(this)) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(tree_);
  tree_->setObjectName("FilterTree");
  tree_->setHeaderHidden(true);
  tree_->setDragDropMode(QAbstractItemView::InternalMove);
  // With ActionsContextMenu the tree's own actions form its context menu, which is why each bound
  // action is added to tree_ below.
  tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { emit groupSelected(SelectedGroupId()); });

  const std::pair<const char*, void (GroupPanel::*)()> commands[] = {
      {"actGroupAdd", &GroupPanel::Add},       {"actGroupProps", &GroupPanel::Properties},
      {"actGroupDelete", &GroupPanel::Delete}, {"actGroupRename", &GroupPanel::Rename},
      {"actGroupClone", &GroupPanel::Clone}};
  for (auto [name, fn] : commands) {
    // fn = fn copies the structured binding, which a C++17 lambda cannot capture directly; each
    // action keeps its own member pointer after the loop ends.
    QAction* a = actions.Bind(name, [this, fn = fn] { (this->*fn)(); });
    tree_->addAction(a);
  }
  // Ins, Enter and Del belong to whichever tree has the focus.
  for (const char* n : {"actGroupAdd", "actGroupProps", "actGroupDelete"}) actions.KeyOnlyIn(n, tree_);
  Rebuild();
}

int32_t GroupPanel::SelectedGroupId() const { return GroupIdOf(tree_->currentItem()); }

bool GroupPanel::SelectGroup(int32_t id) { return SelectGroupIn(tree_, id); }

void GroupPanel::Rebuild() {
  // The id is saved before clear destroys the items; the blocker keeps clear and the refill from
  // emitting groupSelected for every change of the current item.
  int32_t keep = SelectedGroupId();
  QSignalBlocker block(tree_);
  tree_->clear();
  const TProject& p = doc_.Project();
  QString rootText = doc_.Exists() ? Q(p.Settings.ProjectName) : QStringLiteral("Проект не создан");
  FillGroupTree(tree_, p, rootText);
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  // The root stands for id 0 and is never moved, so it cannot start a drag; Drop refuses id 0 as
  // well.
  root->setFlags(root->flags() & ~Qt::ItemIsDragEnabled);
  // A group with a schema shows a state image.
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if (int32_t id = GroupIdOf(*it); id && p.Schemas.MarkOf(id))
      (*it)->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  if (keep) SelectGroup(keep);
}

void GroupPanel::Add() {
  TGroupPropForm f(doc_.Project(), this);
  f.Load(nullptr);
  if (f.exec() != QDialog::Accepted) return;
  TFilterRec g;
  f.Store(g);
  int32_t id = 0;
  doc_.Change(QStringLiteral("добавление группы ") + Q(g.Name),
              [&] { id = AddGroup(doc_.Project(), SelectedGroupId(), g.Name, g.Masks, g.Marks); });
  SelectGroup(id);
}

void GroupPanel::Properties() {
  int32_t id = SelectedGroupId();
  // SelectedGroupId also gives 0 when there is no current item, so this check ensures only a real
  // root item leads to the project parameters.
  if (!tree_->currentItem()) return;
  if (id == 0) {
    emit projectParamsRequested();
    return;
  }
  TProject& p = doc_.Project();
  if (!p.Groups.Find(id)) return;
  TGroupPropForm f(p, this);
  f.Load(p.Groups.Find(id));
  if (f.exec() != QDialog::Accepted) return;
  // The record is found again inside the change, and the caption is built before Store runs, so it
  // shows the name from before the edit.
  doc_.Change(QStringLiteral("свойства группы ") + GroupName(p, id), [&] { f.Store(*p.Groups.Find(id)); });
}

void GroupPanel::Delete() {
  int32_t id = SelectedGroupId();
  // Id 0, meaning the root or no selection, does nothing; after the deletion the root is selected.
  if (id == 0) return;
  TProject& p = doc_.Project();
  doc_.Change(QStringLiteral("удаление группы ") + GroupName(p, id), [&] { DeleteGroup(p, id); });
  SelectGroup(0);
}

void GroupPanel::Rename() {
  int32_t id = SelectedGroupId();
  TProject& p = doc_.Project();
  const TFilterRec* g = p.Groups.Find(id);
  if (!g) return;
  TGroupRenameForm f(this);
  f.Load(Q(g->Name));
  if (f.exec() != QDialog::Accepted) return;
  // The caption is built from the name before RenameGroup runs.
  doc_.Change(QStringLiteral("переименование группы ") + Q(g->Name), [&] { RenameGroup(p, id, f.Options()); });
  SelectGroup(id);
}

void GroupPanel::Clone() {
  int32_t id = SelectedGroupId();
  TProject& p = doc_.Project();
  const TFilterRec* g = p.Groups.Find(id);
  if (!g) return;
  TGroupCloneForm f(this);
  f.Load(Q(g->Name));
  if (f.exec() != QDialog::Accepted) return;
  CloneResult r;
  doc_.Change(QStringLiteral("клонирование группы ") + Q(g->Name), [&] { r = CloneGroup(p, id, f.Options()); });
  // On failure neither the selection nor the status changes; on success the source group is
  // selected again and the result message goes out through status.
  if (!r.ok) return;
  SelectGroup(id);
  emit status(Q(r.message));
}

bool GroupPanel::Drop(int32_t groupId, int32_t targetId) {
  if (groupId == 0) return false;  // the root cannot be dragged
  TProject& p = doc_.Project();
  bool moved = false;
  doc_.Change(QStringLiteral("перемещение группы ") + GroupName(p, groupId),
              [&] { moved = MoveGroup(p, groupId, targetId); });
  // Only a successful move selects the moved group; the return value tells the caller whether the
  // move was refused.
  if (moved) SelectGroup(groupId);
  return moved;
}

}  // namespace mv
