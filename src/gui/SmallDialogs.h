#pragma once
// Small dialogs of the main window: the project list, the COM thread of a
// block, the blocks of the extra threads.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace mv {

class TProject;
class MvSettings;

// "Открытие проекта": the projects of the projects folder with their names.
class TProjectListForm : public QDialog {
  Q_OBJECT
 public:
  TProjectListForm(std::string folder, MvSettings& settings, QWidget* parent = nullptr);
  // Builds the list (with the cache) and selects the last opened project.
  void Fill();
  // The full path chosen with "Открыть" (also stored as LastFile).
  std::string Chosen() const { return chosen_; }
  QTreeWidget* List() const { return list_; }
  void OpenSelected();

 private:
  std::string folder_;
  MvSettings& settings_;
  QTreeWidget* list_;
  QLabel* busy_;
  QPushButton* open_;
  std::string chosen_;
};

// "Установка рабочего потока".
class TComThreadForm : public QDialog {
  Q_OBJECT
 public:
  TComThreadForm(int current, QWidget* parent = nullptr);
  int Thread() const { return thread_; }

 private:
  int thread_;
};

// "Дополнительные потоки".
class TExtraThreadsForm : public QDialog {
  Q_OBJECT
 public:
  TExtraThreadsForm(TProject& project, QWidget* parent = nullptr);
  QTreeWidget* List() const { return list_; }
  void RemoveSelected();

 private:
  void Fill();
  TProject& project_;
  QTreeWidget* list_;
};

}  // namespace mv
