/*
 * Carries out the block commands of the main window on the shared Document. The constructor binds
 * each handler to its row in the ActionTable. Every project change goes through Document::Change
 * under a step caption, which makes it one undo step, and blocks are edited by address through
 * Project().Edit. selectedGroup and schemaShown are set by the owner and are checked before use.
 * The signals ask the owner for the project parameters, to show a block, or to put text on the
 * status line.
 */
#include "BlockCommands.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "ActionTable.h"
#include "BlockPanel.h"
#include "Document.h"
#include "GroupDialogs.h"
#include "NewDeviceForm.h"
#include "BlockDialogs.h"
#include "ProjectDialogs.h"
#include "Prompts.h"
#include "QtText.h"
#include "SmallDialogs.h"
#include "model/Groups.h"
#include "project/Editing.h"
#include "project/Factory.h"
#include "text/Str.h"

namespace mv {

namespace {
const char kCaption[] = "Система программирования ПЛК Morvantis";
// Tree item roles: the block address, and the node level; level 2 marks a block node, level 1 a
// node whose children are blocks.
constexpr int kAddrRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
}  // namespace

BlockCommands::BlockCommands(Document& doc, ActionTable& actions, BlockPanel& blocks, QWidget* window)
    : QObject(window), doc_(doc), blocks_(blocks), window_(window) {
  // One new-block dialog is kept for the window's lifetime, so its choices persist between
  // additions.
  newDevice_ = std::make_unique<TNewDeviceForm>(doc.Project(), doc.Home(), window);
  QTreeWidget* tree = blocks.Tree();
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"actAddBlock", [this] { Add(); }},
      {"actBlockProps", [this] { Properties(); }},
      {"actDeleteBlock", [this] { DeleteSelected(); }},
      {"actDeleteAll", [this] { DeleteAll(); }},
      {"actCopyBlock", [this] { Copy(); }},
      {"actFindBlock", [this] { Search(); }},
      {"actFullTags", [this] { FullTags(); }},
      {"actRemoveTags", [this] { RemoveTags(); }},
      {"actCorrectNames", [this] { CorrectNames(); }},
      {"actComThread", [this] { ComThread(); }},
      {"actExtraThreads", [this] { ExtraThreads(); }},
      {"actAddMarks", [this] { Marks(true); }},
      {"actRemoveMarks", [this] { Marks(false); }}};
  for (const auto& [name, run] : commands) actions.Bind(name, run);
  // These actions are added to the tree widget's own action list.
  for (const char* n : {"actAddBlock", "actBlockProps", "actDeleteBlock", "actCopyBlock", "actAddMarks",
                        "actRemoveMarks", "actComplement", "actComThread"})
    tree->addAction(actions[n]);
  // Ins, Enter and Del belong to whichever tree has the focus.
  for (const char* n : {"actAddBlock", "actBlockProps", "actDeleteBlock"}) actions.KeyOnlyIn(n, tree);
  // Activating a block in the panel opens its properties.
  connect(&blocks, &BlockPanel::blockActivated, this, [this] { Properties(); });
}

BlockCommands::~BlockCommands() = default;

void BlockCommands::Add() {
  // A project without a name gets its parameters first.
  if (doc_.Project().Settings.ProjectName.empty()) emit paramsNeeded();
  // Checked again after the signal: if the handlers left the name empty, nothing is added.
  if (doc_.Project().Settings.ProjectName.empty()) return;
  newDevice_->SetSelectedGroup(selectedGroup ? selectedGroup() : 0);
  newDevice_->Prepare(blocks_.SelectedTypeNode());
  bool created = false;
  // The dialog runs inside Change, so whatever it creates is one step. The step is then renamed
  // with the new block's name once a block exists at NewAddress.
  if (doc_.Change(QStringLiteral("добавление блока"), [&] {
        created = newDevice_->exec() == QDialog::Accepted && newDevice_->Created();
      })) {
    if (const TBaseDevice* d = doc_.Project().Dev(newDevice_->NewAddress()))
      doc_.RenameLastStep(QStringLiteral("добавление блока ") + Q(d->Name));
  }
  if (created) blocks_.SelectBlock(newDevice_->NewAddress());
}

