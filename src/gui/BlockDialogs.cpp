/*
 * Three dialogs that work on one block of a TProject: a properties dialog that loads a block's
 * name, tag template, description and group marks and writes them back, a copy dialog that offers
 * a free tag template for the copy, and a search dialog that lists matching blocks and hands the
 * chosen address to caller-set callbacks. The two block dialogs share a helper that pairs a marks
 * editor with a button opening TMarkListForm, and a helper that keeps the name and template fields
 * equal while they were equal. Marks are edited one per line and stored joined with ";" by
 * JoinLines. Load sets the link flag, so it runs before the dialog is shown; the dialog never
 * calls Store itself.
 */
#include "BlockDialogs.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "GroupDialogs.h"
#include "Prompts.h"
#include "QtText.h"
#include "Widgets.h"
#include "project/Editing.h"
#include "project/Factory.h"
#include "model/ProjectTables.h"
#include "model/Project.h"
#include "text/Mask.h"
#include "text/Str.h"
#include "text/Translit.h"

namespace mv {

namespace {

// Each search row keeps its block address under this data role in column 0; the schema button and
// GoSelected read it back.
constexpr int kAddrRole = Qt::UserRole;

// Drops blank lines and joins the rest with ";", so "A\r\n\r\nB" gives "A;B" and an editor of only
// blank lines gives an empty string.
std::string JoinLines(const QString& text) {
  // CR LF and LF CR both count as one line break.
  QString t = text;
  // The two-character pairs are replaced before the lone CR, so a CR LF pair becomes one break; a
  // lone CR then also counts as a break.
  t.replace("\r\n", "\n").replace("\n\r", "\n").replace('\r', '\n');
  std::string r;
  for (const QString& l : t.split('\n')) {
    if (IsBlank(S(l))) continue;
    // The separator goes only between kept lines, so the result never starts or ends with ";".
    if (!r.empty()) r += ';';
    r += S(l);
  }
  return r;
}

}  // namespace

// --- Block properties and copy -----------------------------------------------

namespace {

// The new editor is handed back through the editor reference, which is how the calling dialog's
// marks_ member gets set; each click on the button opens a modal TMarkListForm on that editor.
QWidget* MarksWithChooser(const TProject& project, QPlainTextEdit*& editor, const QString& buttonText,
                          QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  editor = new QPlainTextEdit(w);
  auto* choose = new QPushButton(buttonText, w);
  QPlainTextEdit* e = editor;
  QObject::connect(choose, &QPushButton::clicked, w, [&project, e, w] {
    TMarkListForm f(project, e, w);
    f.exec();
  });
  l->addWidget(editor, 1);
  l->addWidget(choose, 0, Qt::AlignTop);
  return w;
}

// Name and template stay linked while they are equal: typing in the name copies it.
void LinkNameAndTemplate(QLineEdit* name, QLineEdit* tmpl, bool& linked) {
  // textEdited fires only on typing, not on setText, so Load and Store filling the fields never
  // trip these links.
  QObject::connect(name, &QLineEdit::textEdited, name, [tmpl, &linked](const QString& t) {
    if (linked) tmpl->setText(t);
  });
  // Editing the template unlinks it, and it links again only when it becomes equal to the name
  // once more; the flag is held by reference, so the dialog's member must outlive both
  // connections.
  QObject::connect(tmpl, &QLineEdit::textEdited, tmpl, [name, &linked](const QString& t) { linked = t == name->text(); });
}

}  // namespace

// Field lengths are capped at 64 for name and description and 16 for the tag template; only the
// accepted signal is connected here.
TDevPropForm::TDevPropForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Свойства логического блока"));
  name_ = new QLineEdit(this);
  name_->setMaxLength(64);
  tag_ = new QLineEdit(this);
  tag_->setMaxLength(16);
  descr_ = new QLineEdit(this);
  descr_->setMaxLength(64);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Название логического блока"), name_);
  form->addRow(QStringLiteral("Шаблон имен тегов"), tag_);
  form->addRow(QStringLiteral("Описание"), descr_);
  form->addRow(QStringLiteral("Признаки группы"), MarksWithChooser(project_, marks_, QStringLiteral("Выбрать признак"), this));
  LinkNameAndTemplate(name_, tag_, linked_);
  auto* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(b);
  resize(460, 320);
}

void TDevPropForm::Load(const TBaseDevice& d) {
  name_->setText(Q(d.Name));
  tag_->setText(Q(d.TagName));
  descr_->setText(Q(d.Descr));
  marks_->setPlainText(ListToLines(d.GroupStr));
  // The fields start linked only when the block's name and template are equal.
  linked_ = d.Name == d.TagName;
}

