/*
 * Runs the sequence editor dialog, and the small step-times dialog it opens, over a SeqEditor copy
 * held in editor_. steps_ shows one row per step with its outputs and times, and inputs_ lists the
 * inputs connected to the selected step. Every button, menu action and double click calls one
 * editor_ method, then refills only the rows that call can have changed. Connecting an input uses
 * one TGetInpForm picker kept for the dialog's life, which remembers the last pick. Nothing
 * reaches the document until accept, which applies editor_ inside one Document::Change and keeps
 * the dialog open on a refusal.
 */
#include "SeqEditForm.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Document.h"
#include "Prompts.h"
#include "QtText.h"
#include "RefDialogs.h"
#include "Widgets.h"
#include "platform/Fs.h"
#include "text/Str.h"

namespace mv {

namespace {
// ConnectInput and DisconnectInput read this back from the current item to find the input in
// editor_.
constexpr int kIndexRole = Qt::UserRole + 1;  // connected-input rows: the index in the step's inputs
const SeqEditorTexts& T() { return kSeqEditorTexts; }
}  // namespace

// --- "Свойства выхода" --------------------------------------------------------

TSeqStepForm::TSeqStepForm(const std::vector<std::string>& headers, const std::vector<uint16_t>& times,
                           std::function<EditResult(const std::vector<std::string>&)> check, QWidget* parent)
    : QDialog(parent), check_(std::move(check)) {
  setObjectName("TSeqStepForm");
  setWindowTitle(Q(T().stepDialog));
  auto* form = new QFormLayout;
  for (size_t k = 0; k < headers.size(); ++k) {
    // A header with no matching time starts at 0. Five characters hold up to 65535, the largest
    // uint16_t.
    auto* e = new QLineEdit(QString::number(k < times.size() ? times[k] : 0), this);
    e->setMaxLength(5);
    form->addRow(Q(headers[k]), e);
    fields_.push_back(e);
  }
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  QDialogButtonBox* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, &TSeqStepForm::accept);
  l->addWidget(b);
  if (!fields_.empty()) {
    fields_[0]->setFocus();
    fields_[0]->selectAll();
  }
}

void TSeqStepForm::accept() {
  std::vector<std::string> texts;
  for (auto* e : fields_) texts.push_back(S(e->text()));
  // check_ validates and stores in one call: both callers pass a lambda around editor_.SetStep, so
  // an accepted dialog has already written the step. A refusal shows the message and keeps the
  // dialog open for correction.
  EditResult r = check_(texts);
  if (r.refused) {
    CurrentPrompts().error(this, Q(r.message));
    return;
  }
  QDialog::accept();
}

// --- The editor -------------------------------------------------------------