void BlockCommands::Properties() {
  const TBaseDevice* d = blocks_.SelectedBlock();
  if (!d) return;
  const uint16_t addr = d->Addr;
  TDevPropForm f(doc_.Project(), window_);
  f.Load(*d);
  // A failed Store reopens the dialog with the input kept, and Cancel leaves the loop; each
  // attempt goes through its own Change call.
  while (f.exec() == QDialog::Accepted) {
    bool stored = false;
    doc_.Change(QStringLiteral("свойства блока ") + Q(d->Name), [&] { stored = f.Store(*doc_.Project().Edit(addr)); });
    if (stored) break;
  }
}

void BlockCommands::DeleteSelected() {
  QTreeWidget* tree = blocks_.Tree();
  QTreeWidgetItem* it = tree->currentItem();
  if (!it) return;
  const TProject& p = doc_.Project();
  // Level 2 deletes one block and level 1 every block under the node; other nodes are ignored.
  int level = it->data(0, kLevelRole).toInt();
  std::vector<uint16_t> gone;
  QString question, step;
  if (level == 2) {
    gone.push_back(static_cast<uint16_t>(it->data(0, kAddrRole).toUInt()));
    question = QStringLiteral("Удалить логический блок ") + Q(p.Dev(gone[0])->Name) + "?";
    step = QStringLiteral("удаление блока ") + Q(p.Dev(gone[0])->Name);
  } else if (level == 1) {
    for (int i = 0; i < it->childCount(); ++i) gone.push_back(static_cast<uint16_t>(it->child(i)->data(0, kAddrRole).toUInt()));
    question = QStringLiteral("Удалить группу логических блоков ") + it->text(0) + "?";
    step = QStringLiteral("удаление блоков ") + it->text(0);
  } else {
    return;
  }
  if (CurrentPrompts().ask(window_, QString::fromUtf8(kCaption), question, Buttons::OkCancel) != Answer::Ok) return;
  // The node at the same position is selected afterwards.
  int pos = 0;
  {
    // The node's pre-order position, taken before the change alters the tree.
    QTreeWidgetItemIterator walk(tree);
    for (int i = 0; *walk; ++walk, ++i)
      if (*walk == it) pos = i;
  }
  doc_.Change(step, [&] {
    for (uint16_t a : gone) RemoveBlock(doc_.Project(), a);
  });
  // After the change the tree is walked to the same position, or to its last node if it has fewer.
  // Deleting the node at position 4 selects whatever is at position 4 now. Position 0 and the
  // first top-level item get no selection here.
  if (pos == 0) return;
  QTreeWidgetItem* target = nullptr;
  QTreeWidgetItemIterator walk(tree);
  for (int i = 0; *walk; ++walk, ++i) {
    target = *walk;
    if (i == pos) break;
  }
  if (target && target != tree->topLevelItem(0)) tree->setCurrentItem(target);
}

void BlockCommands::DeleteAll() {
  if (CurrentPrompts().ask(window_, QString::fromUtf8(kCaption), QStringLiteral("Удалить все логические блоки проекта?"),
                           Buttons::OkCancel) != Answer::Ok)
    return;
  // Only the blocks the panel shows are deleted.
  std::vector<uint16_t> gone = blocks_.ShownBlocks();
  doc_.Change(QStringLiteral("удаление всех блоков"), [&] {
    for (uint16_t a : gone) {
      // The type is read before RemoveBlock, while the block still exists.
      emit status(QStringLiteral("Удаление логического блока типа ") + Q(doc_.Project().Dev(a)->DevType));
      RemoveBlock(doc_.Project(), a);
    }
  });
  emit status(QString());
}

void BlockCommands::Copy() {
  const TBaseDevice* d = blocks_.SelectedBlock();
  if (!d) return;
  TDevCopyForm f(doc_.Project(), window_);
  f.Load(*d);
  if (f.exec() != QDialog::Accepted) return;
  // n stays -1 unless CopyBlock returns the new address, and only then is the copy selected.
  int n = -1;
  doc_.Change(QStringLiteral("копия блока ") + Q(d->Name), [&] {
    n = CopyBlock(doc_.Project(), *d, S(f.Name()->text()), S(f.TagName()->text()), f.GroupStr(),
                  selectedGroup ? selectedGroup() : 0);
  });
  if (n >= 0) blocks_.SelectBlock(static_cast<uint16_t>(n));
}

