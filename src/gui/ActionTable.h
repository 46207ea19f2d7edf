#pragma once
// The commands of the main window as one table: every command's name,
// caption, key, menu and toolbar place is a row; the parts of the window bind
// their handlers to the rows they serve. A row no part serves stays in its
// menu, disabled.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace mv {

class ActionTable : public QObject {
  Q_OBJECT
 public:
  explicit ActionTable(QWidget* window);

  // The action of a row (every row has one from the start, disabled).
  QAction* Get(const QString& name) const;
  QAction* operator[](const QString& name) const { return Get(name); }
  // Binds a handler: the action becomes enabled and runs it.
  QAction* Bind(const QString& name, std::function<void()> run);
  QAction* BindToggle(const QString& name, std::function<void(bool)> run);
  // A command whose key belongs to one widget (the trees share Ins, Del and
  // Enter): the key works while that widget or a child has the focus, the
  // menu still shows it.
  void KeyOnlyIn(const QString& name, QWidget* widget);

  // Menus of the menu bar and the toolbar, in the table's order.
  void BuildMenus(QMenuBar* bar, QToolBar* toolbar);
  // A menu built from the table ("Предыдущие проекты"), null before BuildMenus.
  QMenu* Menu(const QString& caption) const;
  const std::vector<QAction*>& All() const { return ordered_; }

 private:
  QWidget* window_;
  std::map<QString, QAction*> actions_;
  std::vector<QAction*> ordered_;
  std::map<QString, QMenu*> menus_;
};

}  // namespace mv
