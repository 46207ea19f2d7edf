#pragma once
// The step editors of SEQ, SEQA and SEQD: the step table with the consumers
// of every step, edited on a working copy and applied on OK as one undo
// step, which rewires the consumers to the outputs of their steps' places.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blocks/SeqEditor.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace mv {

class Document;
class MvSettings;
class TGetInpForm;

// "Свойства выхода": the two or three times of a step.
class TSeqStepForm : public QDialog {
  Q_OBJECT
 public:
  // check runs on OK with the field texts; a refusal is shown and the dialog stays open.
  TSeqStepForm(const std::vector<std::string>& headers, const std::vector<uint16_t>& times,
               std::function<EditResult(const std::vector<std::string>&)> check, QWidget* parent = nullptr);
  QLineEdit* Field(size_t i) const { return fields_[i]; }
  // OK: only times that the check takes close the dialog.
  void accept() override;

 private:
  std::vector<QLineEdit*> fields_;
  std::function<EditResult(const std::vector<std::string>&)> check_;
};

class TSeqEditForm : public QDialog {
  Q_OBJECT
 public:
  TSeqEditForm(Document& doc, MvSettings& settings, SeqEditor editor, QWidget* parent = nullptr);
  ~TSeqEditForm() override;

  const SeqEditor& Editor() const { return editor_; }
  QTreeWidget* Steps() const { return steps_; }
  QTreeWidget* Inputs() const { return inputs_; }
  QLabel* Notice() const { return notice_; }
  // The file "Export" writes to (a file dialog unless replaced).
  std::function<QString(QWidget*)> chooseExportFile;

  // Commands of the buttons and of SEQD's popup menu.
  void NewStep();
  void EditStep();
  void DeleteStep();
  void MoveStep(int dir);
  // "новое" in the connected-input list (replace: the selected input).
  void ConnectInput(bool replace);
  void DisconnectInput();
  void Export();
  // OK: applies the editor as one step; a refusal is shown and the editor stays open.
  void accept() override;

 private:
  int CurrentStep() const;
  void FillSteps(int select);
  void FillStepRow(size_t i);
  void FillInputs();
  void AddSeqdMenu();

  Document& doc_;
  MvSettings& settings_;
  SeqEditor editor_;
  std::unique_ptr<TGetInpForm> picker_;  // created on first use, kept while the editor is open
  bool picked_ = false;
  uint16_t lastAddr_ = 0;
  size_t lastComp_ = 0;
  QLabel* notice_;
  QTreeWidget* steps_;
  QTreeWidget* inputs_;
  QPushButton* connect_;
  QPushButton* disconnect_;
};

}  // namespace mv
