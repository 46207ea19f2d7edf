/*
 * Declares the tag dialog and the initial value dialog. The tag dialog writes an output's tag
 * settings through TagDialogState when a button succeeds. The value dialog edits one value text
 * shown on five type tabs and writes it, with the type of the open tab, in Store. Both are filled
 * by Prepare before showing, and Edit runs Prepare and the modal loop together.
 */
#pragma once
// The tag dialog ("Установка тега") and the initial value dialog ("Значение тега").
#include <QDialog>
#include <string>
#include <vector>

#include "model/TagSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace mv {

class TProject;
class TBaseDevice;

class TSetTagForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSetTagForm(TProject& project, QWidget* parent = nullptr);
  // Fills the dialog from an output; typeGroup is used by "Уст. всем".
  void Prepare(TBaseDevice& block, size_t comp, std::vector<uint16_t> typeGroup);
  // Prepare followed by exec. It returns true only when Установить or Уст. всем wrote the output.
  bool Edit(TBaseDevice& block, size_t comp, std::vector<uint16_t> typeGroup);

  QCheckBox* Read() const { return read_; }
  QCheckBox* Write() const { return write_; }
  QLineEdit* Name() const { return name_; }
  QComboBox* Archive() const { return arc_; }
  QComboBox* Message() const { return mes_; }
  QComboBox* Place() const { return place_; }
  // k must be 0..2 for Update and 0..3 for Save; the index is not checked.
  QRadioButton* Update(int k) const { return update_[k]; }
  QRadioButton* Save(int k) const { return save_[k]; }
  QGroupBox* SaveBox() const { return saveBox_; }
  QGroupBox* UpdateBox() const { return updateBox_; }
  void ClickAccess();  // a click on read or write
  void Generate();     // "..."
  bool SetOne();       // "Установить"
  bool SetAll();       // "Уст. всем"

 private:
  TagDialogState FromControls() const;
  void ToControls(const TagDialogState& s);
  void FillPlaces();
  TProject& project_;
  // Null until Prepare, and the handlers do nothing while it is null.
  TBaseDevice* block_ = nullptr;
  // Index into block_->Comps.
  size_t comp_ = 0;
  // Passed to ApplyToGroup by Уст. всем.
  std::vector<uint16_t> group_;
  QCheckBox* read_;
  QCheckBox* write_;
  QGroupBox* updateBox_;
  QGroupBox* saveBox_;
  QRadioButton* update_[3];
  QRadioButton* save_[4];
  QWidget* lower_;
  QLineEdit* name_;
  QComboBox* arc_;
  QComboBox* mes_;
  QCheckBox* useText_;
  QLineEdit* mesText_;
  QComboBox* place_;
};

class TSetValueForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSetValueForm(QWidget* parent = nullptr);
  // Opens on an output; true when "Ок" stored the value and type.
  bool Edit(TDevComp& comp);
  void Prepare(const TDevComp& comp);
  void Store(TDevComp& comp) const;
  QString Text() const { return text_; }
  QTabWidget* Tabs() const { return tabs_; }
  QLineEdit* IntDec() const { return intDec_; }
  QLineEdit* IntHex() const { return intHex_; }
  QSpinBox* Module() const { return module_; }
  QSpinBox* Channel() const { return channel_; }
  QCheckBox* Analog() const { return analog_; }
  QLineEdit* LongDec() const { return longDec_; }
  QLineEdit* Double() const { return double_; }
  QLineEdit* String() const { return string_; }
  QLabel* Warning() const { return warning_; }

 private:
  void SetText(const QString& t, QObject* from);
  void Refresh(QObject* from);
  // The one value every tab shows. Store writes it with the type of the current tab.
  QString text_;
  // True while Refresh writes the controls, so the signals they emit are ignored.
  bool refreshing_ = false;
  QTabWidget* tabs_;
  QLabel* warning_;
  QRadioButton* off_;
  QRadioButton* on_;
  QLineEdit* intDec_;
  QLineEdit* intHex_;
  // Holds module, channel and A. It is hidden unless the output name matches a channel mask.
  QWidget* channelBox_;
  QSpinBox* module_;
  QSpinBox* channel_;
  QCheckBox* analog_;
  QLineEdit* longDec_;
  QLineEdit* longHex_;
  QLineEdit* double_;
  QLineEdit* string_;
};

}  // namespace mv
