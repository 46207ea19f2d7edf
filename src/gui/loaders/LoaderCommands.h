#pragma once
// The "Загрузка" menu: the loader windows opened on the open project.
class QWidget;

namespace mv {

class ActionTable;
class Document;

void BindLoaderCommands(Document& doc, ActionTable& actions, QWidget* window);

}  // namespace mv
