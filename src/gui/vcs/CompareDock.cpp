/*
 * Shows in a dock how the open project differs from another project file. CompareWith or
 * CompareWithSaved records the file path and calls Refresh. Refresh loads that file into a
 * separate TProject, diffs it as the old side against the open project and rebuilds the tree
 * through Fill. Fill puts entries under one top row per kind and stores the kind, id and address
 * on each row as item data. OnActivated reads that data back to select the block, group or schema
 * brick in the main window. The path is kept, so "Обновить" repeats the comparison against the
 * open project's current state.
 */
#include "CompareDock.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ActionTable.h"
#include "BlockPanel.h"
#include "Document.h"
#include "GroupPanel.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "QtText.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"
#include "schema/SchemaCanvas.h"
#include "schema/SchemaPanel.h"
#include "text/Str.h"

namespace mv {
namespace {

// What a row selects: its kind, the id (block address, group) and the brick.
enum Role { kKindRole = Qt::UserRole, kIdRole, kAddrRole };

// Added shows "+", Removed shows "−", and any other change shows "*".
QString ChangeSign(DiffChange c) {
  return c == DiffChange::Added ? QStringLiteral("+") : c == DiffChange::Removed ? QStringLiteral("−") : QStringLiteral("*");
}

}  // namespace

CompareDock::CompareDock(MainWindow& window, Document& doc, ActionTable& actions)
    : QDockWidget(QStringLiteral("Сравнение проектов"), &window), window_(window), doc_(doc) {
  setObjectName("CompareDock");
  auto* body = new QWidget(this);
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(2, 2, 2, 2);
  title_ = new QLabel(body);
  title_->setWordWrap(true);
  auto* refresh = new QPushButton(QStringLiteral("Обновить"), body);
  refresh->setObjectName("CompareRefresh");
  tree_ = new QTreeWidget(body);
  tree_->setObjectName("CompareTree");
  tree_->setColumnCount(3);
  tree_->setHeaderLabels({QStringLiteral("Что"), QStringLiteral("Было"), QStringLiteral("Стало")});
  tree_->header()->setSectionResizeMode(QHeaderView::Interactive);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  l->addWidget(title_);
  l->addWidget(tree_, 1);
  l->addWidget(refresh);
  setWidget(body);
  connect(refresh, &QPushButton::clicked, this, &CompareDock::Refresh);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) { OnActivated(it); });
  actions.Bind("actCompareFile", [this] {
    // Another version of a project is usually beside it.
    const std::string& open = doc_.Project().FileName;
    // An unsaved project has no file name, so the dialog then opens in its default folder.
    const QString dir = open.empty() ? QString() : QFileInfo(QString::fromStdString(open)).absolutePath();
    QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Сравнить с файлом"), dir,
                                             QStringLiteral("Проекты (*.ziv)"));
    if (!f.isEmpty()) CompareWith(S(f));
  });
  actions.Bind("actCompareSaved", [this] { CompareWithSaved(); });
}

CompareDock::~CompareDock() = default;

bool CompareDock::CompareWithSaved() {
  const std::string& file = doc_.Project().FileName;
  // A project never saved, or whose file is gone, has nothing to compare with.
  if (file.empty() || !FileExists(file)) {
    CurrentPrompts().error(this, QStringLiteral("Проект ещё не сохранён: сравнивать не с чем."));
    return false;
  }
  return CompareWith(file);
}

// Refresh clears path_ when the file fails to open, and that is how a read failure becomes false
// here.
bool CompareDock::CompareWith(const std::string& path) {
  path_ = path;
  Refresh();
  return !path_.empty();
}

void CompareDock::Refresh() {
  // Nothing is compared until a path is set, so "Обновить" before any comparison does nothing.
  if (path_.empty()) return;
  TProject other;
  FileResult r = OpenProject(other, path_);
  if (!r.ok) {
    CurrentPrompts().error(this, Q(r.message));
    path_.clear();
    return;
  }
  // The file is the old side and the open project the new one, so a block that exists only in the
  // open project shows as added.
  diff_ = DiffProjects(other, doc_.Project());
  title_->setText(QStringLiteral("%1 → открытый проект").arg(QString::fromStdString(path_)));
  Fill();
  if (isHidden()) {
    // Wide enough for the differences' texts beside the lists.
    show();
    // Only when the dock was hidden: a 1500-pixel-wide window, for example, gives the dock 600
    // pixels, while a visible dock keeps its current width.
    window_.resizeDocks({this}, {window_.width() * 2 / 5}, Qt::Horizontal);
  }
  raise();
  for (int c = 0; c < tree_->columnCount(); ++c) tree_->resizeColumnToContents(c);
}

