/*
 * Shows the details area for the selected block. A stack holds the block lists, a cover, a
 * description browser and a schema page, with an optional script editor beside it. SetBlock,
 * ShowSchema, SetDescriptionShown and SetSchemaPage change the state and then call UpdatePage,
 * which picks the visible page. Script edits are written back into the block's CmdList through
 * Document::Change.
 */
#include "BlockDetails.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "ActionTable.h"
#include "Document.h"
#include "QtText.h"
#include "platform/Fs.h"
#include "text/Str.h"

namespace mv {

BlockDetails::BlockDetails(Document& doc, ActionTable& actions, QWidget* lists, QWidget* parent)
    : QWidget(parent),
      doc_(doc),
      actions_(actions),
      pages_(new QStackedWidget(this)),
      lists_(lists),
      cover_(new QWidget(this)),
      schemaPage_(new QLabel(QStringLiteral("Схема"), this)),
      description_(new QTextBrowser(this)),
      scriptPanel_(new QWidget(this)),
      script_(new QPlainTextEdit(scriptPanel_)),
      scriptTimer_(new QTimer(this)) {
  description_->setObjectName("Description");
  static_cast<QLabel*>(schemaPage_)->setAlignment(Qt::AlignCenter);
  for (QWidget* w : {lists_, cover_, static_cast<QWidget*>(description_), schemaPage_}) pages_->addWidget(w);

  auto* sl = new QVBoxLayout(scriptPanel_);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->addWidget(new QLabel(QStringLiteral("Скрипт"), scriptPanel_));
  sl->addWidget(script_);
  script_->setObjectName("Script");
  scriptPanel_->hide();
  // The editor's text goes into the block's command list as one step when
  // typing pauses, the editor loses the focus or another block is selected.
  scriptTimer_->setSingleShot(true);
  // Each keystroke restarts the single-shot timer, so the step is made 800 ms after the last
  // keystroke.
  scriptTimer_->setInterval(800);
  connect(scriptTimer_, &QTimer::timeout, this, &BlockDetails::CommitScript);
  connect(script_, &QPlainTextEdit::textChanged, this, [this] {
    // loading_ keeps text set by SetBlock from counting as an edit.
    if (!loading_) scriptTimer_->start();
  });
  script_->installEventFilter(this);

  auto* row = new QSplitter(Qt::Horizontal, this);
  row->addWidget(pages_);
  row->addWidget(scriptPanel_);
  row->setStretchFactor(0, 1);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(row);

  actions.BindToggle("actScript", [this](bool on) {
    // With no block, the toggle is undone and the editor stays as it was.
    if (addr_ < 0) {
      actions_["actScript"]->setChecked(false);
      return;
    }
    scriptPanel_->setVisible(on);
    if (on) script_->setFocus();
  });
  UpdatePage();
}

bool BlockDetails::eventFilter(QObject* o, QEvent* e) {
  // Commits only when an edit is pending.
  if (o == script_ && e->type() == QEvent::FocusOut && scriptTimer_->isActive()) CommitScript();
  return QWidget::eventFilter(o, e);
}

void BlockDetails::CommitScript() {
  scriptTimer_->stop();
  const TBaseDevice* d = addr_ >= 0 ? doc_.Project().Dev(addr_) : nullptr;
  if (!d || loading_) return;
  std::string text = S(script_->toPlainText());
  // The editor uses \n while the block stores \r\n. Normalising first keeps an existing \r\n from
  // doubling, so "a\r\nb\nc" becomes "a\r\nb\r\nc". An unchanged script makes no step.
  std::string crlf = ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\n", "\r\n");
  if (crlf == d->CmdList) return;
  const uint16_t addr = d->Addr;
  doc_.Change(QStringLiteral("скрипт блока ") + Q(d->Name), [&] { doc_.Project().Edit(addr)->CmdList = crlf; });
}

void BlockDetails::SetBlock(int addr) {
  // The pending edit is committed before addr_ changes; otherwise it would be written into the
  // newly selected block.
  if (scriptTimer_->isActive()) CommitScript();
  addr_ = addr;
  const TBaseDevice* d = addr >= 0 ? doc_.Project().Dev(addr) : nullptr;
  // An address with no block is treated as no selection.
  if (!d) addr_ = -1;
  loading_ = true;
  const QString text = d ? Q(ReplaceAll(d->CmdList, "\r\n", "\n")) : QString();
  if (script_->toPlainText() != text) script_->setPlainText(text);
  loading_ = false;
  // The editor opens by itself only for blocks that have a script, and the action's check mark
  // follows it.
  scriptPanel_->setVisible(d && !d->CmdList.empty());
  actions_["actScript"]->setChecked(scriptPanel_->isVisibleTo(this));
  UpdatePage();
}

void BlockDetails::ShowDescription(const std::string& name) {
  const ProgramFolder& home = doc_.Home();
  std::string text;
  // HTML help is preferred, then plain text; with neither, the browser is emptied.
  if (ReadWholeFile(home.Find("Help/" + name + ".html"), text))
    description_->setHtml(Q(text));
  else if (ReadWholeFile(home.Find("Help/" + name + ".txt"), text))
    description_->setPlainText(Q(text));
  else
    description_->clear();
}

bool BlockDetails::DescriptionShown() const { return actions_["actDescription"]->isChecked(); }

void BlockDetails::SetDescriptionShown(bool on) {
  actions_["actDescription"]->setChecked(on);
  UpdatePage();
}

void BlockDetails::SetSchemaPage(QWidget* page) {
  // The previous page is taken out of the stack and deleted later.
  pages_->removeWidget(schemaPage_);
  schemaPage_->deleteLater();
  schemaPage_ = page;
  pages_->addWidget(page);
  UpdatePage();
}

void BlockDetails::ShowSchema(bool on) {
  schema_ = on;
  UpdatePage();
}

void BlockDetails::UpdatePage() {
  // The description wins over the schema, and the schema over the lists; with no block, the cover
  // is shown.
  if (DescriptionShown())
    pages_->setCurrentWidget(description_);
  else if (schema_)
    pages_->setCurrentWidget(schemaPage_);
  else
    pages_->setCurrentWidget(addr_ >= 0 ? lists_ : cover_);
}

}  // namespace mv