// The template is transliterated first and the field shows the result; a true result from
// UniqueTagName is treated as a clash, with proposal then holding the name offered instead.
// Refusing leaves the block untouched and returns false.
bool TDevPropForm::Store(TBaseDevice& d) {
  tag_->setText(Q(TranslitTagName(S(tag_->text()))));
  std::string tag = S(tag_->text());
  std::string proposal = tag;
  if (UniqueTagName(project_, d.DevType, proposal, d.Addr)) {
    Answer a = CurrentPrompts().ask(this, windowTitle(),
                                    QStringLiteral("Шаблон имени тегов уже используется. Заменить на ") + Q(proposal) +
                                        QStringLiteral(" и продолжить?"),
                                    Buttons::OkCancel);
    if (a != Answer::Ok) return false;
    tag = proposal;
    tag_->setText(Q(tag));
  }
  // Compared with the old TagName before it is overwritten two lines below.
  bool tagChanged = tag != d.TagName;
  d.Name = S(name_->text());
  d.TagName = tag;
  d.Descr = S(descr_->text());
  d.GroupStr = JoinLines(marks_->toPlainText());
  // Every tag component gets its OPC name regenerated from the new template; the setter runs only
  // when the name really differs.
  if (tagChanged)
    for (size_t i = 0; i < d.Comps.size(); ++i) {
      TDevComp& c = d.Comps[i];
      if (!c.IsTag) continue;
      std::string fresh = d.MakeOpcTagName(i, true);
      if (fresh != c.OpcTagName()) c.SetOpcTagName(fresh);
    }
  // The project is marked modified even when no field changed.
  project_.Modified = true;
  return true;
}

TDevCopyForm::TDevCopyForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Создание копии устройства"));
  name_ = new QLineEdit(this);
  name_->setMaxLength(64);
  tag_ = new QLineEdit(this);
  tag_->setMaxLength(16);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Название устройства"), name_);
  form->addRow(QStringLiteral("Шаблон имен OPC тегов"), tag_);
  form->addRow(QStringLiteral("Групповые признаки"), MarksWithChooser(project_, marks_, "+", this));
  LinkNameAndTemplate(name_, tag_, linked_);
  auto* b = OkCancelButtons(this);
  connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(b);
  resize(440, 280);
}

// When the source's name and template are equal, both fields get a unique variant of the template,
// with -1 passed where Store passes the block's own address; the result of UniqueTagName is
// ignored and n is used either way.
void TDevCopyForm::Load(const TBaseDevice& src) {
  name_->setText(Q(src.Name));
  tag_->setText(Q(src.TagName));
  marks_->setPlainText(ListToLines(src.GroupStr));
  linked_ = src.Name == src.TagName;
  if (linked_) {
    std::string n = src.TagName;
    UniqueTagName(project_, src.DevType, n, -1);
    name_->setText(Q(n));
    tag_->setText(Q(n));
  }
}

// Same conversion as the properties dialog uses for its marks.
std::string TDevCopyForm::GroupStr() const { return JoinLines(marks_->toPlainText()); }

// --- Search ------------------------------------------------------------------

TSearchForm::TSearchForm(TProject& project, QWidget* parent) : QDialog(parent), project_(project) {
  setWindowTitle(QStringLiteral("Поиск логического блока"));
  field_ = new QLineEdit(this);
  // Lets the field hand the Down key over to the list.
  field_->installEventFilter(this);
  list_ = MakeList(this, {QStringLiteral("Адрес"), QStringLiteral("Тип"), QStringLiteral("Название ")});
  list_->header()->resizeSection(0, 60);
  // A blank field leaves the last results in place instead of clearing them.
  connect(field_, &QLineEdit::textChanged, this, [this] {
    if (!IsBlank(S(field_->text()))) Rebuild();
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &TSearchForm::GoSelected);
  auto* go = new QPushButton(QStringLiteral("Перейти"), this);
  go->setDefault(true);
  auto* add = new QPushButton(QStringLiteral("Добавить на схему"), this);
  // Go is the default button, so Return goes to the block and Ctrl+Return adds it to the schema.
  add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  schemaButton_ = add;
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  connect(go, &QPushButton::clicked, this, &TSearchForm::GoSelected);
  // Adding keeps the dialog open and returns focus to the field for the next search; without a
  // current row or a callback nothing happens.
  connect(add, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* it = list_->currentItem();
    if (it && addToSchema) addToSchema(static_cast<uint16_t>(it->data(0, kAddrRole).toUInt()));
    field_->setFocus();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* b = new QHBoxLayout;
  b->addWidget(add);
  b->addStretch();
  b->addWidget(go);
  b->addWidget(close);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(field_);
  lay->addWidget(list_, 1);
  lay->addLayout(b);
  resize(520, 420);
}

// On reopening, the old text is selected for overtyping and the results are rebuilt against the
// project as it is now.
void TSearchForm::Prepare(bool schemaEnabled) {
  schemaButton_->setVisible(schemaEnabled);
  field_->selectAll();
  field_->setFocus();
  if (!IsBlank(S(field_->text()))) Rebuild();
}

// The first match becomes current, so Return acts on it at once.
void TSearchForm::Rebuild() {
  list_->clear();
  for (const auto& r : SearchBlocks(project_, S(field_->text()))) {
    auto* it = new QTreeWidgetItem(list_, {Q(Hex4(r.addr)), Q(r.type), Q(r.name)});
    it->setData(0, kAddrRole, r.addr);
  }
  if (list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(0));
}

// The dialog closes only when goTo reports success; with no row or no callback it stays open.
void TSearchForm::GoSelected() {
  QTreeWidgetItem* it = list_->currentItem();
  if (!it || !goTo) return;
  if (goTo(static_cast<uint16_t>(it->data(0, kAddrRole).toUInt()))) accept();
}

// Down moves into the list and selects the second row, because the first is already current; with
// a single row the first stays current. Returning true keeps the field from handling the key.
bool TSearchForm::eventFilter(QObject* o, QEvent* e) {
  if (o == field_ && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down) {
    list_->setFocus();
    if (list_->topLevelItemCount() > 1) list_->setCurrentItem(list_->topLevelItem(1));
    return true;
  }
  return QDialog::eventFilter(o, e);
}

}  // namespace mv
