/*
 * Builds every command of the main window as a QAction from the kRows table, then places them into
 * menus, submenus and the toolbar in table order. The constructor must run before Bind and
 * BuildMenus. Each action starts disabled and becomes enabled only when Bind or BindToggle
 * attaches its handler, so a command nobody binds stays greyed. Actions are added to the window so
 * their keys work window-wide, except kListKey rows and actions moved by KeyOnlyIn, which only
 * show their key in the text. Actions and menus are looked up by object name and caption.
 */
#include "ActionTable.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QWidget>

namespace mv {

namespace {

// kListKey: the key belongs to the inputs and outputs lists, which handle it
// themselves (several of them are window keys elsewhere); the menu shows it.
enum Flags : unsigned { kCheck = 1, kTool = 2, kListKey = 4 };

// BuildMenus splits the menu path at '/' and uses only the first two parts, so there is at most
// one submenu level. A null name marks a submenu that is created but filled elsewhere.
struct Row {
  const char* menu;  // "Меню" or "Меню/Подменю"; empty: in no menu (popups, toolbar only)
  const char* name;  // "-" separator
  const char* text;
  const char* key;
  unsigned flags;
  QStyle::StandardPixmap icon;
};

// Used as the "no picture" marker; no row draws this value.
constexpr auto kNoIcon = QStyle::SP_CustomBase;

// Every command of the main window, menu by menu, in menu order.
const Row kRows[] = {
    {"Файл", "actNew", "Создать проект", "Ctrl+N", kTool, QStyle::SP_FileIcon},
    {"Файл", "actOpen", "Открыть проект...", "Ctrl+O", kTool, QStyle::SP_DialogOpenButton},
    {"Файл/Предыдущие проекты", nullptr, nullptr, nullptr, 0, kNoIcon},
    {"Файл", "actSave", "Сохранить проект", "Ctrl+S", kTool, QStyle::SP_DialogSaveButton},
    {"Файл", "actSaveAs", "Сохранить проект как...", "", 0, kNoIcon},
    {"Файл", "-", nullptr, nullptr, 0, kNoIcon},
    {"Файл", "actPrint", "Печать проекта", "Ctrl+P", 0, kNoIcon},
    {"Файл", "actExportSchema", "Экспорт схемы...", "", 0, kNoIcon},
    {"Файл", "-", nullptr, nullptr, 0, kNoIcon},
    {"Файл", "actCompareFile", "Сравнить с файлом…", "", 0, kNoIcon},
    {"Файл", "actCompareSaved", "Сравнить с сохранённым", "", 0, kNoIcon},
    {"Файл", "-", nullptr, nullptr, 0, kNoIcon},
    {"Файл", "actExit", "Выход", "", 0, kNoIcon},

    {"Правка", "actUndo", "Отменить", "Ctrl+Z", kTool, QStyle::SP_ArrowBack},
    {"Правка", "actRedo", "Повторить", "Ctrl+Shift+Z", kTool, QStyle::SP_ArrowForward},
    {"Правка", "-", nullptr, nullptr, 0, kNoIcon},
    {"Правка", "actInverter", "Установить / сбросить инвертер на входе", "Alt+W", kListKey, kNoIcon},
    {"Правка", "actEmptyInput", "Установить вход как пустой", "Alt+E", kListKey, kNoIcon},
    {"Правка", "-", nullptr, nullptr, 0, kNoIcon},
    {"Правка", "actToggleTag", "Установить / сбросить тег", "Alt+G", kListKey, kNoIcon},
    {"Правка", "actBit", "Установить / сбросить Bit", "Alt+B", kListKey, kNoIcon},
    {"Правка", "actByte", "Установить / сбросить Byte", "Alt+T", kListKey, kNoIcon},
    {"Правка", "actWord", "Установить / сбросить Word", "Alt+W", kListKey, kNoIcon},
    {"Правка", "-", nullptr, nullptr, 0, kNoIcon},
    {"Правка", "actCopyValue", "Установить значение Init всем потекущему в группе ", "Ctrl+E", kListKey, kNoIcon},
    {"Правка", "actCopyTagSettings", "Установить все выходы группы по тек", "Ctrl+N", kListKey, kNoIcon},

    {"Логические блоки", "actAddBlock", "Добавить блок", "Ins", 0, kNoIcon},
    {"Логические блоки", "actBlockProps", "Свойства блока", "Return", 0, kNoIcon},
    {"Логические блоки", "actDeleteBlock", "Удалить блок", "Del", 0, kNoIcon},
    {"Логические блоки", "actDeleteAll", "Удалить все лог.блоки", "", 0, kNoIcon},
    {"Логические блоки", "actCopyBlock", "Создать копию блока", "Ctrl+D", 0, kNoIcon},
    {"Логические блоки", "actFindBlock", "Поиск логического блока", "Ctrl+F", 0, kNoIcon},
    {"Логические блоки", "-", nullptr, nullptr, 0, kNoIcon},
    {"Логические блоки", "actFullTags", "Выполнить полную установку текущему лог.блоку", "", 0, kNoIcon},
    {"Логические блоки", "actRemoveTags", "Удалить все теги текущего лог.блока", "", 0, kNoIcon},
    {"Логические блоки", "actCorrectNames", "Коррекция имен тегов по шаблону в группе", "", 0, kNoIcon},
    {"Логические блоки", "actScript", "Скрипт", "Ctrl+Y", kCheck, kNoIcon},
    {"Логические блоки", "-", nullptr, nullptr, 0, kNoIcon},
    {"Логические блоки", "actComThread", "Установить рабочий поток", "Ctrl+T", 0, kNoIcon},
    {"Логические блоки", "actExtraThreads", "Все блоки дополнительных потоков", "Alt+T", 0, kNoIcon},
    {"Логические блоки", "-", nullptr, nullptr, 0, kNoIcon},
    {"Логические блоки", "actAddMarks", "Добавить признаки", "Shift+I", 0, kNoIcon},
    {"Логические блоки", "actRemoveMarks", "Удалить признаки", "Shift+O", 0, kNoIcon},
    {"Логические блоки", "actComplement", "Показать не входящие в группу лог.блоки", "Ctrl+M", kCheck, kNoIcon},
    {"Логические блоки/Сортировка лог.блоков", "actSortAddr", "по адресу", "Alt+1", kCheck, kNoIcon},
    {"Логические блоки/Сортировка лог.блоков", "actSortName", "по названию", "Alt+2", kCheck, kNoIcon},
    {"Логические блоки/Сортировка лог.блоков", "actSortOrder", "по порядку", "Alt+3", kCheck, kNoIcon},

    {"Группы", "actGroupAdd", "Добавить группу", "Ins", 0, kNoIcon},
    {"Группы", "actGroupProps", "Свойства группы", "Return", 0, kNoIcon},
    {"Группы", "actGroupDelete", "Удалить группу", "Del", 0, kNoIcon},
    {"Группы", "actGroupRename", "Переименовать", "Ctrl+R", 0, kNoIcon},
    {"Группы", "actGroupClone", "Клонировать группу", "Ctrl+K", 0, kNoIcon},
    {"Группы", "-", nullptr, nullptr, 0, kNoIcon},
    {"Группы", "actSchemaCreate", "Создать схему", "", 0, kNoIcon},
    {"Группы", "actSchemaDelete", "Удалить схему", "", 0, kNoIcon},
    {"Группы", "-", nullptr, nullptr, 0, kNoIcon},
    {"Группы", "actGroupExport", "Экспорт группы в файл", "", 0, kNoIcon},
    {"Группы", "actGroupImport", "Импорт группы из файла", "", 0, kNoIcon},
    {"Группы", "actGroupCopy", "Копировать группу", "Ctrl+C", 0, kNoIcon},
    {"Группы", "actGroupPaste", "Вставить группу", "Ctrl+V", 0, kNoIcon},

    {"Проект", "actParams", "Параметры", "F9", 0, kNoIcon},
    {"Проект", "actOrder", "Порядок обработки", "F5", kTool, QStyle::SP_FileDialogListView},
    {"Проект", "actCheck", "Проверка целостности", "F6", kTool, QStyle::SP_DialogApplyButton},
    {"Проект", "-", nullptr, nullptr, 0, kNoIcon},
    {"Проект", "actCheckOrder", "Проверка порядка", "", 0, kNoIcon},
    {"Проект", "actArchives", "Настройка архивов значений", "", 0, kNoIcon},
    {"Проект", "actMessages", "Настройка сообщений", "", 0, kNoIcon},
    {"Проект", "actTagTable", "Сводная таблица тегов", "F7", 0, kNoIcon},
    {"Проект", "actStatistics", "Статистика", "", 0, kNoIcon},
    {"Проект", "actRunScripts", "Выполнить скрипты логических блоков", "", kTool, QStyle::SP_MediaPlay},

    {"Вид", "actSchema", "Переключение между схемой и свойствами логического блока", "", kCheck | kTool,
     QStyle::SP_FileDialogContentsView},
    {"Вид", "actDescription", "Описание логического блока", "F1", kCheck | kTool, QStyle::SP_MessageBoxInformation},
    {"Вид", "actDecimal", "hex / dec формат значений", "Alt+H", kCheck, kNoIcon},
    {"Вид", "actOutputRefs", "Список ссылок выходов", "Alt+R", kCheck, kNoIcon},
    {"Вид", "actTrend", "Тренд", "", kCheck, kNoIcon},
    {"Вид", "actBack", "Назад", "", kTool, QStyle::SP_ArrowLeft},
    {"Вид", "actForward", "Вперед", "", kTool, QStyle::SP_ArrowRight},
    {"Вид", "actGoRef", "Переход по ссылке", "", kTool, QStyle::SP_CommandLink},

    {"Загрузка", "actLoaderI7188", "Загрузчик I-7188", "Alt+F5", kTool, QStyle::SP_ArrowUp},
    {"Загрузка", "actLoaderVx30", "Загрузчик VX-30", "", 0, kNoIcon},

    {"Отладка", "actComDebug", "Подключится к контроллеру через СОМ-порт", "", kCheck | kTool, QStyle::SP_DriveNetIcon},
    {"Отладка", "actComDebugParams", "Параметры подключения через СОМ-порт", "", 0, kNoIcon},
    {"Отладка", "actTcpDebug", "Подключиться к ПЛК по TCP (протокол mvsvr)", "", kCheck | kTool, QStyle::SP_DriveNetIcon},
    {"Отладка", "actTcpDebugParams", "Параметры TCP-соединения", "", 0, kNoIcon},
    {"Отладка", "actWriteTag", "Запись значения тэга", "Ctrl+W", 0, kNoIcon},
    {"Отладка", "actTakeValues", "Принять текущие значения в Инит", "", 0, kNoIcon},
    {"Отладка", "-", nullptr, nullptr, 0, kNoIcon},
    {"Отладка", "actEmulatorStart", "Запустить эмулятор", "", kTool, QStyle::SP_ComputerIcon},
    {"Отладка", "actEmulatorParams", "Параметры эмулятора", "", 0, kNoIcon},
    {"Отладка", "actEmulatorStop", "Остановить эмулятор", "", kTool, QStyle::SP_MediaStop},
    {"Отладка", "actEmulatorReload", "Выполнить RELOAD проекта в эмуляторе", "", kTool, QStyle::SP_BrowserReload},
    {"Отладка", "-", nullptr, nullptr, 0, kNoIcon},
    {"Отладка", "actOpcSaved", "Принять из контроллера сохраняемые значения через OPC-соединение", "", kTool,
     QStyle::SP_ArrowDown},

    {"Сервис", "actCsv", "Экспорт блоков в CSV", "", 0, kNoIcon},
    {"Сервис", "actMchaToMchb", "MCHA -> MCHB", "", 0, kNoIcon},
    {"Сервис", "actIrregular", "Irregular tags transformation", "", 0, kNoIcon},
    {"Сервис", "actLegacy", "Legacy blocks transformation", "", 0, kNoIcon},
    {"Сервис", "actIrrToReq", "Все irregular теги в запрашиваемые", "", 0, kNoIcon},
    {"Сервис", "actAutoSort", "Автосортировка блоков", "", 0, kNoIcon},

    {"Справка", "actAbout", "О программе...", "", 0, kNoIcon},
};

// The toolbar, in its order ("-" a separator).
const char* const kToolbar[] = {"actNew", "actOpen", "actSave", "-", "actUndo", "actRedo", "-", "actSchema",
                                "actDescription", "actBack", "actForward", "actGoRef", "-", "actOrder", "actCheck",
                                "actRunScripts", "-", "actComDebug", "actTcpDebug", "actEmulatorStart", "actEmulatorStop",
                                "actEmulatorReload", "actOpcSaved",
                                "actLoaderI7188"};

// Undo and redo have no standard picture that differs from the navigation
// arrows: a hooked arrow, drawn.
QIcon HookedArrow(bool redo) {
  // 24 by 24 and transparent: a curved stroke, then a filled triangle as the head at its left end.
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter g(&pm);
  g.setRenderHint(QPainter::Antialiasing);
  // Mirrors the drawing for redo: x maps to 24 - x.
  if (redo) g.setTransform(QTransform(-1, 0, 0, 1, 24, 0));
  g.setPen(QPen(QColor(40, 90, 160), 2.4, Qt::SolidLine, Qt::RoundCap));
  QPainterPath arc;
  arc.moveTo(6, 10);
  arc.cubicTo(12, 4, 22, 8, 19, 16);
  arc.cubicTo(18, 19, 15, 20, 13, 20);
  g.drawPath(arc);
  g.setBrush(QColor(40, 90, 160));
  g.setPen(Qt::NoPen);
  g.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(10, 8), QPointF(4, 13)}));
  return QIcon(pm);
}

}  // namespace

