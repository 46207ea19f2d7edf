/*
 * Small builders for the online windows: a drop-down menu on the toolbar buttons of an action, and
 * captioned rows in a form layout.
 */
#include "OnlineWidgets.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace mv {

// Every toolbar of the window that shows the action gets its own menu, parented to the button.
// With MenuButtonPopup, a click on the button still triggers the action, and the arrow opens the
// menu.
void AddDropDown(QWidget* window, QAction* button, const QList<QAction*>& items) {
  for (QToolBar* bar : window->findChildren<QToolBar*>()) {
    auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(button));
    if (!b) continue;
    auto* menu = new QMenu(b);
    menu->addActions(items);
    b->setMenu(menu);
    b->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

QLineEdit* AddField(QFormLayout* form, const QString& caption, const QString& name, const QString& text) {
  auto* e = new QLineEdit(text);
  e->setObjectName(name);
  form->addRow(caption, e);
  return e;
}

QLabel* AddFixed(QFormLayout* form, const QString& caption, const QString& value) {
  auto* l = new QLabel(value);
  form->addRow(caption, l);
  return l;
}

}  // namespace mv