TSeqEditForm::TSeqEditForm(Document& doc, MvSettings& settings, SeqEditor editor, QWidget* parent)
    : QDialog(parent), doc_(doc), settings_(settings), editor_(std::move(editor)) {
  setObjectName("TSeqEditForm");
  setWindowTitle(Q(editor_.Caption()));
  // A std::function member, so another chooser can be set in its place. Export does nothing when
  // it is unset or returns an empty name.
  chooseExportFile = [](QWidget* w) { return QFileDialog::getSaveFileName(w, QStringLiteral("Export")); };

  notice_ = new QLabel(Q(editor_.Notice()), this);
  notice_->setWordWrap(true);
  notice_->setStyleSheet(QStringLiteral("color: #a00000;"));
  // Shown only when the editor has a notice text.
  notice_->setVisible(!editor_.Notice().empty());

  // The step list with its buttons.
  QStringList headers{Q(T().stepColumn), Q(T().outputsColumn)};
  // Each time header adds one column after the step number and outputs columns; FillStepRow writes
  // time k to column 2 + k.
  for (const auto& h : editor_.TimeHeaders()) headers << Q(h);
  steps_ = MakeList(this, headers);
  steps_->setObjectName("Steps");
  steps_->header()->setStretchLastSection(false);
  // The times keep their width; the names of the connected blocks take the rest.
  steps_->header()->resizeSection(0, 40);
  steps_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  for (int c = 2; c < steps_->columnCount(); ++c) steps_->header()->resizeSection(c, 80);
  // Selecting another step refills the input list for it.
  connect(steps_, &QTreeWidget::currentItemChanged, this, [this] { FillInputs(); });
  // Double-clicking a step edits its times; on an empty list EditStep starts the first step
  // instead.
  connect(steps_, &QTreeWidget::itemDoubleClicked, this, [this] { EditStep(); });
  auto* addStep = new QPushButton(Q(T().add), this);
  auto* delStep = new QPushButton(Q(T().remove), this);
  auto* up = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  up->setToolTip(QStringLiteral("Строку вверх"));
  auto* down = new QToolButton(this);
  down->setArrowType(Qt::DownArrow);
  down->setToolTip(QStringLiteral("Строку вниз"));
  auto* exportButton = new QPushButton(Q(T().exportButton), this);
  connect(addStep, &QPushButton::clicked, this, &TSeqEditForm::NewStep);
  connect(delStep, &QPushButton::clicked, this, &TSeqEditForm::DeleteStep);
  connect(up, &QToolButton::clicked, this, [this] { MoveStep(-1); });
  connect(down, &QToolButton::clicked, this, [this] { MoveStep(1); });
  connect(exportButton, &QPushButton::clicked, this, &TSeqEditForm::Export);
  auto* stepButtons = new QHBoxLayout;
  stepButtons->addWidget(addStep);
  stepButtons->addWidget(delStep);
  stepButtons->addWidget(up);
  stepButtons->addWidget(down);
  stepButtons->addStretch();
  stepButtons->addWidget(exportButton);
  auto* stepBox = new QVBoxLayout;
  stepBox->addWidget(steps_, 1);
  stepBox->addLayout(stepButtons);

  // The connected inputs of the selected step.
  auto* inBox = new QGroupBox(Q(T().inputsList), this);
  inputs_ = new QTreeWidget(inBox);
  inputs_->setObjectName("ConnectedInputs");
  inputs_->setHeaderHidden(true);
  inputs_->setRootIsDecorated(false);
  // Double-clicking an input replaces it, while the Add button connects a new one.
  connect(inputs_, &QTreeWidget::itemDoubleClicked, this, [this] { ConnectInput(true); });
  connect_ = new QPushButton(Q(T().add), inBox);
  disconnect_ = new QPushButton(Q(T().removeInput), inBox);
  connect(connect_, &QPushButton::clicked, this, [this] { ConnectInput(false); });
  connect(disconnect_, &QPushButton::clicked, this, &TSeqEditForm::DisconnectInput);
  auto* inButtons = new QHBoxLayout;
  inButtons->addWidget(connect_);
  inButtons->addWidget(disconnect_);
  inButtons->addStretch();
  auto* il = new QVBoxLayout(inBox);
  il->addWidget(inputs_, 1);
  il->addLayout(inButtons);
  // Without a block to connect to, only the times can be edited.
  connect_->setEnabled(editor_.CanConnect());
  // The disconnect button's state is set in FillInputs, because it also depends on a step being
  // selected.
  inputs_->setEnabled(editor_.CanConnect());

  auto* middle = new QHBoxLayout;
  middle->addLayout(stepBox, 3);
  middle->addWidget(inBox, 2);
  auto* l = new QVBoxLayout(this);
  l->addWidget(notice_);
  l->addLayout(middle, 1);
  QDialogButtonBox* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, &TSeqEditForm::accept);
  l->addWidget(b);
  // Only SeqD gets the step context menu and its shortcuts.
  if (editor_.Kind() == SeqKind::SeqD) AddSeqdMenu();
  resize(900, 480);
  // Selects step 0 when there is one; this also fills the input list.
  FillSteps(0);
  steps_->setFocus();
}

TSeqEditForm::~TSeqEditForm() = default;

void TSeqEditForm::AddSeqdMenu() {
  steps_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The handlers are listed in the order of kSeqdStepMenu's items. The loop pairs them by index
  // and stops at the shorter list.
  const std::vector<std::function<void()>> run = {
      [this] { NewStep(); },      [this] { DeleteStep(); },          [this] { EditStep(); },
      [this] { MoveStep(-1); },   [this] { MoveStep(1); },           [this] { ConnectInput(false); },
      [this] { DisconnectInput(); }};
  for (size_t i = 0; i < kSeqdStepMenu.size() && i < run.size(); ++i) {
    const ListMenuItem& item = kSeqdStepMenu[i];
    auto* a = new QAction(Q(item.caption), steps_);
    a->setObjectName(QStringLiteral("seqd") + QString::fromLatin1(ListCmdName(item.command)));
    QList<QKeySequence> keys{QKeySequence(QString::fromStdString(item.shortcut))};
    // An item bound to "Enter" also answers Return, the main keyboard's key.
    if (item.shortcut == "Enter") keys << QKeySequence(Qt::Key_Return);
    a->setShortcuts(keys);
    // The shortcuts work only while the step list has focus.
    a->setShortcutContext(Qt::WidgetShortcut);
    connect(a, &QAction::triggered, this, run[i]);
    steps_->addAction(a);
  }
}

