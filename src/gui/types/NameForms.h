#pragma once
// The dialogs of the component names that carry data: an imported
// variable's address of IMPT and MNET, and TAGA's external tag. Each opens on
// a name and gives what its OK builds; the list item stores it.
#include <QDialog>
#include <string>

#include "blocks/DevImported.h"
#include "blocks/GenericTypes.h"

class QLineEdit;
class QSpinBox;

namespace mv {

// "Установка внешней переменной" of IMPT: address, number and comment.
class TDevImptIniForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDevImptIniForm(QWidget* parent = nullptr);
  void Open(const std::string& name);
  // The variable's name as the dialog builds it.
  std::string Name() const;
  QLineEdit* Address() const { return address_; }
  QLineEdit* Number() const { return number_; }
  QLineEdit* Comment() const { return comment_; }

 private:
  QLineEdit* address_;
  QLineEdit* number_;
  QLineEdit* comment_;
};

// "Установка внешней переменной" of MNET: the remote module's network
// address, the variable's address and number, and a comment.
class TDevMnetIniForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDevMnetIniForm(QWidget* parent = nullptr);
  void Open(const std::string& name);
  std::string Name() const;
  QSpinBox* Network() const { return network_; }
  QSpinBox* Address() const { return address_; }
  QSpinBox* Number() const { return number_; }
  QLineEdit* Comment() const { return comment_; }

 private:
  QSpinBox* network_;
  QSpinBox* address_;
  QSpinBox* number_;
  QLineEdit* comment_;
};

// "Внешний тег" of TAGA: module path ":" tag name.
class TDevTagaEditForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDevTagaEditForm(QWidget* parent = nullptr);
  void Open(const std::string& name);
  ExternalTagFields Fields() const;
  // OK does nothing while either field is blank; only Cancel leaves then.
  void accept() override;
  QLineEdit* Path() const { return path_; }
  QLineEdit* Tag() const { return tag_; }

 private:
  QLineEdit* path_;
  QLineEdit* tag_;
};

}  // namespace mv
