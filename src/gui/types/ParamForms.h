#pragma once
// The initial value dialogs of the parameters whose value is a code or a bit
// set: the OPER operation, the PLRKS channel mask, the RKSV blocking and the
// RKSV flags. Each opens on a value and gives the value its OK stores; the
// caller stores it as one undo step.
#include <QDialog>
#include <array>
#include <cstdint>

#include "blocks/ParamDialogs.h"

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace mv {

// "Выбор типа операции": fifteen radio buttons, one per operation code.
class TDevOperIniValForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDevOperIniValForm(QWidget* parent = nullptr);
  void Open(int32_t value);
  // The code of the checked button; the opened value when none is checked.
  int32_t Value() const;
  QRadioButton* Button(int code) const { return buttons_[static_cast<size_t>(code)]; }

 private:
  int32_t opened_ = 0;
  std::array<QRadioButton*, 15> buttons_{};
};

// "Установка значения Maska": eight boxes in the order of their first channel.
class TDevPlrksIniValForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDevPlrksIniValForm(QWidget* parent = nullptr);
  void Open(int32_t value);
  int32_t Value() const;
  // The box in place i (0-7) on the form.
  QCheckBox* Box(int place) const { return boxes_[static_cast<size_t>(place)]; }

 private:
  std::array<QCheckBox*, 8> boxes_{};
};

// "Блокировка": blocked or not, and the value the output is held at.
class TDevRksvIniValForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDevRksvIniValForm(QWidget* parent = nullptr);
  void Open(int32_t value);
  int32_t Value() const;
  QCheckBox* Blocked() const { return blocked_; }
  QRadioButton* Zero() const { return zero_; }
  QRadioButton* One() const { return one_; }

 private:
  QCheckBox* blocked_;
  QGroupBox* output_;
  QRadioButton* zero_;
  QRadioButton* one_;
};

// "Флаги": the trigger and current sensor bits and the scaling v = v * x / y.
class TDevRksvFlagsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDevRksvFlagsForm(QWidget* parent = nullptr);
  void Open(int32_t value);
  int32_t Value() const;
  QCheckBox* Trigger() const { return trigger_; }
  QCheckBox* Current() const { return current_; }
  QCheckBox* Scaling() const { return scaling_; }
  QSpinBox* X() const { return x_; }
  QSpinBox* Y() const { return y_; }
  QWidget* ScalingPanel() const { return panel_; }

 private:
  QCheckBox* trigger_;
  QCheckBox* current_;
  QCheckBox* scaling_;
  QWidget* panel_;
  QSpinBox* x_;
  QSpinBox* y_;
};

}  // namespace mv