int TSeqEditForm::CurrentStep() const {
  QTreeWidgetItem* it = steps_->currentItem();
  // Gives -1 when there is no current item.
  return it ? steps_->indexOfTopLevelItem(it) : -1;
}

void TSeqEditForm::FillStepRow(size_t i) {
  QTreeWidgetItem* it = steps_->topLevelItem(static_cast<int>(i));
  const SeqEditorStep& s = editor_.Steps()[i];
  // Column 0 shows the step's index, counted from 0.
  it->setText(0, QString::number(i));
  it->setText(1, Q(editor_.OutputsText(doc_.Project(), i)));
  // Only the first TimeCount times are shown, matching the columns made from TimeHeaders.
  for (size_t k = 0; k < editor_.TimeCount(); ++k) it->setText(static_cast<int>(2 + k), QString::number(s.times[k]));
}

void TSeqEditForm::FillSteps(int select) {
  {
    // Blocks signals while rebuilding, so currentItemChanged does not refill the inputs for each
    // added or selected row. FillInputs runs once after the block ends.
    QSignalBlocker block(steps_);
    steps_->clear();
    for (size_t i = 0; i < editor_.Steps().size(); ++i) {
      steps_->addTopLevelItem(new QTreeWidgetItem);
      FillStepRow(i);
    }
    // A selection out of range clamps to the last row; an empty list selects nothing.
    if (select >= steps_->topLevelItemCount()) select = steps_->topLevelItemCount() - 1;
    if (select >= 0) steps_->setCurrentItem(steps_->topLevelItem(select));
  }
  FillInputs();
}

void TSeqEditForm::FillInputs() {
  inputs_->clear();
  int step = CurrentStep();
  // Disconnecting needs both a selected step and a block to connect to.
  disconnect_->setEnabled(step >= 0 && editor_.CanConnect());
  if (step < 0) return;
  for (const SeqInputRow& r : editor_.InputRows(doc_.Project(), static_cast<size_t>(step))) {
    auto* it = new QTreeWidgetItem(inputs_, QStringList(Q(r.text)));
    it->setData(0, kIndexRole, static_cast<int>(r.index));
  }
  // Selects the first input, so Disconnect has a target without a click.
  if (inputs_->topLevelItemCount() > 0) inputs_->setCurrentItem(inputs_->topLevelItem(0));
}

void TSeqEditForm::NewStep() {
  // A new step's dialog starts with every time at 0.
  std::vector<uint16_t> zero(editor_.TimeCount(), 0);
  int added = -1;
  TSeqStepForm f(editor_.TimeHeaders(), zero,
                 [this, &added](const std::vector<std::string>& texts) {
                   EditResult r = editor_.SetStep(-1, texts);
                   // SetStep(-1, ...) reports the new step's index in r.comp. The index is kept
                   // only when r.changed shows the step was added.
                   if (r.changed) added = r.comp;
                   return r;
                 },
                 this);
  // Refills only when the dialog was accepted and a step was added. On Cancel, check_ never ran,
  // so editor_ is untouched.
  if (f.exec() == QDialog::Accepted && added >= 0) FillSteps(added);
}

void TSeqEditForm::EditStep() {
  int step = CurrentStep();
  if (step < 0) {
    NewStep();  // a double click on an empty list starts the first step
    return;
  }
  const auto& t = editor_.Steps()[static_cast<size_t>(step)].times;
  // Copies only the first TimeCount times of the step into the dialog.
  TSeqStepForm f(editor_.TimeHeaders(), std::vector<uint16_t>(t.begin(), t.begin() + editor_.TimeCount()),
                 [this, step](const std::vector<std::string>& texts) { return editor_.SetStep(step, texts); }, this);
  // Editing the times touches only this step, so only its row is refilled.
  if (f.exec() == QDialog::Accepted) FillStepRow(static_cast<size_t>(step));
}

