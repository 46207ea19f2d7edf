#pragma once
// Small building blocks shared by the dialogs.
#include <QString>
#include <QStringList>

class QCheckBox;
class QDialog;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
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

// The fields of the group clone and group import dialogs: the fast mode (old
// and new number) and the extended mode (filter, three find / replace pairs,
// whether groups and blocks are taken). Captions name the verb; fastBox and
// modeBox go into the dialog's layout, extBox holds the extended fields.
struct GroupCopyFields {
  GroupCopyFields(QDialog* d, const QString& fastText, const QString& extendedText, const QString& groupsText,
                  const QString& blocksText);
  QRadioButton* fast;
  QRadioButton* extended;
  QLineEdit* old;
  QLineEdit* replacement;
  QLineEdit* filter;
  QLineEdit* find[3];
  QLineEdit* replace[3];
  QCheckBox* groups;
  QCheckBox* blocks;
  QGroupBox* fastBox;
  QGroupBox* modeBox;
  QGroupBox* extBox;
};

}  // namespace mv
