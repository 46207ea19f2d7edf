#pragma once
// A copy of the project's group tree for the pickers (root = id 0).
#include <QTreeWidget>

namespace mv {

class TProject;

void FillGroupTree(QTreeWidget* tree, const TProject& project, const QString& rootText);
int32_t GroupIdOf(const QTreeWidgetItem* item);
bool SelectGroupIn(QTreeWidget* tree, int32_t id);

}  // namespace mv