ActionTable::ActionTable(QWidget* window) : QObject(window), window_(window) {
  QStyle* style = QApplication::style();
  for (const Row& r : kRows) {
    // Separators and submenu rows make no action. A name seen twice keeps its first row's action,
    // but BuildMenus still places each row.
    if (!r.name || QString(r.name) == "-" || actions_.count(r.name)) continue;
    auto* a = new QAction(QString::fromUtf8(r.text), window);
    a->setObjectName(r.name);
    if (r.key && *r.key) {
      // PortableText parses the English form, such as "Ctrl+N", whatever the system language.
      QKeySequence key(QString::fromLatin1(r.key), QKeySequence::PortableText);
      // A list key is only written after a tab in the text, so the menu shows it. No shortcut is
      // set, and the key stays free for the lists.
      if (r.flags & kListKey)
        a->setText(a->text() + "\t" + key.toString(QKeySequence::NativeText));
      else
        a->setShortcut(key);
    }
    a->setCheckable(r.flags & kCheck);
    if (r.icon != kNoIcon) a->setIcon(style->standardIcon(r.icon));
    // Replaces the standard arrow from above with the theme's undo or redo icon, falling back to
    // the drawn hooked arrow.
    if (QString(r.name) == "actUndo" || QString(r.name) == "actRedo")
      a->setIcon(QIcon::fromTheme(QString(r.name) == "actUndo" ? "edit-undo" : "edit-redo",
                                  HookedArrow(QString(r.name) == "actRedo")));
    // The tooltip repeats the text, including the tab and key of a list key.
    a->setToolTip(a->text());
    // Stays disabled until Bind or BindToggle gives it a handler.
    a->setEnabled(false);
    actions_[r.name] = a;
    ordered_.push_back(a);
    // Keys of actions that appear only in popups or the toolbar still work while the window has
    // focus.
    window->addAction(a);  // window-wide keys
  }
}

