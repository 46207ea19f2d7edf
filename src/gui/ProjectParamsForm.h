#pragma once
// "Установка параметров": the project's parameters with a page per platform.
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace mv {

class TProject;

class TProjectParamsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TProjectParamsForm(TProject& project, QWidget* parent = nullptr);
  // Fills the fields from the project (each time before showing).
  void Load();
  // "Ок": stores every field back and marks the project modified.
  void Store();

  QComboBox* Platform() const { return platform_; }
  QTabWidget* Pages() const { return pages_; }
  QLineEdit* ProjectName() const { return projectName_; }
  QLineEdit* ModuleName() const { return moduleName_; }
  QLineEdit* IpAddr() const { return ipAddr_; }
  QLineEdit* IpMask() const { return ipMask_; }
  QLineEdit* IpPort() const { return ipPort_; }
  QSpinBox* VxNetAddr() const { return vxAddr_; }
  QComboBox* Baud(int k) const { return baud_[k]; }
  QComboBox* Parity(int k) const { return parity_[k]; }
  QCheckBox* TwoStop(int k) const { return stop_[k]; }
  QLineEdit* ThreadCycle(int k) const { return threadCycle_[k]; }
  QLineEdit* ThreadTimeout(int k) const { return threadTimeout_[k]; }
  QLineEdit* Cycle() const { return cycle_; }

 private:
  void ShowPlatformPage();
  TProject& project_;
  QLineEdit* projectName_;
  QLineEdit* moduleName_;
  QComboBox* platform_;
  QTabWidget* pages_;
  std::array<QComboBox*, 4> baud_{};
  std::array<QComboBox*, 3> parity_{};
  std::array<QCheckBox*, 2> stop_{};
  QLineEdit* cycle_;
  std::array<QLineEdit*, 3> threadCycle_{};
  std::array<QLineEdit*, 3> threadTimeout_{};
  QSpinBox* vxAddr_;
  QLineEdit* ipAddr_;
  QLineEdit* ipMask_;
  QLineEdit* ipPort_;
};

}  // namespace mv
