/*
 * Keeps a tree of a root, type nodes and block nodes for the blocks of the chosen group, built by
 * Fill from an address list ordered by BlockTreeOrder. ShowGroup, Rebuild and Sort each refill and
 * then report the current node through OnCurrentChanged, which emits blockSelected, typeSelected
 * or rootSelected; tree signals are blocked while filling, so only that report goes out. The three
 * sort actions call Sort, and Fill keeps their checked state equal to sort_. Block nodes read
 * their text from the Document's project whenever asked, so that project must outlive the tree's
 * items.
 */
#include "BlockPanel.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ActionTable.h"
#include "Document.h"
#include "QtText.h"
#include "model/Groups.h"
#include "project/Editing.h"
#include "text/Str.h"

namespace mv {

namespace {
constexpr int kAddrRole = Qt::UserRole;       // block nodes: the address
constexpr int kLevelRole = Qt::UserRole + 1;  // 0 root, 1 type, 2 block

// A block's node. Its text is made from the block when the tree asks for it,
// so a tree of many blocks fills without making a string for each, and
// shows the block as it is.
class BlockItem : public QTreeWidgetItem {
 public:
  // UserType marks the item as custom; only the project reference and the address are stored.
  BlockItem(const TProject& p, uint16_t addr) : QTreeWidgetItem(UserType), p_(p), addr_(addr) {}
  QVariant data(int column, int role) const override {
    if (column == 0) switch (role) {
        case kLevelRole: return 2;
        case kAddrRole: return addr_;
        case Qt::DisplayRole:
        case Qt::EditRole: {
          // A block no longer in the project shows empty text instead of failing; otherwise the
          // text is the hex address, " - " and the block's name.
          const TBaseDevice* d = p_.Dev(addr_);
          return d ? Q(Hex4(addr_) + " - " + d->Name) : QString();
        }
        default: break;
      }
    // Every other column and role falls back to the data stored in the item.
    return QTreeWidgetItem::data(column, role);
  }

 private:
  const TProject& p_;
  uint16_t addr_;
};
}  // namespace

BlockPanel::BlockPanel(Document& doc, ActionTable& actions, QWidget* parent)
    : QWidget(parent), doc_(doc), actions_(actions), tree_(new QTreeWidget(this)) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(tree_);
  tree_->setObjectName("Tree1");
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // Fill and Rebuild block the tree's signals, so this fires only for user moves and for
  // selections made outside them, such as in Sort.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnCurrentChanged(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (SelectedBlock()) emit blockActivated();
  });

  // Action i maps to TreeSort value i, so the enum's order must match this array and the one in
  // Fill.
  const char* sorts[] = {"actSortAddr", "actSortName", "actSortOrder"};
  for (int i = 0; i < 3; ++i)
    actions.Bind(sorts[i], [this, i] { Sort(static_cast<TreeSort>(i)); });
  // Matches the initial sort_ of ByAddress.
  actions["actSortAddr"]->setChecked(true);
  // Toggling the complement re-shows the current group with the other blocks.
  actions.BindToggle("actComplement", [this](bool on) { ShowGroup(group_, on); });
  // An empty list leaves only the root until a group is shown.
  Fill({});
}

// The emitted timing text is the whole rebuild in milliseconds; switching groups resets the order
// to by name, and Fill updates the checked sort action to match.
void BlockPanel::ShowGroup(int32_t groupId, bool complement) {
  group_ = groupId;
  complement_ = complement;
  QElapsedTimer timer;
  timer.start();
  // Rebuilding always sorts by name.
  sort_ = TreeSort::ByName;
  Fill(BlocksOfGroup(doc_.Project(), group_, complement_));
  emit timing(QString::number(timer.elapsed()));
  OnCurrentChanged();
}

// The selected block's address and type name are taken before Fill deletes every item; a group
// that no longer exists falls back to 0, every block.
void BlockPanel::Rebuild() {
  const TBaseDevice* d = SelectedBlock();
  int keep = d ? d->Addr : -1;
  std::string type = SelectedTypeNode();
  TreeSort mode = sort_;
  group_ = doc_.Project().Groups.Find(group_) ? group_ : 0;
  {
    QSignalBlocker block(tree_);
    sort_ = mode;
    Fill(BlocksOfGroup(doc_.Project(), group_, complement_));
    // If the block has gone, the type node of the same name is chosen instead.
    if (keep >= 0 && !SelectBlock(static_cast<uint16_t>(keep))) keep = -1;
    if (keep < 0 && !type.empty())
      for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, kLevelRole).toInt() == 1 && S((*it)->text(0)) == type) tree_->setCurrentItem(*it);
  }
  // The flag tells receivers of blockSelected that this is the same block reselected, not a
  // navigation step.
  again_ = true;
  OnCurrentChanged();
  again_ = false;
}

