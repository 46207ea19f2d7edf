/*
 * Builds the schema page: a toolbar whose actions and quick-create buttons call the panel's
 * commands, the canvas below it and a name bar at the bottom. Attach wires the panel to the main
 * window's group tree, block tree, component lists, live values and the document's signals.
 * ShowGroup and OnDocumentChanged pick the group and hand the canvas that group only when it has a
 * schema; Rebuild then runs Build on the canvas's schema and repaints. Each command that edits the
 * project does so inside doc_.Change under a step name. The global pin filter is read from the
 * home folder in the constructor and written back in the destructor only after a display dialog
 * changed it.
 */
#include "SchemaPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ActionTable.h"
#include "BlockCommands.h"
#include "BlockDetails.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "Document.h"
#include "GroupPanel.h"
#include "MainWindow.h"
#include "NewDeviceForm.h"
#include "ProjectCommands.h"
#include "ProjectDialogs.h"
#include "Prompts.h"
#include "QtText.h"
#include "SchemaCanvas.h"
#include "SchemaDialogs.h"
#include "SchemaExport.h"
#include "model/Groups.h"
#include "model/Project.h"
#include "project/Factory.h"
#include "schema/SchemaEdit.h"
#include "schema/TextMetrics.h"
#include "text/Str.h"

namespace mv {

namespace {

// Title of the panel's prompts; it is read with QString::fromUtf8 because the literal holds
// non-Latin text.
const char kCaption[] = "Система программирования ПЛК Morvantis";

// The quick-create buttons, three groups of block types.
const char* const kQuickTypes[][7] = {{"AND", "ANDOR", "OPER", "OR", "SUM", "TRIG", "WORD"},
                                      {"BTN", "DLY", "ODV", nullptr},
                                      {"MCHB", "MDTA", "ZDVA", nullptr}};

}  // namespace

SchemaPanel::SchemaPanel(Document& doc, ActionTable& actions, QWidget* parent)
    : QWidget(parent), doc_(doc), actions_(actions), canvas_(new SchemaCanvas(doc, this)), bar_(new QToolBar(this)),
      name_(new QLabel(this)) {
  setObjectName("SchemaPanel");
  // The filters are loaded before any Env() is handed out, since each Env carries a pointer to
  // filters_.
  filters_.Load(doc.Home());
  // The canvas and the document both keep an environment pointing at this panel's filters_.
  canvas_->SetEnv(Env());
  doc.SetSchemaEnv(Env());
  name_->setObjectName("SchemaName");
  name_->setFrameShape(QFrame::Panel);
  name_->setFrameShadow(QFrame::Sunken);
  bar_->setIconSize(QSize(18, 18));

  QStyle* st = style();
  // Makes a toolbar action with a standard icon and the hint as text and tooltip, connects
  // triggered to fn with the panel as context, and returns the action so a caller can keep it, as
  // marks_ does.
  auto add = [&](QStyle::StandardPixmap icon, const QString& hint, auto fn) {
    QAction* a = bar_->addAction(st->standardIcon(icon), hint);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, fn);
    return a;
  };
  add(QStyle::SP_FileDialogInfoView, QStringLiteral("Свойства схемы"), [this] { Properties(); });
  bar_->addSeparator();
  // Runs whatever the shared action table binds to actAddBlock instead of a command of this panel.
  add(QStyle::SP_FileIcon, QStringLiteral("Добавить блок"), [this] { actions_["actAddBlock"]->trigger(); });
  add(QStyle::SP_TrashIcon, QStringLiteral("Удалить выделенные блоки"), [this] { DeleteSelectedBlocks(); });
  add(QStyle::SP_DialogDiscardButton, QStringLiteral("Удалить выделенную связь"), [this] { canvas_->DeleteSelectedReference(); });
  bar_->addSeparator();
  marks_ = add(QStyle::SP_FileDialogListView, QStringLiteral("Отображение меток внешних входов и выходов"), [this] { ToggleMarks(); });
  marks_->setCheckable(true);
  // Starts checked; UpdateState later sets it from the schema's ShowInputMarks.
  marks_->setChecked(true);
  order_ = bar_->addAction(QStringLiteral("123"));
  order_->setToolTip(QStringLiteral("Показывать порядок вместо типа блока"));
  order_->setCheckable(true);
  // Connected to toggled rather than triggered, so a setChecked call from code, as in
  // CreateSchema, also reaches the canvas and rebuilds.
  connect(order_, &QAction::toggled, this, [this](bool on) {
    canvas_->SetShowOrder(on);
    Rebuild();
  });
  add(QStyle::SP_ArrowDown, QStringLiteral("Выстроить порядок"), [this] { AutoOrder(); });
  add(QStyle::SP_MessageBoxInformation, QStringLiteral("Добавить комментарий"), [this] { AddComment(); });
  add(QStyle::SP_DialogApplyButton, QStringLiteral("Выделить все блоки схемы"), [this] { canvas_->SelectAllBricks(); });
  bar_->addSeparator();
  // Each step divides or multiplies by 1.25: from 100 % one step out gives 80 %, one step in gives
  // 125 %.
  auto zoomOut = bar_->addAction(QStringLiteral("−"), this, [this] { canvas_->SetZoom(canvas_->Zoom() / 1.25); });
  zoomOut->setToolTip(QStringLiteral("Уменьшить"));
  zoom_ = new QLabel(QStringLiteral("100 %"), bar_);
  zoom_->setMinimumWidth(44);
  zoom_->setAlignment(Qt::AlignCenter);
  bar_->addWidget(zoom_);
  auto zoomIn = bar_->addAction(QStringLiteral("+"), this, [this] { canvas_->SetZoom(canvas_->Zoom() * 1.25); });
  zoomIn->setToolTip(QStringLiteral("Увеличить (Ctrl+колесо)"));
  bar_->addAction(QStringLiteral("1:1"), this, [this] { canvas_->SetZoom(1.0); })->setToolTip(QStringLiteral("100 % (Ctrl+1)"));
  bar_->addAction(QStringLiteral("[ ]"), this, [this] { canvas_->ZoomToFit(); })->setToolTip(QStringLiteral("Вся схема (Ctrl+0)"));
  // The label shows the zoom rounded to whole percent, e.g. 1.5625 becomes "156 %".
  connect(canvas_, &SchemaCanvas::zoomChanged, this, [this](double z) { zoom_->setText(QString::number(qRound(z * 100)) + " %"); });