void CompareDock::Fill() {
  tree_->clear();
  if (diff_.Equal()) {
    new QTreeWidgetItem(tree_, {QStringLiteral("Различий нет")});
    return;
  }
  std::map<DiffKind, QTreeWidgetItem*> kinds;
  for (const auto& e : diff_.entries) {
    // The reference into the map creates a kind's top row on its first entry, so entries of one
    // kind gather under one row in the order they arrive.
    QTreeWidgetItem*& kind = kinds[e.kind];
    if (!kind) {
      kind = new QTreeWidgetItem(tree_, {Q(KindCaption(e.kind))});
      kind->setExpanded(true);
    }
    QTreeWidgetItem* parent = kind;
    // Settings entries get no head row, so their field rows hang directly under the kind row.
    if (e.kind != DiffKind::Settings) {
      QString head = ChangeSign(e.change) + " " +
                     (e.kind == DiffKind::Block ? Q(Hex4(static_cast<unsigned>(e.id)) + " " + e.type)
                                                : QString::number(e.id)) +
                     " " + Q(e.title);
      parent = new QTreeWidgetItem(kind, {head});
      parent->setData(0, kKindRole, static_cast<int>(e.kind));
      parent->setData(0, kIdRole, e.id);
      // Entries with more than eight changed fields start collapsed.
      parent->setExpanded(e.fields.size() <= 8);
    }
    for (const auto& f : e.fields) {
      QString what = Q((f.component.empty() ? "" : f.component + ": ") + FieldCaption(f.field));
      auto* row = new QTreeWidgetItem(parent, {what, Q(f.oldValue), Q(f.newValue)});
      row->setData(0, kKindRole, static_cast<int>(e.kind));
      row->setData(0, kIdRole, e.id);
      // Only field rows carry an address; the schema case below uses it to find the brick.
      row->setData(0, kAddrRole, f.addr);
      row->setToolTip(1, Q(f.oldValue));
      row->setToolTip(2, Q(f.newValue));
    }
  }
  tree_->resizeColumnToContents(0);
}

void CompareDock::OnActivated(QTreeWidgetItem* item) {
  // Kind rows and the "Различий нет" row carry no data and select nothing.
  if (!item || !item->data(0, kKindRole).isValid()) return;
  const auto kind = static_cast<DiffKind>(item->data(0, kKindRole).toInt());
  const int id = item->data(0, kIdRole).toInt();
  const TProject& p = doc_.Project();
  switch (kind) {
    case DiffKind::Block:
      // A block or group that exists only in the compared file is absent from the open project, so
      // its rows select nothing.
      if (p.Dev(static_cast<unsigned>(id))) window_.SelectBlockAnywhere(static_cast<uint16_t>(id));
      break;
    case DiffKind::Group:
      if (p.Groups.Find(id)) window_.Groups()->SelectGroup(id);
      break;
    case DiffKind::Schema: {
      if (!p.Groups.Find(id)) break;
      window_.Groups()->SelectGroup(id);
      window_.Schema()->SetSchemaMode(true);
      bool ok = false;
      // A head row has no address, so ok stays false and only the group is shown in schema mode.
      int addr = item->data(0, kAddrRole).toInt(&ok);
      if (ok && addr >= 0 && p.Dev(static_cast<unsigned>(addr))) {
        window_.Schema()->Canvas()->HighlightBlock(static_cast<uint16_t>(addr));
        const TslSchema* s = p.Schemas.ByGroup(id);
        // The brick is looked up in the group's schema; a block with no brick there is highlighted
        // but not scrolled to.
        int brick = s ? s->BrickOf(static_cast<uint16_t>(addr)) : -1;
        if (brick >= 0) window_.Schema()->Canvas()->ScrollIntoView(static_cast<size_t>(brick));
      }
      break;
    }
    default: break;
  }
}

}  // namespace mv