// Items are added with updates and signals off; it does not choose a current node, which the
// callers do.
void BlockPanel::Fill(const std::vector<uint16_t>& blocks) {
  const TProject& p = doc_.Project();
  QSignalBlocker block(tree_);
  tree_->setUpdatesEnabled(false);
  tree_->clear();
  QString rootText = QStringLiteral("Все лог.блоки проекта");
  // The root shows the group's path from the group itself up through its parents, each name
  // followed by "\", so group "B" under "A" gives "B\A\"; the walk stops at a missing parent or at
  // a group that is its own parent.
  if (group_) {
    rootText.clear();
    for (const TFilterRec* g = p.Groups.Find(group_); g; g = p.Groups.Find(g->ParentId)) {
      rootText += Q(g->Name) + "\\";
      if (g->ParentId == g->Id) break;
    }
  }
  auto* root = new QTreeWidgetItem(tree_, QStringList(rootText));
  root->setData(0, kLevelRole, 0);
  // Type nodes and their blocks in the tree's order, added in batches.
  QTreeWidgetItem* typeNode = nullptr;
  QList<QTreeWidgetItem*> children;
  auto flush = [&] {
    // Children go in as one batch per type node, which is cheaper than adding them one by one.
    if (typeNode) typeNode->addChildren(children);
    children.clear();
  };
  // Kept for ShownBlocks, Sort and TypeGroupOfSelected.
  shown_ = BlockTreeOrder(p, blocks, sort_);
  for (uint16_t a : shown_) {
    const TBaseDevice* d = p.Dev(a);
    // A new type node starts whenever the type differs from the previous block's, so a type gets
    // one node per consecutive run in shown_.
    if (!typeNode || typeNode->text(0) != Q(d->DevType)) {
      flush();
      typeNode = new QTreeWidgetItem(root, QStringList(Q(d->DevType)));
      typeNode->setData(0, kLevelRole, 1);
    }
    children.append(new BlockItem(p, a));
  }
  flush();
  root->setExpanded(true);
  tree_->setUpdatesEnabled(true);
  const char* names[] = {"actSortAddr", "actSortName", "actSortOrder"};
  // Exactly one sort action ends up checked, the one for sort_.
  for (int i = 0; i < 3; ++i) actions_[names[i]]->setChecked(static_cast<int>(sort_) == i);
}

// Re-sorts the blocks already shown rather than asking the group again; they are copied because
// Fill replaces shown_.
void BlockPanel::Sort(TreeSort mode) {
  const TBaseDevice* d = SelectedBlock();
  int keep = d ? d->Addr : -1;
  std::vector<uint16_t> blocks = ShownBlocks();
  sort_ = mode;
  again_ = true;
  Fill(blocks);
  // Reselecting outside Fill fires currentItemChanged, which reports with again_ set; otherwise
  // the report is made directly.
  if (keep < 0 || !SelectBlock(static_cast<uint16_t>(keep))) OnCurrentChanged();
  again_ = false;
}

const TBaseDevice* BlockPanel::SelectedBlock() const {
  QTreeWidgetItem* it = tree_->currentItem();
  // Only level-2 nodes are blocks; null also comes back when the address has left the project.
  if (!it || it->data(0, kLevelRole).toInt() != 2) return nullptr;
  return doc_.Project().Dev(it->data(0, kAddrRole).toUInt());
}

std::string BlockPanel::SelectedTypeNode() const {
  QTreeWidgetItem* it = tree_->currentItem();
  if (!it) return {};
  int level = it->data(0, kLevelRole).toInt();
  if (level == 1) return S(it->text(0));
  // For a block node, the type is its parent's text.
  if (level == 2 && it->parent()) return S(it->parent()->text(0));
  return {};
}

// Linear scan over every node; the first block node with the address becomes current and is
// scrolled into view.
bool BlockPanel::SelectBlock(uint16_t addr) {
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, kLevelRole).toInt() == 2 && (*it)->data(0, kAddrRole).toUInt() == addr) {
      tree_->setCurrentItem(*it);
      tree_->scrollToItem(*it);
      return true;
    }
  return false;
}

std::vector<uint16_t> BlockPanel::TypeGroupOfSelected() const {
  const TBaseDevice* d = SelectedBlock();
  // The shown blocks of the selected block's type; empty when no block is selected.
  return d ? TypeGroup(doc_.Project(), ShownBlocks(), d->DevType) : std::vector<uint16_t>{};
}

void BlockPanel::OnCurrentChanged() {
  QTreeWidgetItem* it = tree_->currentItem();
  // No current node counts as level 0 and reports the root.
  int level = it ? it->data(0, kLevelRole).toInt() : 0;
  if (const TBaseDevice* d = SelectedBlock())
    emit blockSelected(d->Addr, again_);
  else if (level == 1)
    emit typeSelected(it->text(0), it->childCount());
  else
    emit rootSelected();
}

}  // namespace mv
