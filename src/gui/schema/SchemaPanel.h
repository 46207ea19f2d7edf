#pragma once
// The schema page of the main window: the toolbar of the schema (its
// commands and the quick-create buttons), the canvas and the name bar. It
// shows the schema of the group selected in the group tree while schema
// mode is on, keeps it in step with the project after every change, undo
// and redo, creates and deletes schemas, prints and exports, and keeps the
// global pin filters (read at the start, written at the end).
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "schema/PinFilter.h"
#include "schema/SchemaBuild.h"

class QAction;
class QLabel;
class QToolBar;

namespace mv {

class ActionTable;
class Document;
class MainWindow;
class SchemaCanvas;

class SchemaPanel : public QWidget {
  Q_OBJECT
 public:
  SchemaPanel(Document& doc, ActionTable& actions, QWidget* parent = nullptr);
  ~SchemaPanel() override;
  // Joins the other parts of the window: the schema page, the commands,
  // the trees, the lists and the live values.
  void Attach(MainWindow& w);

  SchemaCanvas* Canvas() const { return canvas_; }
  QToolBar* ToolBar() const { return bar_; }
  QLabel* NameBar() const { return name_; }
  TslGlobalPinFilter& GlobalFilter() { return filters_; }
  SchemaEnv Env() const;

  // The group whose schema is shown (the group tree's selection).
  void ShowGroup(int32_t groupId);
  int32_t Group() const { return group_; }
  bool HasSchema() const;
  void SetSchemaMode(bool on);
  bool SchemaShown() const;
  // The blocks on the schema shown (none when no schema is shown).
  std::vector<uint16_t> ShownBricks() const;

  // Commands
  void CreateSchema();
  void DeleteSchema();
  void Properties();
  void DisplayProps(int brick);
  void CommentProps(int comment);
  void AutoOrder();
  void AddComment();
  void ToggleMarks();
  void DeleteSelectedBlocks();
  void QuickCreate(const QString& type);
  void AddToSchema(uint16_t addr);
  void Print();
  void Export();
  bool ExportTo(const QString& path);
  // Build of the schema shown, then a repaint.
  void Rebuild();

  // Blocks are created through the add-block dialog of the block commands.
  std::function<bool(const std::string& type, const std::string& name, int32_t group, uint16_t* addr)> createBlock;

 signals:
  void blockCreated(uint16_t addr);

 private:
  void OnDocumentChanged();
  void UpdateState();

  Document& doc_;
  ActionTable& actions_;
  MainWindow* window_ = nullptr;
  int32_t group_ = 0;
  bool mode_ = false;
  bool filtersChanged_ = false;
  TslGlobalPinFilter filters_;
  SchemaCanvas* canvas_;
  QToolBar* bar_;
  QLabel* name_;
  QAction* marks_ = nullptr;
  QAction* order_ = nullptr;
  QLabel* zoom_ = nullptr;
};

}  // namespace mv