  // Quick-create buttons: the type name in a small font, as wide as it.
  QFont small(QStringLiteral("DejaVu Sans"));
  small.setPixelSize(qRound(kSchemaFontPixels));
  // Each group of types is preceded by an 8-pixel gap.
  for (size_t g = 0; g < std::size(kQuickTypes); ++g) {
    auto* gap = new QWidget(bar_);
    gap->setFixedWidth(8);
    bar_->addWidget(gap);
    for (const char* type : kQuickTypes[g]) {
      // Rows shorter than seven are filled with null pointers, so the first null ends the row; the
      // first row has seven entries and ends with the array.
      if (!type) break;
      auto* b = new QToolButton(bar_);
      const QString t = QString::fromLatin1(type);
      b->setObjectName("quick" + t);
      b->setText(t);
      b->setFont(small);
      b->setAutoRaise(true);
      b->setToolTip(QStringLiteral("Создать логический блок ") + t);
      // The button is as wide as its type name in the small font plus 8 pixels.
      b->setFixedWidth(QFontMetrics(small).horizontalAdvance(t) + 8);
      // The type is captured by value, so each button creates a block of its own type.
      connect(b, &QToolButton::clicked, this, [this, t] { QuickCreate(t); });
      bar_->addWidget(b);
    }
  }

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(1);
  lay->addWidget(bar_);
  // The canvas gets stretch 1 and takes all height the toolbar and name bar leave.
  lay->addWidget(canvas_, 1);
  lay->addWidget(name_);

  connect(canvas_, &SchemaCanvas::displayPropsRequested, this, &SchemaPanel::DisplayProps);
  connect(canvas_, &SchemaCanvas::commentPropsRequested, this, &SchemaPanel::CommentProps);
  // Before Attach window_ is null, so this first call only sets the toolbar and the name bar.
  UpdateState();
}

SchemaPanel::~SchemaPanel() {
  // filtersChanged_ is set only by a display dialog's global change, so an untouched filter is not
  // rewritten.
  if (filtersChanged_) filters_.Save(doc_.Home());
}

