/*
 * Creates the project dialogs once and binds each project menu action to a method that opens a
 * dialog or runs an operation over the whole project. Dialog sessions and the script run that may
 * alter the project run inside doc_.Change with a caption, so the whole session counts as one
 * document change. The statistics view and the later-references report are not wrapped. The order
 * form learns which blocks the schema shows through a callback into the block panel. The tag table
 * reads and writes the decimal display through the decimal and setDecimal callbacks, either of
 * which may be left empty. Requests to navigate or to edit a value leave through the showComponent
 * and editInitValue signals.
 */
#include "ProjectCommands.h"

#include <QAction>

#include "ActionTable.h"
#include "ArchiveDialogs.h"
#include "BlockPanel.h"
#include "Document.h"
#include "ProjectDialogs.h"
#include "ProjectParamsForm.h"
#include "Prompts.h"
#include "QtText.h"
#include "model/Order.h"
#include "model/ProjectTables.h"
#include "project/Editing.h"

namespace mv {

ProjectCommands::ProjectCommands(Document& doc, ActionTable& actions, MvSettings& settings, BlockPanel& blocks,
                                 QWidget* window)
    : QObject(window), doc_(doc), blocks_(blocks), window_(window) {
  params_ = std::make_unique<TProjectParamsForm>(doc.Project(), window);
  order_ = std::make_unique<TOrderForm>(doc.Project(), settings, window);
  // The lambda captures this, so it is valid only while this object lives; order_ is owned here
  // and is destroyed with it.
  order_->shownBlocks = [this] { return blocks_.ShownBlocks(); };
  mesProp_ = std::make_unique<TMesLogPropForm>(doc.Project(), window);
  actions.Bind("actParams", [this] { EditParams(); });
  actions.Bind("actOrder", [this] { EditOrder(); });
  actions.Bind("actCheck", [this] { IntegrityCheck(false); });
  actions.Bind("actCheckOrder", [this] { LaterRefs(); });
  actions.Bind("actArchives", [this] { Archives(); });
  actions.Bind("actMessages", [this] { Messages(); });
  actions.Bind("actTagTable", [this] { TagTable(); });
  actions.Bind("actStatistics", [this] { Statistics(); });
  actions.Bind("actRunScripts", [this] { RunScripts(); });
  actions["actOrder"]->setToolTip(QStringLiteral("Порядок обработки логических блоков в ПЛК"));
}

ProjectCommands::~ProjectCommands() = default;

void ProjectCommands::EditParams() {
  // Load runs before Change so the form shows the current settings; only exec is wrapped, and on
  // OK the form's Store writes into the project.
  params_->Load();
  doc_.Change(QStringLiteral("параметры проекта"), [&] { params_->exec(); });
}

void ProjectCommands::EditOrder() {
  order_->Fill();
  doc_.Change(QStringLiteral("порядок обработки"), [&] { order_->exec(); });
  // After the dialog closes, the block tree is re-sorted only when it is sorted by processing
  // order, because no other sort mode depends on it.
  if (blocks_.SortMode() == TreeSort::ByOrder) blocks_.Sort(TreeSort::ByOrder);
}

bool ProjectCommands::IntegrityCheck(bool quiet) {
  // On failure the offending block is selected even in quiet mode, so a silent caller still leads
  // the user to it; the result tells whether the check passed.
  IntegrityResult r = CheckIntegrity(doc_.Project(), blocks_.ShownBlocks());
  if (!r.ok) {
    blocks_.SelectBlock(r.addr);
    if (!quiet) CurrentPrompts().error(window_, Q(r.message));
    return false;
  }
  if (!quiet) CurrentPrompts().info(window_, Q(r.message));
  return true;
}

void ProjectCommands::LaterRefs() {
  TLaterRefsForm f(doc_.Project(), doc_.Home().Find("Cfg/filterA.txt"), window_);
  // The report only points at inputs, so output is always false here.
  f.goTo = [this](uint16_t addr, int comp) { emit showComponent(addr, comp, false); };
  f.exec();
}

void ProjectCommands::Archives() {
  TTagLoggingForm f(doc_.Project(), window_);
  doc_.Change(QStringLiteral("архивы значений"), [&] { f.exec(); });
}

void ProjectCommands::Messages() {
  TMesLoggingForm f(doc_.Project(), *mesProp_, window_);
  doc_.Change(QStringLiteral("сообщения"), [&] { f.exec(); });
}

void ProjectCommands::TagTable() {
  // With no decimal callback the table opens in hex mode; with decimal() returning true it opens
  // with hexMode false.
  TTagTableForm f(doc_.Project(), !(decimal && decimal()), window_);
  f.modeChanged = [this](bool hexMode) {
    // The table reports hex mode, while the setting holds its opposite, decimal display.
    if (setDecimal) setDecimal(!hexMode);
  };
  f.editValue = [this](uint16_t addr, size_t comp) { emit editInitValue(addr, static_cast<int>(comp)); };
  f.exec();
}

void ProjectCommands::Statistics() {
  TTextForm f(QStringLiteral("Информация о проекте"), Q(ProjectStatistics(doc_.Project())), false, window_);
  f.exec();
}

void ProjectCommands::RunScripts() {
  doc_.Change(QStringLiteral("выполнение скриптов"), [&] { RunAllScripts(doc_.Project()); });
}

}  // namespace mv
