#pragma once
// "Загрузка программы в ПЛК Талвестра VX-30": the build of the project into a
// program image (tables, assembler, linker) and its load through the
// bootstrap loader of the controller's microcontroller.
#include <string>

#include "LoaderWindow.h"
#include "platform/ProgramFolder.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace mv {

class PortField;

class TVx30LoaderForm : public LoaderWindow {
  Q_OBJECT
 public:
  TVx30LoaderForm(const ProgramFolder& home, TProject& p, QWidget* parent = nullptr);
  ~TVx30LoaderForm() override;

  // "Сборка" and "Записать".
  void Build();
  void WriteImage();
  // Shows the project's file name (it may have been saved under another).
  void ShowProjectFile();

  QComboBox* ModuleList() const { return modules_; }
  PortField* Port() const { return port_; }
  QCheckBox* TraceBox() const { return trace_; }
  QPushButton* BuildButton() const { return build_; }
  QPushButton* WriteButton() const { return write_; }

 protected:
  void EnableControls(bool idle) override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void WriteSettings();

  ProgramFolder home_;
  QLabel* file_ = nullptr;
  QComboBox* modules_ = nullptr;
  PortField* port_ = nullptr;
  QCheckBox* trace_ = nullptr;
  QPushButton* build_ = nullptr;
  QPushButton* write_ = nullptr;
};

}  // namespace mv
