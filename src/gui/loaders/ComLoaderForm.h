#pragma once
// "Загрузка программы в контроллер" over a serial line: the COM loaders of
// the I-7188 family, the controller's start and stop, the platform
// identification, operational data and saved values.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoaderWindow.h"
#include "load_i7188/ComLoad.h"
#include "load_i7188/LoaderConsole.h"
#include "platform/ProgramFolder.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;

namespace mv {

class TLoaderAForm : public LoaderWindow {
  Q_OBJECT
 public:
  TLoaderAForm(const ProgramFolder& home, TProject& p, QWidget* parent = nullptr);
  ~TLoaderAForm() override;

  // The commands of the buttons and the memo's menu. Those that need a loader
  // do nothing while no platform is selected.
  void Write();
  void StartPlc();
  void StopPlc();
  void Identify();
  void ReadOperData();
  void WriteOperData();
  void GetSaveValues();
  void LoadSaveValues();

  // The automatic load: the port by its number, the platform by its name
  // (false when the list has no such platform), and nobody at the screen:
  // every question takes its default answer and is reported to log.
  void SelectPort(int number);
  bool SelectPlatform(const std::string& name);
  void SetAutomatic(std::function<void(const std::string& line)> log, OperationSink* mirror);
  ComLoadResult LastResult() const { return result_; }

  QComboBox* PortList() const { return ports_; }
  QComboBox* PlatformList() const { return platforms_; }
  QLineEdit* SpeedField() const { return speed_; }
  QPushButton* WriteButton() const { return write_; }
  QPushButton* CloseButton() const { return close_; }
  QMenu* MemoMenu() const { return menu_; }
  // A command of the memo's menu by its object name ("actWrite", "actStart", ...).
  QAction* MenuAction(const char* name) const;
  LoaderConsole& Console() { return console_; }

 signals:
  // "Запись!" has ended (the result as ComLoadResult).
  void LoadFinished(int result);

 protected:
  void EnableControls(bool idle) override;
  void done(int r) override;
  void showEvent(QShowEvent* e) override;

 private:
  TLoaderABase* Selected() const;
  void NoPlatform(const TLoaderABase* loader);
  LoadChoice Choose(bool hotAllowed);
  void ShowStop(bool shown);
  void BuildMenu();
  void ReadSettings();
  void WriteSettings();

  ProgramFolder home_;
  std::string key_;  // the project's file name without folder and extension
  LoaderConsole console_;
  std::vector<std::unique_ptr<TLoaderABase>> loaders_;
  QComboBox* ports_ = nullptr;
  QComboBox* platforms_ = nullptr;
  QLineEdit* speed_ = nullptr;
  QPushButton* write_ = nullptr;
  QPushButton* close_ = nullptr;
  QMenu* menu_ = nullptr;
  std::function<void(const std::string&)> autoLog_;
  int monitorLimitMs_ = 0;
  ComLoadResult result_ = ComLoadResult::Failed;
};

}  // namespace mv