// Only the global filter is set; the other fields of SchemaEnv keep their defaults.
SchemaEnv SchemaPanel::Env() const {
  SchemaEnv e;
  e.GlobalFilter = &filters_;
  return e;
}

void SchemaPanel::Attach(MainWindow& w) {
  window_ = &w;
  w.Details()->SetSchemaPage(this);
  actions_.BindToggle("actSchema", [this](bool on) { SetSchemaMode(on); });
  actions_.Bind("actSchemaCreate", [this] { CreateSchema(); });
  actions_.Bind("actSchemaDelete", [this] { DeleteSchema(); });
  actions_.Bind("actPrint", [this] { Print(); });
  actions_.Bind("actExportSchema", [this] { Export(); });
  w.Groups()->Tree()->addAction(actions_["actSchemaCreate"]);
  w.Groups()->Tree()->addAction(actions_["actSchemaDelete"]);
  canvas_->SetLive(w.Live());

  connect(w.Groups(), &GroupPanel::groupSelected, this, &SchemaPanel::ShowGroup);
  connect(&doc_, &Document::changed, this, &SchemaPanel::OnDocumentChanged);
  // After the project is replaced, the group still selected in the tree is shown again.
  connect(&doc_, &Document::projectReplaced, this, [this, &w] { ShowGroup(w.Groups()->SelectedGroupId()); });
  // The block chosen in the tree is the brick chosen on the schema, and back.
  connect(w.Blocks(), &BlockPanel::blockSelected, this, [this](int addr, bool again) {
    // Nothing is highlighted when the same block is chosen again or when no block is chosen (a
    // negative address).
    if (!again && addr >= 0) canvas_->HighlightBlock(static_cast<uint16_t>(addr));
  });
  connect(canvas_, &SchemaCanvas::blockClicked, this, [&w](uint16_t addr) { w.Blocks()->SelectBlock(addr); });
  connect(canvas_, &SchemaCanvas::pinChosen, this, [&w](uint16_t addr, int comp, bool output) {
    const TBaseDevice* d = w.Blocks()->SelectedBlock();
    // A pin is followed into the lists only when the tree already has the brick's block selected;
    // otherwise it is ignored.
    if (!d || d->Addr != addr) return;
    QTreeWidget* list = output ? w.Lists()->Outputs() : w.Lists()->Inputs();
    w.Lists()->SelectComp(list, static_cast<size_t>(comp));
    list->setFocus();
  });
  connect(canvas_, &SchemaCanvas::blockPropertiesRequested, this, [&w](uint16_t addr) {
    // Properties opens only if the block could be selected in the tree.
    if (w.Blocks()->SelectBlock(addr)) w.BlockCmds()->Properties();
  });
  connect(canvas_, &SchemaCanvas::goToSource, this, [&w](uint16_t addr, int comp) {
    if (!w.Blocks()->SelectBlock(addr)) return;
    // The input component is selected first so that GoToReference starts from it.
    w.Lists()->SelectComp(w.Lists()->Inputs(), static_cast<size_t>(comp));
    w.GoToReference();
  });
  connect(this, &SchemaPanel::blockCreated, this, [&w](uint16_t addr) { w.Blocks()->SelectBlock(addr); });
  // "Добавить на схему" of the search dialog, and the order dialog's "Схема".
  w.BlockCmds()->schemaShown = [this] { return HasSchema(); };
  w.BlockCmds()->addToSchema = [this](uint16_t addr) { AddToSchema(addr); };
  // The order form may be absent; then no hook is set.
  if (TOrderForm* f = w.ProjectCmds()->OrderForm())
    f->shownBlocks = [this, &w] { return SchemaShown() ? ShownBricks() : w.Blocks()->ShownBlocks(); };
  // Creates through the new-device dialog: it is set to the group, prepared with an empty text,
  // then asked for the type and name; only on success is the new address written to *addr.
  createBlock = [&w](const std::string& type, const std::string& name, int32_t group, uint16_t* addr) {
    TNewDeviceForm* f = w.BlockCmds()->NewDeviceForm();
    f->SetSelectedGroup(group);
    f->Prepare(std::string());
    if (!f->CreateBlockOfType(type, name)) return false;
    *addr = f->NewAddress();
    return true;
  };
  ShowGroup(w.Groups()->SelectedGroupId());
}

