#pragma once
// "Загрузка программы в контроллер" over TCP: the loader of the I-7188EX
// family, its diagnostic window, the controller's start and stop, and saved
// values.
#include <QTimer>
#include <string>

#include "LoaderWindow.h"
#include "load_i7188/TcpLoader.h"
#include "platform/ProgramFolder.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;

namespace mv {

class TLoaderBForm : public LoaderWindow {
  Q_OBJECT
 public:
  TLoaderBForm(const ProgramFolder& home, TProject& p, QWidget* parent = nullptr);
  ~TLoaderBForm() override;

  void Write();
  void StartPlc();
  void StopPlc();
  void FindModule();
  void GetSaveValues();
  void LoadSaveValues();
  void Configure();
  // The diagnostic window, modal.
  void ShowDebugWindow();

  QComboBox* PlatformList() const { return platforms_; }
  QPushButton* WriteButton() const { return write_; }
  QPushButton* CloseButton() const { return close_; }
  QPushButton* ParamsButton() const { return params_; }
  QLabel* ConfigPanel() const { return panel_; }
  QMenu* MemoMenu() const { return menu_; }
  // A command of the memo's menu by its object name ("actWrite", "actDebug", ...).
  QAction* MenuAction(const char* name) const;
  TLoaderBTcp7188ex& Loader() { return loader_; }

 protected:
  void EnableControls(bool idle) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BuildMenu();
  void ShowStop(bool shown);
  void RefreshPanel();

  ProgramFolder home_;
  TLoaderBTcp7188ex loader_;
  QComboBox* platforms_ = nullptr;
  QPushButton* params_ = nullptr;
  QLabel* panel_ = nullptr;
  QPushButton* write_ = nullptr;
  QPushButton* close_ = nullptr;
  QMenu* menu_ = nullptr;
};

// The diagnostic window of the TCP loader: the connection, single commands
// and a frame typed by hand, with what the controller sends shown as text
// and in hexadecimal. It reports into the loader window's log.
class TLoaderBDebugForm : public QDialog {
  Q_OBJECT
 public:
  TLoaderBDebugForm(TLoaderBTcp7188ex& loader, OperationSink& log, QWidget* parent);
  ~TLoaderBDebugForm() override;

  bool Busy() const { return busy_; }
  QPushButton* Button(const char* objectName) const;
  QLineEdit* CommandLine() const { return command_; }
  QPlainTextEdit* TextView() const { return text_; }
  QPlainTextEdit* HexView() const { return hex_; }

 public slots:
  void reject() override;

 private:
  void Run(std::function<void()> work);
  void ShowReceived();

  TLoaderBTcp7188ex& loader_;
  OperationSink& log_;
  OperationRunner runner_;
  bool busy_ = false;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* command_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QPlainTextEdit* hex_ = nullptr;
  QTimer timer_;
};

}  // namespace mv