void BlockCommands::Search() {
  // The search dialog is created once and kept; addToSchema is handed over on each call, so a
  // callback set later is still used.
  if (!search_) {
    search_ = std::make_unique<TSearchForm>(doc_.Project(), window_);
    // goTo asks the owner to show the block, then reports whether the panel's selection really
    // landed on it.
    search_->goTo = [this](uint16_t addr) {
      emit showBlockRequested(addr);
      const TBaseDevice* d = blocks_.SelectedBlock();
      return d && d->Addr == addr;
    };
  }
  search_->addToSchema = addToSchema;
  search_->Prepare(schemaShown && schemaShown());
  search_->exec();
}

void BlockCommands::Marks(bool adding) {
  // Static, so the type choice and the text carry over between calls within one run.
  static bool onlyType = false;
  static QString lastText;
  TGroupMarksForm f(doc_.Project(), adding, window_);
  f.CurrentType()->setChecked(onlyType);
  f.Editor()->setPlainText(lastText);
  while (f.exec() == QDialog::Accepted) {
    onlyType = f.OnlyCurrentType();
    lastText = f.Editor()->toPlainText();
    std::string type = blocks_.SelectedTypeNode();
    if (onlyType && type.empty()) continue;  // nothing to go by: the dialog stays open
    std::vector<uint16_t> chosen;
    // Takes the shown blocks, filtered by device type ignoring case when only the current type is
    // wanted.
    for (uint16_t a : blocks_.ShownBlocks())
      if (!onlyType || EqualNoCase(doc_.Project().Dev(a)->DevType, type)) chosen.push_back(a);
    doc_.Change(adding ? QStringLiteral("добавление признаков") : QStringLiteral("удаление признаков"), [&] {
      if (adding)
        AddMarks(doc_.Project(), chosen, f.MarkLines());
      else
        RemoveMarks(doc_.Project(), chosen, f.MarkLines());
    });
    // Runs one pass only; the loop exists so that the unmet type case can reopen the dialog.
    break;
  }
}

void BlockCommands::ComThread() {
  const TBaseDevice* d = blocks_.SelectedBlock();
  if (!d) return;
  TComThreadForm f(d->ComThread, window_);
  if (f.exec() != QDialog::Accepted) return;
  const uint16_t addr = d->Addr;
  doc_.Change(QStringLiteral("рабочий поток ") + Q(d->Name),
              [&] { doc_.Project().Edit(addr)->ComThread = static_cast<uint8_t>(f.Thread()); });
}

void BlockCommands::ExtraThreads() {
  TExtraThreadsForm f(doc_.Project(), window_);
  // The whole dialog runs inside one Change, so everything edited in it is a single step.
  doc_.Change(QStringLiteral("блоки дополнительных потоков"), [&] { f.exec(); });
}

void BlockCommands::FullTags() {
  const TBaseDevice* d = blocks_.SelectedBlock();
  if (!d) return;
  const uint16_t addr = d->Addr;
  doc_.Change(QStringLiteral("полная установка тегов ") + Q(d->Name), [&] { FullTagSetup(*doc_.Project().Edit(addr)); });
}

void BlockCommands::RemoveTags() {
  const TBaseDevice* d = blocks_.SelectedBlock();
  if (!d) return;
  const uint16_t addr = d->Addr;
  doc_.Change(QStringLiteral("удаление тегов ") + Q(d->Name), [&] { RemoveAllTags(*doc_.Project().Edit(addr)); });
}

void BlockCommands::CorrectNames() {
  TagNameCorrection r;
  doc_.Change(QStringLiteral("коррекция имен тегов"), [&] {
    // Names are corrected in the order the tree shows the blocks under its current sort mode.
    r = CorrectTagNames(doc_.Project(), BlockTreeOrder(doc_.Project(), blocks_.ShownBlocks(), blocks_.SortMode()));
  });
  // With nothing corrected, the report goes to a message box; otherwise it opens in a 500 by 600
  // text window.
  if (r.count == 0) {
    CurrentPrompts().info(window_, Q(r.report));
    return;
  }
  TTextForm f(QStringLiteral("Коррекция имен тегов"), Q(r.report), true, window_);
  f.resize(500, 600);
  f.exec();
}

}  // namespace mv