// --- What is shown ------------------------------------------------------------

bool SchemaPanel::HasSchema() const { return group_ && doc_.Project().Schemas.ByGroup(group_); }
// mode_ may stay on while the selected group has no schema; both must hold.
bool SchemaPanel::SchemaShown() const { return mode_ && HasSchema(); }

// Reads the canvas's schema, in the order of its bricks, and gives an empty list when the canvas
// has none.
std::vector<uint16_t> SchemaPanel::ShownBricks() const {
  std::vector<uint16_t> out;
  if (const TslSchema* s = canvas_->Schema())
    for (const auto& b : s->Bricks) out.push_back(b.Addr);
  return out;
}

void SchemaPanel::ShowGroup(int32_t groupId) {
  // An unknown group id falls back to 0, which also disables schema creation.
  group_ = doc_.Project().Groups.Find(groupId) ? groupId : 0;
  canvas_->SetGroup(HasSchema() ? group_ : 0);
  Rebuild();
  UpdateState();
}

void SchemaPanel::SetSchemaMode(bool on) {
  mode_ = on;
  // Turning the mode off needs no build; the canvas keeps its schema and only the page is hidden.
  if (on) Rebuild();
  UpdateState();
  if (SchemaShown()) canvas_->setFocus();
}

void SchemaPanel::Rebuild() {
  if (TslSchema* s = canvas_->Schema()) {
    // Every step keeps the schemas in step with the blocks, so this Build
    // finds the marks to show and nothing else. A schema that was out of
    // step already (a file written elsewhere) changes here without a step:
    // the project then differs from its file and says so.
    if (Build(doc_.Project(), *s, Env()) && !doc_.Undo().InStep()) doc_.MarkUnsaved();
  }
  // The canvas is refreshed even when it has no schema.
  canvas_->Refresh();
}

void SchemaPanel::OnDocumentChanged() {
  // A drag in progress is dropped first, since the change may have moved or removed what it was
  // dragging.
  canvas_->CancelDrag();
  // The group is reset when the change removed it.
  if (!doc_.Project().Groups.Find(group_)) group_ = 0;
  canvas_->SetGroup(HasSchema() ? group_ : 0);
  Rebuild();
  UpdateState();
}

void SchemaPanel::UpdateState() {
  const bool has = HasSchema();
  QAction* mode = actions_["actSchema"];
  if (window_) {
    mode->setEnabled(has);
    mode->setChecked(mode_ && has);
    window_->Details()->ShowSchema(mode_ && has);
    // Creation needs a chosen group without a schema; deletion and export need a schema.
    actions_["actSchemaCreate"]->setEnabled(group_ != 0 && !has);
    actions_["actSchemaDelete"]->setEnabled(has);
    actions_["actExportSchema"]->setEnabled(has);
  }
  bar_->setEnabled(has);
  const TslSchema* s = canvas_->Schema();
  // Two leading spaces keep the alias off the sunken frame.
  name_->setText(s ? "  " + Q(s->Alias) : QString());
  // The button follows ShowInputMarks only; ToggleMarks always sets both flags alike.
  if (s) marks_->setChecked(s->ShowInputMarks);
}

// --- Commands -------------------------------------------------------------------

void SchemaPanel::CreateSchema() {
  if (!group_ || HasSchema()) return;
  // The id is copied because ShowGroup and the step may change group_.
  const int32_t id = group_;
  doc_.Change(QStringLiteral("создание схемы"), [&] {
    if (TslSchema* s = mv::CreateSchema(doc_.Project(), id)) Build(doc_.Project(), *s, Env());
  });
  // A new schema shows types, not orders.
  order_->setChecked(false);
  mode_ = true;
  ShowGroup(id);
  // The new schema's properties dialog opens at once, as a step of its own after the creation
  // step.
  Properties();
}

void SchemaPanel::DeleteSchema() {
  if (!HasSchema()) return;
  if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption), QStringLiteral("Удалить схему?"), Buttons::YesNo) != Answer::Yes)
    return;
  const int32_t id = group_;
  // The id captured before the prompt is the one removed, whatever the selection is afterwards.
  doc_.Change(QStringLiteral("удаление схемы"), [&] { doc_.Project().Schemas.Remove(id); });
}

