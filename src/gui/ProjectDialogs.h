#pragma once
// Dialogs on the project: processing order, the report of references to
// later blocks, the summary table of tags, a text report window (statistics,
// reports), and the references panel.
#include <QDialog>
#include <QDockWidget>
#include <functional>
#include <string>
#include <vector>

#include "model/Order.h"
#include "model/ProjectTables.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace mv {

class TProject;
class TBaseDevice;
class MvSettings;

// "Установка порядка обработки".
class TOrderForm : public QDialog {
  Q_OBJECT
 public:
  TOrderForm(TProject& project, MvSettings& settings, QWidget* parent = nullptr);
  ~TOrderForm() override;
  // Rebuilds the list (each time the dialog is activated).
  void Fill();
  QTreeWidget* List() const { return list_; }
  QLineEdit* Search() const { return search_; }
  void SelectMatching();                  // "Выбрать"
  void MarkSelected(bool checked);        // "Отметить", "Снять отметку"
  bool MoveCheckedBefore(int row);        // "Перенести отмеченные"
  void ClearMarks();                      // "Очистить маркировку"
  void SelectShown(const std::vector<uint16_t>& shown);  // "Схема"
  void Apply();                           // "Применить"
  std::vector<uint16_t> Rows() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Paint();
  TProject& project_;
  MvSettings& settings_;
  QTreeWidget* list_;
  QLineEdit* search_;
  uint16_t lastSelected_ = 0xFFFF;
 public:
  std::function<std::vector<uint16_t>()> shownBlocks;
};

// "Ссылки на устройства с более поздним порядком обработки".
class TLaterRefsForm : public QDialog {
  Q_OBJECT
 public:
  TLaterRefsForm(TProject& project, std::string filtersPath, QWidget* parent = nullptr);
  ~TLaterRefsForm() override;
  void Recompute();
  QTreeWidget* Report() const { return report_; }
  QTreeWidget* Filters() const { return filters_; }
  std::vector<ExclusionFilter>& FilterList() { return filterList_; }
  // A double click on a report row: the block and input to go to.
  std::function<void(uint16_t addr, int comp)> goTo;

 private:
  void FillFilters();
  bool EditFilter(ExclusionFilter& f);
  TProject& project_;
  std::string filtersPath_;
  std::vector<ExclusionFilter> filterList_;
  std::vector<LaterRef> refs_;
  QTreeWidget* report_;
  QTreeWidget* filters_;
};

// "Сводная таблица тегов".
class TTagTableForm : public QDialog {
  Q_OBJECT
 public:
  TTagTableForm(TProject& project, bool hexMode, QWidget* parent = nullptr);
  void Rebuild();
  QLineEdit* Filter() const { return filter_; }
  QTreeWidget* Table() const { return table_; }
  QLabel* Typed() const { return typed_; }
  void SortBy(int column);
  void Equivalents();
  std::string ExportText() const;
  std::function<void(bool hexMode)> modeChanged;
  std::function<void(uint16_t addr, size_t comp)> editValue;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TProject& project_;
  bool hex_;
  std::vector<TagRow> rows_;
  QLineEdit* filter_;
  QTreeWidget* table_;
  QLabel* typed_;
};

// A read-only text window (statistics, correction report, lists of tags).
class TTextForm : public QDialog {
  Q_OBJECT
 public:
  TTextForm(const QString& caption, const QString& text, bool monospace, QWidget* parent = nullptr);
  QPlainTextEdit* Text() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

// "Ссылки": the inputs that refer to the selected output.
class TReferentForm : public QDockWidget {
  Q_OBJECT
 public:
  TReferentForm(TProject& project, QWidget* parent = nullptr);
  // Rebuilt only when the block, the output number or the output flag changed.
  void Show(const TBaseDevice* block, int comp);
  // The next Show rebuilds (after references changed).
  void Invalidate() { lastAddr_ = -2; }
  QTreeWidget* List() const { return list_; }
  std::function<void(uint16_t addr, size_t comp)> goTo;

 private:
  TProject& project_;
  QTreeWidget* list_;
  int lastAddr_ = -1, lastNum_ = -1;
  bool lastVar_ = false;
};

}  // namespace mv
