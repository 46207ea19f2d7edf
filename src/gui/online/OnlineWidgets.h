#pragma once
// Small pieces the online parts share: a tool button's drop-down menu, and
// the labelled rows of their dialogs.
#include <QList>
#include <QString>

class QAction;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace mv {

// The toolbar button of `button` gets a drop-down with the items (the menus
// keep them as they are).
void AddDropDown(QWidget* window, QAction* button, const QList<QAction*>& items);
// A line edit with a caption in a form; `name` is its object name.
QLineEdit* AddField(QFormLayout* form, const QString& caption, const QString& name, const QString& text = {});
// A fixed value with a caption in a form.
QLabel* AddFixed(QFormLayout* form, const QString& caption, const QString& value);

}  // namespace mv
