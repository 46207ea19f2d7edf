/*
 * Implements the dialogs for the project's groups (filter records): properties, rename, clone,
 * adding or removing group membership, the list of groups containing a block, and a pick list of
 * existing marks. Masks and marks are stored as ';'-joined strings, and the editors show them one
 * item per line. ListToLines splits them for editing, and EditorLines with JoinLines join them
 * back, dropping blank lines. Each dialog is filled by Load or its constructor, run by the caller,
 * then read through Store, Options or its getters. Only TGroupPropForm::Store writes into a
 * project record, and then only into the one it is given. The "+" button of MarksEditor opens
 * TMarkListForm, which appends the chosen mark straight into the editor.
 */
#include "GroupDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "QtText.h"
#include "Widgets.h"
#include "model/Project.h"
#include "text/Str.h"

namespace mv {

// Blank lines are dropped, and the others are kept untrimmed: "a\n\n b" gives {"a", " b"};
// MarkLines trims them afterwards.
std::vector<std::string> EditorLines(const QPlainTextEdit* e) {
  std::vector<std::string> out;
  for (const QString& l : e->toPlainText().split('\n'))
    if (!IsBlank(S(l))) out.push_back(S(l));
  return out;
}

// "x;y" becomes "x\ny"; an empty list gives empty text.
QString ListToLines(const std::string& list) { return Q(ReplaceAll(list, ";", "\n")); }

namespace {

// Inverse of ListToLines: {"a", "b"} gives "a;b", and no lines give an empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string r;
  for (const auto& l : lines) {
    if (!r.empty()) r += ';';
    r += l;
  }
  return r;
}

// An editor of one item per line with "+" for the list of existing marks.
QWidget* MarksEditor(const TProject& project, QPlainTextEdit*& editor, QWidget* parent) {
  auto* w = new QWidget(parent);
  editor = new QPlainTextEdit(w);
  auto* plus = new QPushButton(QStringLiteral("+"), w);
  plus->setFixedWidth(28);
  plus->setToolTip(QStringLiteral("Список имеющихся групп"));
  QPlainTextEdit* e = editor;
  // The project is captured by reference, so it must outlive the editor widget for the button to
  // work.
  QObject::connect(plus, &QPushButton::clicked, w, [&project, e, w] {
    // The result is not checked, because Choose has already written into the editor when the
    // dialog accepts.
    TMarkListForm f(project, e, w);
    f.exec();
  });
  auto* lay = new QHBoxLayout(w);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(editor, 1);
  lay->addWidget(plus, 0, Qt::AlignTop);
  return w;
}

}  // namespace

TMarkListForm::TMarkListForm(const TProject& project, QPlainTextEdit* target, QWidget* parent)
    : QDialog(parent), target_(target) {
  setWindowTitle(QStringLiteral("Список имеющихся групп"));
  list_ = MakeList(this, {QStringLiteral("Признак"), QStringLiteral("В устройствах"), QStringLiteral("В фильтрах")});
  for (const auto& m : ExistingMarks(project)) new QTreeWidgetItem(list_, QStringList(Q(m)));
  // Marks are shown sorted by name, whatever order ExistingMarks returns them in.
  list_->sortItems(0, Qt::AscendingOrder);
  auto* b = OkCancelButtons(this, QStringLiteral("Выбрать"));
  // Both OK and a double click pick the current row; with no current row the dialog still closes,
  // and nothing is added.
  connect(b, &QDialogButtonBox::accepted, this, [this] {
    Choose();
    accept();
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    Choose();
    accept();
  });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(list_);
  lay->addWidget(b);
  resize(360, 320);
}

void TMarkListForm::Choose() {
  QTreeWidgetItem* it = list_->currentItem();
  if (!it || !target_) return;
  QString mark = it->text(0);
  // The duplicate test compares whole lines exactly, so " A" and "A" count as different marks.
  for (const QString& l : target_->toPlainText().split('\n'))
    if (l == mark) return;  // already there
  QString text = target_->toPlainText();
  // A newline is added only when needed, so the mark always starts its own line: "a" becomes
  // "a\nB", and an empty editor becomes "B".
  if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
  target_->setPlainText(text + mark);
}

TGroupPropForm::TGroupPropForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Свойства группы"));
  name_ = new QComboBox(this);
  name_->setEditable(true);
  masks_ = new QPlainTextEdit(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Название группы"), name_);
  form->addRow(QStringLiteral("Выражение фильтра"), masks_);
  form->addRow(QStringLiteral("Признаки группы"), MarksEditor(project_, marks_, this));
  auto* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(b);
  resize(420, 380);
}

void TGroupPropForm::Load(const TFilterRec* group) {
  name_->clear();
  QStringList names;
  // Every group name in the project is offered once, in project order, whichever group is being
  // edited.
  for (const auto& g : project_.Groups.items) names << Q(g.Name);
  names.removeDuplicates();
  name_->addItems(names);
  // A null group (a new one) leaves all three fields empty.
  name_->setCurrentText(group ? Q(group->Name) : QString());
  masks_->setPlainText(group ? ListToLines(group->Masks) : QString());
  marks_->setPlainText(group ? ListToLines(group->Marks) : QString());
  name_->setFocus();
}

void TGroupPropForm::Store(TFilterRec& group) const {
  // The name is cut to the first 64 characters of the converted std::string.
  group.Name = S(name_->currentText()).substr(0, 64);
  group.Masks = JoinLines(EditorLines(masks_));
  group.Marks = JoinLines(EditorLines(marks_));
}