// Unknown names give nullptr. BuildMenus hands that straight to addAction, so every name in
// kToolbar must be a row of kRows.
QAction* ActionTable::Get(const QString& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

// Each call adds one more connection, so binding a name twice runs both handlers. The connection
// ends with this table. The checked flag of triggered is dropped.
QAction* ActionTable::Bind(const QString& name, std::function<void()> run) {
  QAction* a = Get(name);
  if (!a) return nullptr;
  a->setEnabled(true);
  connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
  return a;
}

// The handler gets the checked state after the click, for the kCheck rows.
QAction* ActionTable::BindToggle(const QString& name, std::function<void(bool)> run) {
  QAction* a = Get(name);
  if (!a) return nullptr;
  a->setEnabled(true);
  connect(a, &QAction::triggered, this, [run = std::move(run)](bool on) { run(on); });
  return a;
}

// The action must still hold its shortcut, since that key becomes the widget's. kListKey rows have
// none.
void ActionTable::KeyOnlyIn(const QString& name, QWidget* widget) {
  QAction* a = Get(name);
  if (!a) return;
  // The menu shows the key; the key itself is a shortcut of the widget.
  const QKeySequence key = a->shortcut();
  a->setShortcut({});
  a->setText(a->text() + "\t" + key.toString(QKeySequence::NativeText));
  window_->removeAction(a);
  auto* s = new QShortcut(key, widget);
  // Fires only while the focus is in the widget or one of its children.
  s->setContext(Qt::WidgetWithChildrenShortcut);
  // A QShortcut ignores the action's enabled state, so it is checked here. The connection ends
  // with the action.
  connect(s, &QShortcut::activated, a, [a] {
    if (a->isEnabled()) a->trigger();
  });
}

void ActionTable::BuildMenus(QMenuBar* bar, QToolBar* toolbar) {
  for (const Row& r : kRows) {
    QString path = QString::fromUtf8(r.menu);
    QStringList parts = path.split('/');
    // menus_ keys each menu by its top caption, its full path and, for a submenu, its bare
    // caption. That is how Menu finds "Предыдущие проекты" to fill it.
    QMenu*& top = menus_[parts[0]];
    if (!top) top = bar->addMenu(parts[0]);
    QMenu* menu = top;
    if (parts.size() > 1) {
      QMenu*& sub = menus_[path];
      if (!sub) sub = top->addMenu(parts[1]);
      menu = sub;
      // With two submenus of the same caption, the later one owns the bare-caption key.
      menus_[parts[1]] = sub;
    }
    if (!r.name) continue;  // a submenu filled by its part
    if (QString(r.name) == "-")
      menu->addSeparator();
    else
      menu->addAction(Get(r.name));
  }
  // The toolbar follows its own list, not the kTool flags.
  for (const char* n : kToolbar) {
    if (QString(n) == "-")
      toolbar->addSeparator();
    else
      toolbar->addAction(Get(n));
  }
}

// Null before BuildMenus or for a caption no row uses.
QMenu* ActionTable::Menu(const QString& caption) const {
  auto it = menus_.find(caption);
  return it == menus_.end() ? nullptr : it->second;
}

}  // namespace mv
