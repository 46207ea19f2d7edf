#include "Widgets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>

namespace mv {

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
  for (int c = 0; c < list->columnCount(); ++c) list->resizeColumnToContents(c);
}

QDialogButtonBox* OkCancelButtons(QDialog* d, const QString& ok) {
  auto* b = new QDialogButtonBox(d);
  auto* okButton = b->addButton(ok.isEmpty() ? QStringLiteral("Ок") : ok, QDialogButtonBox::AcceptRole);
  okButton->setDefault(true);
  b->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return b;
}

}  // namespace mv