TGroupRenameForm::TGroupRenameForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Переименование"));
  find_ = new QLineEdit(this);
  replace_ = new QLineEdit(this);
  subgroups_ = new QCheckBox(QStringLiteral("Обработать вложенные группы"), this);
  subgroups_->setChecked(true);  // remembered while the program runs
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Найти все вхождения:"), find_);
  form->addRow(QStringLiteral("Заменить на:"), replace_);
  form->addRow(subgroups_);
  auto* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(b);
}

// Only the texts are reset; the subgroups box keeps whatever it was last set to, because the
// dialog object is reused.
void TGroupRenameForm::Load(const QString& groupName) {
  find_->setText(groupName);
  replace_->clear();
  replace_->setFocus();
}

RenameOptions TGroupRenameForm::Options() const { return {S(find_->text()), S(replace_->text()), subgroups_->isChecked()}; }

TGroupCloneForm::TGroupCloneForm(QWidget* parent)
    : QDialog(parent),
      f_(this, QStringLiteral("Быстрое клонирование"), QStringLiteral("Расширенное клонирование"),
         QStringLiteral("Клонировать группы"), QStringLiteral("Клонировать логические устройства")) {
  setWindowTitle(QStringLiteral("Клонирование группы устройств"));
  f_.fast->setChecked(true);
  f_.groups->setChecked(true);
  f_.blocks->setChecked(true);
  // The fast fields drive the extended ones.
  connect(f_.old, &QLineEdit::textChanged, this, [this] { SyncExtended(); });
  connect(f_.replacement, &QLineEdit::textChanged, this, [this] { SyncExtended(); });
  auto* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, [this] {
    CloneOptions o = Options();
    // An invalid choice leaves the dialog open with no message: fast mode needs both texts
    // non-blank, and extended mode needs groups, blocks or both.
    if (!o.extended && (IsBlank(o.oldText) || IsBlank(o.newText))) return;
    if (o.extended && !o.cloneGroups && !o.cloneBlocks) return;
    accept();
  });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(f_.fastBox);
  lay->addWidget(f_.modeBox);
  lay->addWidget(b);
}

void TGroupCloneForm::SyncExtended() {
  // With old text "Pump1" the filter becomes "*Pump1*", and the first find/replace row mirrors the
  // two fast fields.
  f_.filter->setText("*" + f_.old->text() + "*");
  f_.find[0]->setText(f_.old->text());
  f_.replace[0]->setText(f_.replacement->text());
  // Rows 1 and 2 are cleared only in fast mode; in extended mode they keep what the user typed.
  if (f_.fast->isChecked())
    for (int k = 1; k < 3; ++k) {
      f_.find[k]->clear();
      f_.replace[k]->clear();
    }
}

void TGroupCloneForm::Load(const QString& groupName) {
  // setText fires textChanged, so SyncExtended runs here and refreshes the extended fields.
  f_.old->setText(groupName);
  f_.replacement->clear();
  f_.fast->setChecked(true);
  f_.replacement->setFocus();
}

// Every field is read regardless of the mode; the caller uses `extended` to decide which fields
// count.
CloneOptions TGroupCloneForm::Options() const {
  CloneOptions o;
  o.extended = f_.extended->isChecked();
  o.oldText = S(f_.old->text());
  o.newText = S(f_.replacement->text());
  o.filter = S(f_.filter->text());
  for (int k = 0; k < 3; ++k) {
    o.find[k] = S(f_.find[k]->text());
    o.replace[k] = S(f_.replace[k]->text());
  }
  o.cloneGroups = f_.groups->isChecked();
  o.cloneBlocks = f_.blocks->isChecked();
  return o;
}

TGroupMarksForm::TGroupMarksForm(const TProject& project, bool adding, QWidget* parent) : QDialog(parent) {
  setWindowTitle((adding ? QStringLiteral("Добавление") : QStringLiteral("Удаление")) +
                 QStringLiteral(" членства в группах"));
  all_ = new QRadioButton(QStringLiteral("Для всех устройств"), this);
  type_ = new QRadioButton(QStringLiteral("Только для устройств текущего типа"), this);
  all_->setChecked(true);
  auto* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(all_);
  lay->addWidget(type_);
  lay->addWidget(MarksEditor(project, marks_, this), 1);
  lay->addWidget(b);
}

bool TGroupMarksForm::OnlyCurrentType() const { return type_->isChecked(); }
std::vector<std::string> TGroupMarksForm::MarkLines() const {
  std::vector<std::string> out;
  // Marks come back trimmed, with blank lines already dropped by EditorLines.
  for (auto& l : EditorLines(marks_)) out.push_back(Trim(l));
  return out;
}

TContainingGroupsForm::TContainingGroupsForm(const TProject& project, const std::vector<int32_t>& groups,
                                             int32_t selected, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Группы, содержащие логический блок"));
  list_ = new QListWidget(this);
  // Row 0 stays preselected when `selected` is not among the groups.
  int pre = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    const TFilterRec* g = project.Groups.Find(groups[i]);
    // An id not found in the project still gets a row, with an empty name, and keeps its id for
    // Chosen.
    auto* it = new QListWidgetItem(g ? Q(g->Name) : QString(), list_);
    it->setData(Qt::UserRole, groups[i]);
    if (groups[i] == selected) pre = static_cast<int>(i);
  }
  if (list_->count()) list_->setCurrentRow(pre);
  auto* b = OkCancelButtons(this, QStringLiteral("Перейти"));
  connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(list_);
  lay->addWidget(b);
}

int32_t TContainingGroupsForm::Chosen() const {
  auto* it = list_->currentItem();
  // 0 when the list is empty or nothing is current.
  return it ? it->data(Qt::UserRole).toInt() : 0;
}

}  // namespace mv
