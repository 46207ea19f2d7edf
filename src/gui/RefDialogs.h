#pragma once
// The reference dialog ("Установка входа") and the input picker ("Установка ссылки").
#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace mv {

class TProject;
class TBaseDevice;
class MvSettings;

class TGetRefForm : public QDialog {
  Q_OBJECT
 public:
  enum Kind { kRef = 0, kConst = 1, kEmpty = 2 };
  TGetRefForm(TProject& project, MvSettings& settings, QWidget* parent = nullptr);
  ~TGetRefForm() override;

  // Opens on one input; true when the input was changed.
  bool Edit(TBaseDevice& block, size_t comp, int32_t mainGroupId);
  // Prepares the dialog for an input without showing it (what Edit does first).
  void Prepare(TBaseDevice& block, size_t comp, int32_t mainGroupId);

  // The dialog's parts and actions, for the window tests.
  void SetKind(Kind k);
  Kind CurrentKind() const;
  QTabWidget* Tabs() const { return tabs_; }
  QTreeWidget* Outputs() const { return outputs_; }
  QTreeWidget* Groups() const { return groups_; }
  QLineEdit* Decimal() const { return dec_; }
  QLineEdit* HexEdit() const { return hex_; }
  QLineEdit* Binary() const { return bin_; }
  QLineEdit* FilterExpr() const { return filterExpr_; }
  QLineEdit* FilterTemplate() const { return filterTmpl_; }
  QListWidget* Presets() const { return presets_; }
  QCheckBox* Inverter() const { return inverter_; }
  bool SelectOutput(uint16_t addr, uint8_t num);
  void Set();           // "Установить"
  void SetEmpty();      // "Пустой"
  void SetConst(int v); // "Конст=1", "Конст=0"
  void ToggleInverter();// "Инвертор"
  void RebuildOutputs();

 private:
  void FillProjectOutputs();
  void ExpandType(QTreeWidgetItem* typeNode);
  void ExpandBlock(QTreeWidgetItem* blockNode);
  void ConstFrom(int which);
  TProject& project_;
  MvSettings& settings_;
  TBaseDevice* block_ = nullptr;
  size_t comp_ = 0;
  int32_t mainGroup_ = 0;
  uint16_t curAddr_ = 0x7000;
  uint8_t curNum_ = 0;
  std::string presetsPath_;
  bool updating_ = false;
  QRadioButton* kinds_[3];
  QCheckBox* inverter_;
  QStackedWidget* pages_;
  QTabWidget* tabs_;
  QTreeWidget* groups_;
  QTreeWidget* outputs_;
  QLineEdit* filterExpr_;
  QLineEdit* filterTmpl_;
  QListWidget* presets_;
  QLineEdit* dec_;
  QLineEdit* hex_;
  QLineEdit* bin_;
};

// Chooses an input of any block (the sequencer editors use it).
class TGetInpForm : public QDialog {
  Q_OBJECT
 public:
  TGetInpForm(TProject& project, MvSettings& settings, QWidget* parent = nullptr);
  ~TGetInpForm() override;
  // Opens with the current choice preselected; true with a block input chosen.
  bool Choose(uint16_t& addr, size_t& comp);
  QTreeWidget* Tree() const { return tree_; }
  QTabWidget* Tabs() const { return tabs_; }
  QLineEdit* FilterExpr() const { return filterExpr_; }
  QCheckBox* OnlyEmpty() const { return empty_; }
  void Rebuild();
  bool Select(uint16_t addr, size_t comp);
  bool Chosen(uint16_t& addr, size_t& comp) const;

 private:
  TProject& project_;
  MvSettings& settings_;
  std::string presetsPath_;
  int sortMode_ = 1;
  bool showAddress_ = false;
  QTabWidget* tabs_;
  QTreeWidget* groups_;
  QTreeWidget* tree_;
  QLineEdit* filterExpr_;
  QListWidget* presets_;
  QCheckBox* empty_;
};

}  // namespace mv
