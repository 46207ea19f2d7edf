#pragma once
// The emulator in the main window: "Запустить эмулятор" (with the question
// about a missing runtime and the stand-in offer), "Выполнить RELOAD проекта
// в эмуляторе", "Остановить эмулятор" (also when the window closes), the
// buttons' states, and "Параметры эмулятора". The start, reload and stop
// wait for the runtime and its console, so they run off the GUI thread; the
// buttons are disabled meanwhile.
#include <QDialog>
#include <QObject>
#include <memory>

#include "BackgroundJob.h"
#include "EmulatorSink.h"
#include "emulator/Emulator.h"

class QLineEdit;
class QRadioButton;
class QTimer;

namespace mv {

class ActionTable;
class DebugCommands;
class Document;

class EmulatorCommands : public QObject {
  Q_OBJECT
 public:
  EmulatorCommands(Document& doc, ActionTable& actions, DebugCommands& debug, QWidget* window,
                   TEmulator::Options options = {});
  ~EmulatorCommands() override;

  TEmulator& Emulator() { return *emulator_; }
  // A start, reload or stop is running.
  bool Busy() const { return job_.Running(); }

  void Start();
  void Reload();
  void Stop();
  void EditSettings();
  // The window closes: a running operation gives up, the emulator is stopped.
  void Shutdown();

 signals:
  void status(const QString& text);
  // A start, reload or stop has ended (the buttons show the new state).
  void finished();

 private:
  MissingRuntimeChoice AskMissingRuntime(const EmulatorPlan& plan);
  void Started(const EmulatorStartResult& r);
  void UpdateButtons();

  Document& doc_;
  ActionTable& actions_;
  DebugCommands& debug_;
  QWidget* window_;
  std::unique_ptr<TEmulator> emulator_;
  EmulatorSink sink_;
  QTimer* watch_;
  BackgroundJob job_{this};  // last: joined before the emulator and the sink go
};

// "Параметры эмулятора": the values the next start uses; "Ок" checks every
// field and writes all of them or none.
class TEmulatorSettingsForm : public QDialog {
  Q_OBJECT
 public:
  TEmulatorSettingsForm(const ProgramFolder& home, std::string module, const EmulatorSettings& shown,
                        QWidget* parent = nullptr);
  bool Apply();
  void accept() override;  // closes when Apply succeeded
  QLineEdit* DataPort() const { return dataPort_; }
  QLineEdit* ConsolePort() const { return consolePort_; }
  QLineEdit* CycleTime() const { return cycleTime_; }
  QRadioButton* Protocol(int i) const { return protocol_[i]; }

 private:
  ProgramFolder home_;
  std::string module_;
  QLineEdit *dataPort_, *consolePort_, *cycleTime_;
  QRadioButton* protocol_[2];
};

}  // namespace mv
