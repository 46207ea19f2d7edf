/*
 * Copies the project's group hierarchy into a QTreeWidget and maps its items back to group ids.
 * Each item stores its group's id under kGroupRole, and the root item stores 0. GroupIdOf also
 * returns 0 for a null item, so callers treat "root" and "nothing selected" alike.
 */
#include "GroupTreeCopy.h"

#include <functional>

#include "QtText.h"
#include "model/Project.h"

namespace mv {

namespace {
constexpr int kGroupRole = Qt::UserRole + 2;
}

void FillGroupTree(QTreeWidget* tree, const TProject& project, const QString& rootText) {
  tree->clear();
  auto* root = new QTreeWidgetItem(tree, QStringList(rootText));
  root->setData(0, kGroupRole, 0);
  std::function<void(QTreeWidgetItem*, int32_t)> add = [&](QTreeWidgetItem* parent, int32_t id) {
    for (const TFilterRec* g : project.Groups.Children(id)) {
      auto* it = new QTreeWidgetItem(parent, QStringList(Q(g->Name)));
      it->setData(0, kGroupRole, g->Id);
      add(it, g->Id);
    }
  };
  add(root, 0);
  root->setExpanded(true);
}

int32_t GroupIdOf(const QTreeWidgetItem* item) { return item ? item->data(0, kGroupRole).toInt() : 0; }

// Selects the first item in tree order whose stored id matches; when none matches it returns false
// and leaves the current item as it was.
bool SelectGroupIn(QTreeWidget* tree, int32_t id) {
  QTreeWidgetItemIterator it(tree);
  for (; *it; ++it)
    if ((*it)->data(0, kGroupRole).toInt() == id) {
      tree->setCurrentItem(*it);
      return true;
    }
  return false;
}

}  // namespace mv
