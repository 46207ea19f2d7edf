#pragma once
// Small building blocks shared by the dialogs.
#include <QString>
#include <QStringList>

class QDialog;
class QDialogButtonBox;
class QTreeWidget;
class QWidget;

namespace mv {

// A report-style list: columns, whole-row selection, no tree decoration.
QTreeWidget* MakeList(QWidget* parent, const QStringList& headers);
// "Ок" (the default button, or another caption) and "Отмена"; Cancel rejects the dialog.
QDialogButtonBox* OkCancelButtons(QDialog* d, const QString& ok = QString());

}  // namespace mv