void SchemaPanel::Properties() {
  TslSchema* s = canvas_->Schema();
  if (!s) return;
  TSchemaPropForm f(this);
  f.Load(*s);
  if (f.exec() != QDialog::Accepted) return;
  doc_.Change(QStringLiteral("свойства схемы"), [&] {
    // The schema is looked up again inside the step and the step does nothing when it is gone.
    TslSchema* t = canvas_->Schema();
    if (!t) return;
    SetCanvasSize(*t, f.SizeX()->value(), f.SizeY()->value());
    t->DoubleBuffered = f.DoubleBuffered()->isChecked();
    t->Printable = f.Printable()->isChecked();
    const std::string alias = S(f.Alias()->text());
    // RenameSchema runs only when the alias differs, so an unchanged name causes no rename.
    if (alias != t->Alias) RenameSchema(doc_.Project(), *t, alias);
  });
  UpdateState();
}

void SchemaPanel::DisplayProps(int brick) {
  TslSchema* s = canvas_->Schema();
  // A negative or too large brick index is ignored.
  if (!s || brick < 0 || static_cast<size_t>(brick) >= s->Bricks.size()) return;
  const TBaseDevice* d = doc_.Project().Dev(s->Bricks[static_cast<size_t>(brick)].Addr);
  if (!d) return;
  TBrickDisplayForm f(d->DevType, filters_, this);
  // This may fire while the dialog is open, each time as its own step that brings every schema in
  // line with the changed type filter.
  f.globalChanged = [this, type = d->DevType] {
    filtersChanged_ = true;
    // The filter of the type holds for every schema: the lines and marks of
    // its bricks follow in one step.
    doc_.Change(QStringLiteral("фильтр выводов ") + Q(type), [&] { SyncSchemas(doc_.Project(), {}, true, Env()); });
  };
  f.Load(s->Bricks[static_cast<size_t>(brick)]);
  if (f.exec() != QDialog::Accepted) return;
  doc_.Change(QStringLiteral("отображение блока ") + Q(d->Name), [&] {
    TslSchema* t = canvas_->Schema();
    // The index is checked again inside the step, as the schema may have changed while the dialog
    // was open.
    if (!t || static_cast<size_t>(brick) >= t->Bricks.size()) return;
    f.Store(t->Bricks[static_cast<size_t>(brick)]);
    // Build follows Store so the brick's lines and marks match its new display settings.
    Build(doc_.Project(), *t, Env());
  });
}

void SchemaPanel::CommentProps(int comment) {
  if (!canvas_->Schema()) return;
  // The getter resolves the comment anew on every call and gives null once the index is out of
  // range.
  auto get = [this, comment]() -> TslComment* {
    TslSchema* s = canvas_->Schema();
    return s && comment >= 0 && static_cast<size_t>(comment) < s->Comments.size() ? &s->Comments[static_cast<size_t>(comment)]
                                                                                   : nullptr;
  };
  if (!get()) return;
  // The dialog changes the comment while it is open: one step for all of it.
  doc_.Change(QStringLiteral("свойства комментария"), [&] {
    // The form edits through the getter and repaints the viewport after its changes; exec runs
    // inside the step.
    TCommentForm f(get, [this] { canvas_->viewport()->update(); }, this);
    f.exec();
  });
}

void SchemaPanel::AutoOrder() {
  if (!canvas_->Schema()) return;
  if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption), Q(AutoOrderQuestion()), Buttons::YesNo) != Answer::Yes) return;
  AutoOrderResult r;
  doc_.Change(QStringLiteral("порядок по схеме"), [&] {
    if (TslSchema* s = canvas_->Schema()) r = mv::AutoOrder(doc_.Project(), *s, Env());
  });
  // The error is shown after the step has ended.
  if (!r.ok) CurrentPrompts().error(this, Q(r.message));
}

void SchemaPanel::AddComment() {
  if (!canvas_->Schema()) return;
  doc_.Change(QStringLiteral("добавление комментария"), [&] {
    if (TslSchema* s = canvas_->Schema()) mv::AddComment(*s);
  });
}

