#pragma once
// The dialogs of the debug menu: the COM link's settings, the TCP
// connection's settings with its test, and the report of taking current
// values into initial values.
#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "BackgroundJob.h"
#include "platform/ProgramFolder.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace mv {

class TDataClient;
class TProject;

// A debug port as typed: "3", "COM 3" or a device path. The port as the link
// takes it ("3" or the path), nothing when it is neither.
std::optional<std::string> ParseDebugPort(const QString& text);

// "Параметры подключения через COM-порт".
class TCOMConnectionSetParamsForm : public QDialog {
  Q_OBJECT
 public:
  TCOMConnectionSetParamsForm(const ProgramFolder& home, const TProject& project, QWidget* parent = nullptr);
  QComboBox* Port() const { return port_; }
  QLineEdit* Period() const { return period_; }
  // "Ок": checks both fields, then writes them; false with the message shown.
  bool Apply();
  void accept() override;  // closes when Apply succeeded

 private:
  ProgramFolder home_;
  const TProject& project_;
  QComboBox* port_;
  QLineEdit* period_;
};

// "Настройка TCP-подключения": the protocol and its client's settings for
// the project's section of cfg/mv.ini. The settings are read once, when the
// dialog is made; each protocol keeps its own until "Ок" saves the chosen one.
class TDataClientConnectionPropForm : public QDialog {
  Q_OBJECT
 public:
  TDataClientConnectionPropForm(const ProgramFolder& home, std::string section, QWidget* parent = nullptr);
  ~TDataClientConnectionPropForm() override;

  int Protocol() const { return protocol_; }
  void SelectProtocol(int protocol);
  TDataClient& Client() { return *clients_[protocol_]; }
  // "Настроить": the protocol's own dialog.
  void Configure();
  // "Тест", off the GUI thread; the outcome is shown in a message.
  void Test();
  bool Testing() const { return test_.Running(); }
  // "Ок": saves the client's settings and the protocol; false when the file
  // could not be written (the message is shown).
  bool Apply();
  void accept() override;  // closes when Apply succeeded
  QLineEdit* Address() const { return address_; }
  QLineEdit* Filter() const { return filter_; }

  // "Отмена": a test that runs is waited for and its outcome dropped.
  void reject() override;

 private:
  void ShowClient();
  void EnableButtons(bool on);

  ProgramFolder home_;
  std::string section_;
  int protocol_ = 0;
  std::unique_ptr<TDataClient> clients_[2];
  QRadioButton* radios_[2];
  QLineEdit* address_;
  QLineEdit* filter_;
  QPushButton* configure_;
  QPushButton* test_button_;
  QPushButton* ok_;
  BackgroundJob test_{this};
};

// "Список тегов": the report, read-only, in a fixed font.
class TGetChangeDialogForm : public QDialog {
  Q_OBJECT
 public:
  TGetChangeDialogForm(const QString& text, QWidget* parent = nullptr);
  QPlainTextEdit* Text() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

}  // namespace mv
