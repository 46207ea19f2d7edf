#pragma once
// The archive and message lists of the project and their edit dialogs.
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QLabel;
class QTreeWidget;

namespace mv {

class TProject;
struct TTagArchive;
struct TMessage;

// "Параметры архива значений".
class TTagLogPropForm : public QDialog {
  Q_OBJECT
 public:
  TTagLogPropForm(TProject& project, QWidget* parent = nullptr);
  // index -1: a new archive.
  void Load(int index);
  // "Ок": false keeps the dialog open (a name that is taken).
  bool Store();
  QLineEdit* Name() const { return name_; }
  QLineEdit* Descr() const { return descr_; }
  QLineEdit* Period() const { return period_; }
  QLineEdit* Size() const { return size_; }
  QLineEdit* Id() const { return id_; }

 private:
  TProject& project_;
  int index_ = -1;
  QLineEdit* name_;
  QLineEdit* descr_;
  QLineEdit* period_;
  QLineEdit* size_;
  QLineEdit* id_;
};

// "Настройка циклических архивов значений".
class TTagLoggingForm : public QDialog {
  Q_OBJECT
 public:
  TTagLoggingForm(TProject& project, QWidget* parent = nullptr);
  void Fill();
  QTreeWidget* List() const { return list_; }
  void Add();
  void Change();
  void Remove();

 private:
  TProject& project_;
  QTreeWidget* list_;
};

// "Свойства сообщения"; created once per program run.
class TMesLogPropForm : public QDialog {
  Q_OBJECT
 public:
  TMesLogPropForm(TProject& project, QWidget* parent = nullptr);
  void Load(int index);
  bool Store();
  QSpinBox* Number() const { return number_; }
  QLineEdit* Text() const { return text_; }
  QComboBox* Condition() const { return cond_; }
  QLineEdit* Value() const { return value_; }
  QCheckBox* Flag(int bit) const { return flags_[static_cast<size_t>(bit)]; }
  void SetColour(int k, int colour) { colours_[static_cast<size_t>(k)] = colour; ShowColours(); }

 private:
  void ShowColours();
  TProject& project_;
  int index_ = -1;
  QSpinBox* number_;
  std::array<QCheckBox*, 6> flags_{};
  QComboBox* cond_;
  QLineEdit* value_;
  QLineEdit* text_;
  std::array<QLabel*, 3> samples_{};
  // background and text colour of arrival, departure, acknowledged (0x00BBGGRR)
  std::array<int, 6> colours_{0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0};
};

// "Настройка системы сообщений".
class TMesLoggingForm : public QDialog {
  Q_OBJECT
 public:
  TMesLoggingForm(TProject& project, TMesLogPropForm& prop, QWidget* parent = nullptr);
  void Fill(int select = -1);
  QTreeWidget* List() const { return list_; }
  void Add();
  void Change();
  void Remove();

 private:
  TProject& project_;
  TMesLogPropForm& prop_;
  QTreeWidget* list_;
};

}  // namespace mv
