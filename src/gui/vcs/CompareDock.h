#pragma once
// The differences of the open project against its saved file or another
// project file, in a read-only dock: a tree by kind and block. A row selects
// its block, group or schema brick in the window; "Обновить" compares anew.
#include <QDockWidget>
#include <memory>
#include <string>

#include "vcs/ProjectDiff.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace mv {

class ActionTable;
class Document;
class MainWindow;
class TProject;

class CompareDock : public QDockWidget {
  Q_OBJECT
 public:
  CompareDock(MainWindow& window, Document& doc, ActionTable& actions);
  ~CompareDock() override;

  // Compares the open project with a file (the old side); false, with the
  // reason shown, when the file cannot be read.
  bool CompareWith(const std::string& path);
  bool CompareWithSaved();
  void Refresh();

  QTreeWidget* Tree() const { return tree_; }
  const ProjectDiff& Diff() const { return diff_; }

 private:
  void Fill();
  void OnActivated(QTreeWidgetItem* item);

  MainWindow& window_;
  Document& doc_;
  QTreeWidget* tree_;
  QLabel* title_;
  std::string path_;  // the file compared with
  ProjectDiff diff_;
};

}  // namespace mv