void SchemaPanel::ToggleMarks() {
  TslSchema* s = canvas_->Schema();
  if (!s) return;
  // The flags are set outside any undo step; Rebuild then marks the project unsaved if Build
  // reports a change.
  s->ShowInputMarks = s->ShowOutputMarks = marks_->isChecked();
  Rebuild();
}

void SchemaPanel::DeleteSelectedBlocks() {
  const TslSchema* s = canvas_->Schema();
  if (!s) return;
  std::vector<uint16_t> gone;
  for (const auto& b : s->Bricks)
    if (b.Selected && doc_.Project().Dev(b.Addr)) gone.push_back(b.Addr);
  if (gone.empty()) return;
  const TProject& p = doc_.Project();
  // One block is named in the question; several are counted, e.g. three give "(3)".
  const QString question = gone.size() == 1 ? QStringLiteral("Удалить логический блок ") + Q(p.Dev(gone[0])->Name) + "?"
                                            : QStringLiteral("Удалить выделенные логические блоки (%1)?").arg(gone.size());
  if (CurrentPrompts().ask(this, QString::fromUtf8(kCaption), question, Buttons::OkCancel) != Answer::Ok) return;
  doc_.Change(QStringLiteral("удаление блоков схемы"), [&] {
    // All removals form one step, so one undo brings every block back.
    for (uint16_t a : gone) RemoveBlock(doc_.Project(), a);
  });
}

void SchemaPanel::QuickCreate(const QString& type) {
  // The name entered last time is offered again while the program runs.
  static QString last;
  if (!HasSchema() || !createBlock) return;
  auto answer = CurrentPrompts().input(this, QStringLiteral("Создание логического блока ") + type,
                                       QStringLiteral("Название блока"), last);
  if (!answer) return;
  last = *answer;
  const std::string name = Trim(S(*answer));
  // A blank name, or one of spaces only, creates nothing.
  if (name.empty()) return;
  bool created = false;
  uint16_t addr = 0;
  // The group is copied so the step uses the group shown when the prompt was answered.
  const int32_t group = group_;
  doc_.Change(QStringLiteral("добавление блока ") + Q(name), [&] {
    created = createBlock(S(type), name, group, &addr);
    // The new block carries the schema's mark: its brick goes to the next free cell.
    if (TslSchema* s = canvas_->Schema(); created && s) Build(doc_.Project(), *s, Env());
  });
  // Emitted after the step, so the block tree selects a block that already exists.
  if (created) emit blockCreated(addr);
}

void SchemaPanel::AddToSchema(uint16_t addr) {
  // Without a mark for the group, or with an unknown address, nothing happens.
  const std::string* mark = doc_.Project().Schemas.MarkOf(group_);
  if (!mark || !doc_.Project().Dev(addr)) return;
  // The mark is copied before the step instead of keeping the pointer into the project.
  const std::string m = *mark;
  doc_.Change(QStringLiteral("добавление на схему"), [&] {
    AddMarks(doc_.Project(), {addr}, {m});
    if (TslSchema* s = canvas_->Schema()) Build(doc_.Project(), *s, Env());
  });
}

void SchemaPanel::Print() {
  // The preview calls PrintProject again each time it asks for pages, always for the whole
  // project.
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageLayout(ProjectPageLayout());
  QPrintPreviewDialog preview(&printer, this);
  preview.setWindowTitle(QStringLiteral("Печать проекта"));
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* pr) { PrintProject(*pr, doc_.Project(), Env()); });
  preview.resize(1000, 700);
  preview.exec();
}

void SchemaPanel::Export() {
  const TslSchema* s = canvas_->Schema();
  if (!s) return;
  // The suggested file name is the schema's alias with .pdf.
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт схемы"), Q(s->Alias) + ".pdf",
                                                    QStringLiteral("PDF (*.pdf);;SVG (*.svg);;PNG (*.png)"));
  if (!path.isEmpty()) ExportTo(path);
}

bool SchemaPanel::ExportTo(const QString& path) {
  const TslSchema* shown = canvas_->Schema();
  if (!shown) return false;
  // Written as the view shows it; the export changes nothing of the project.
  TslSchema s = *shown;
  Build(doc_.Project(), s, Env());
  const QString error = ExportSchema(doc_.Project(), s, path);
  if (!error.isEmpty()) CurrentPrompts().error(this, error);
  return error.isEmpty();
}

}  // namespace mv
