/*
 * Dialog for creating a logic block from the type catalogue, with a block name and a tag name
 * template. The catalogue tree is filled and sorted once in the constructor; Prepare, run before
 * each showing, marks the types the project's platform does not allow as disabled and preselects a
 * type. Create checks the chosen node and the name, creates the block in the project's selected
 * group, then accepts or rejects the dialog. CreateBlockOfType drives the same Create path without
 * the user.
 */
#include "NewDeviceForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "QtText.h"
#include "Widgets.h"
#include "project/Factory.h"
#include "model/Project.h"
#include "text/Str.h"

namespace mv {

namespace {
// Item data role holding the disabled flag set by Prepare and read by IsDisabled.
constexpr int kDisabledRole = Qt::UserRole + 1;
const QColor kSilver(192, 192, 192);
}  // namespace

TNewDeviceForm::TNewDeviceForm(TProject& project, ProgramFolder home, QWidget* parent)
    : QDialog(parent), project_(project), home_(std::move(home)) {
  setWindowTitle(QStringLiteral("Создание нового логического блока"));
  setObjectName("TNewDeviceForm");
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("Tree");
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (const auto& cat : Catalogue()) {
    auto* c = new QTreeWidgetItem(tree_, QStringList(Q(cat.caption)));
    for (const auto& node : cat.nodes) new QTreeWidgetItem(c, QStringList(Q(node)));
  }
  tree_->sortItems(0, Qt::AscendingOrder);
  tree_->expandAll();  // the tree expands itself

  nameEdit_ = new QLineEdit(this);
  nameEdit_->setObjectName("NameEdit");
  nameEdit_->setMaxLength(1024);
  tagEdit_ = new QLineEdit(this);
  tagEdit_->setObjectName("TagTmplEdit");
  tagEdit_->setMaxLength(128);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Название блока"), nameEdit_);
  form->addRow(QStringLiteral("Шаблон имен тегов"), tagEdit_);

  auto* buttons = OkCancelButtons(this, QStringLiteral("Создать"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TNewDeviceForm::Create);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { Create(); });

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(tree_, 1);
  lay->addLayout(form);
  lay->addWidget(buttons);
  resize(520, 560);
}

bool TNewDeviceForm::IsDisabled(QTreeWidgetItem* item) const {
  // A null item counts as not disabled.
  return item && item->data(0, kDisabledRole).toBool();
}

void TNewDeviceForm::Prepare(const std::string& preselectType) {
  // Cleared on each showing, so Created reports only this showing's result.
  created_ = false;
  auto allowed = AllowedTypes(home_, project_.Settings.PlatformId);
  QTreeWidgetItem* pre = nullptr;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* cat = tree_->topLevelItem(i);
    for (int k = 0; k < cat->childCount(); ++k) {
      QTreeWidgetItem* node = cat->child(k);
      std::string type = NodeType(S(node->text(0)));
      bool disabled = !TypeAllowed(allowed, type);
      node->setData(0, kDisabledRole, disabled);
      node->setForeground(0, disabled ? QBrush(kSilver) : QBrush());
      // The first node of the preselected type wins; an empty type preselects nothing.
      if (!pre && !preselectType.empty() && type == preselectType) pre = node;
    }
  }
  if (pre) {
    tree_->setCurrentItem(pre);
    tree_->scrollToItem(pre);
  }
  nameEdit_->setFocus();
  nameEdit_->selectAll();
}

void TNewDeviceForm::Create() {
  QTreeWidgetItem* node = tree_->currentItem();
  // Only a usable type node and a name create a block; the dialog stays open otherwise.
  if (!node || !node->parent() || node->childCount() > 0 || IsDisabled(node)) return;
  if (IsBlank(S(nameEdit_->text()))) return;
  // An empty template takes the name's first word: "Pump 1" gives "Pump".
  if (IsBlank(S(tagEdit_->text()))) tagEdit_->setText(nameEdit_->text().section(' ', 0, 0));
  std::string type = NodeType(S(node->text(0)));
  AddBlockResult r = CreateBlockAsDialog(project_, type, S(nameEdit_->text()), S(tagEdit_->text()), groupId_);
  created_ = r.created;
  if (r.created) {
    newAddr_ = r.addr;
    // The fields show the name and template the block was actually created with.
    tagEdit_->setText(Q(r.tagTemplate));
    nameEdit_->setText(Q(r.name));
    accept();
  } else {
    // A failed creation closes the dialog as rejected, with Created false.
    reject();
  }
}

bool TNewDeviceForm::CreateBlockOfType(const std::string& type, const std::string& name) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* cat = tree_->topLevelItem(i);
    for (int k = 0; k < cat->childCount(); ++k) {
      std::string text = Trim(S(cat->child(k)->text(0)));
      // The type must be followed by a space, so "AI" does not match a node beginning "AIX".
      if (StartsWith(text, type + " ")) {
        tree_->setCurrentItem(cat->child(k));
        nameEdit_->setText(Q(name));
        tagEdit_->clear();
        Create();
        return created_;
      }
    }
  }
  // No node of that type leaves the fields untouched and creates nothing.
  return false;
}

}  // namespace mv
