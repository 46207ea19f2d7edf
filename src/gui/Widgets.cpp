/*
 * Builders for widgets the dialogs share: a flat row list, an Ок/Отмена button box, and the fields
 * for group copying with fast and extended modes.
 */
#include "Widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mv {

// Rows are selected whole and no branch space is drawn, so the tree acts as a plain multi-column
// list.
QTreeWidget* MakeList(QWidget* parent, const QStringList& headers) {
  auto* l = new QTreeWidget(parent);
  l->setColumnCount(static_cast<int>(headers.size()));
  l->setHeaderLabels(headers);
  l->setRootIsDecorated(false);
  l->setUniformRowHeights(true);
  l->setAllColumnsShowFocus(true);
  l->setSelectionBehavior(QAbstractItemView::SelectRows);
  return l;
}

void FitColumns(QTreeWidget* list) {
  // Each column fits its current contents, so call this after filling the list.
  for (int c = 0; c < list->columnCount(); ++c) list->resizeColumnToContents(c);
}

// An empty ok text gives Ок. Only rejected is wired to the dialog; the caller connects accepted
// itself.
QDialogButtonBox* OkCancelButtons(QDialog* d, const QString& ok) {
  auto* b = new QDialogButtonBox(d);
  auto* okButton = b->addButton(ok.isEmpty() ? QStringLiteral("Ок") : ok, QDialogButtonBox::AcceptRole);
  okButton->setDefault(true);
  b->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return b;
}

// Creates the widgets under d but adds no box to d's layout, so the caller places fastBox and
// modeBox. The button group keeps the two mode radios exclusive although they sit in different
// boxes.
GroupCopyFields::GroupCopyFields(QDialog* d, const QString& fastText, const QString& extendedText,
                                 const QString& groupsText, const QString& blocksText) {
  fast = new QRadioButton(fastText, d);
  extended = new QRadioButton(extendedText, d);
  auto* modes = new QButtonGroup(d);
  modes->addButton(fast);
  modes->addButton(extended);
  old = new QLineEdit(d);
  replacement = new QLineEdit(d);
  fastBox = new QGroupBox(d);
  auto* ff = new QFormLayout(fastBox);
  ff->addRow(fast);
  ff->addRow(QStringLiteral("Старый номер"), old);
  ff->addRow(QStringLiteral("Новый номер"), replacement);

  modeBox = new QGroupBox(d);
  auto* mb = new QVBoxLayout(modeBox);
  mb->addWidget(extended);
  extBox = new QGroupBox(modeBox);
  extBox->setFlat(true);
  auto* eg = new QGridLayout(extBox);
  eg->setContentsMargins(0, 0, 0, 0);
  filter = new QLineEdit(extBox);
  eg->addWidget(new QLabel(QStringLiteral("Фильтр"), extBox), 0, 0);
  eg->addWidget(filter, 0, 1, 1, 2);
  eg->addWidget(new QLabel(QStringLiteral("Искать"), extBox), 1, 1);
  eg->addWidget(new QLabel(QStringLiteral("Заменить"), extBox), 1, 2);
  // Row 0 holds the filter and row 1 the headings. Rows 2 to 4 hold the three find/replace pairs,
  // and rows 5 and 6 the check boxes.
  for (int k = 0; k < 3; ++k) {
    find[k] = new QLineEdit(extBox);
    replace[k] = new QLineEdit(extBox);
    eg->addWidget(find[k], 2 + k, 1);
    eg->addWidget(replace[k], 2 + k, 2);
  }
  groups = new QCheckBox(groupsText, extBox);
  blocks = new QCheckBox(blocksText, extBox);
  eg->addWidget(groups, 5, 0, 1, 3);
  eg->addWidget(blocks, 6, 0, 1, 3);
  mb->addWidget(extBox);
}

}  // namespace mv