void TSeqEditForm::DeleteStep() {
  int step = CurrentStep();
  if (step < 0) return;
  // DeleteStep returns the row to select next, and FillSteps clamps it to the list.
  FillSteps(editor_.DeleteStep(static_cast<size_t>(step)));
}

void TSeqEditForm::MoveStep(int dir) {
  int step = CurrentStep();
  // A refused move leaves the list as it is; otherwise the selection follows the step to step +
  // dir.
  if (step < 0 || !editor_.MoveStep(static_cast<size_t>(step), dir)) return;
  FillSteps(step + dir);
}

void TSeqEditForm::ConnectInput(bool replace) {
  int step = CurrentStep();
  if (step < 0 || !editor_.CanConnect()) return;
  int replaced = -1;
  if (replace) {
    QTreeWidgetItem* it = inputs_->currentItem();
    if (!it) return;
    // The replaced input's index within the step, read from the item data.
    replaced = it->data(0, kIndexRole).toInt();
  }
  // Created on first use and then reused, so one picker serves every connection while the editor
  // is open.
  if (!picker_) picker_ = std::make_unique<TGetInpForm>(doc_.Project(), settings_, this);
  // The picker opens on the last input chosen while the editor is open,
  // else on the input being replaced.
  uint16_t addr = lastAddr_;
  size_t comp = lastComp_;
  // picked_ is set by the first successful pick. Until then, a new connection opens the picker
  // with nothing selected.
  if (!picked_ && replaced >= 0) {
    const SeqInput& in = editor_.Steps()[static_cast<size_t>(step)].inputs[static_cast<size_t>(replaced)];
    addr = in.addr;
    comp = in.comp;
  }
  // Rebuilt before each exec, so the picker lists the project as it is now.
  picker_->Rebuild();
  if (picked_ || replaced >= 0) picker_->Select(addr, comp);
  // Cancel, or no choice made, leaves everything unchanged, including the remembered pick.
  if (picker_->exec() != QDialog::Accepted || !picker_->Chosen(addr, comp)) return;
  // The pick is remembered before Connect runs, so even a refused connection becomes the next
  // starting pick.
  picked_ = true;
  lastAddr_ = addr;
  lastComp_ = comp;
  // replaced is -1 for a new connection; otherwise it is the index of the input being replaced.
  EditResult r = editor_.Connect(doc_.Project(), static_cast<size_t>(step), {addr, static_cast<uint16_t>(comp)}, replaced);
  if (r.refused) {
    CurrentPrompts().error(this, Q(r.message));
    return;
  }
  // A connected input leaves any other step, so every row may have changed.
  for (size_t i = 0; i < editor_.Steps().size(); ++i) FillStepRow(i);
  FillInputs();
}

void TSeqEditForm::DisconnectInput() {
  int step = CurrentStep();
  QTreeWidgetItem* it = inputs_->currentItem();
  if (step < 0 || !it) return;
  // If Disconnect refuses, both lists stay as they are.
  if (!editor_.Disconnect(static_cast<size_t>(step), static_cast<size_t>(it->data(0, kIndexRole).toInt()))) return;
  FillStepRow(static_cast<size_t>(step));
  FillInputs();
}

void TSeqEditForm::Export() {
  QString file = chooseExportFile ? chooseExportFile(this) : QString();
  // An empty name, as from a cancelled chooser, ends the export silently.
  if (file.isEmpty()) return;
  // When WriteFileAtomic returns false, an error naming the file is shown.
  if (!WriteFileAtomic(file.toStdString(), editor_.ExportText(doc_.Project())))
    CurrentPrompts().error(this, QStringLiteral("Ошибка записи в файл данных:\n") + file);
}

void TSeqEditForm::accept() {
  EditResult r;
  const TBaseDevice* d = doc_.Project().Dev(editor_.Addr());
  // The undo step is named with the editor's caption, plus the block's name when a device exists
  // at the editor's address.
  doc_.Change(Q(editor_.Caption() + (d ? " " + d->Name : std::string())),
              [&] { r = editor_.Apply(doc_.Project()); });
  if (r.refused) {
    CurrentPrompts().error(this, Q(r.message));
    return;
  }
  QDialog::accept();
}

}  // namespace mv
