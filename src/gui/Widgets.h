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
// Widens the columns of a report list to what they show (never narrower than
// their captions), so no text is cut.
void FitColumns(QTreeWidget* list);
// "Ок" (the default button, or another caption) and "Отмена"; Cancel rejects the dialog.
QDialogButtonBox* OkCancelButtons(QDialog* d, const QString& ok = QString());

}  // namespace mv
