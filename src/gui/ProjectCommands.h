#pragma once
// The commands of the "Проект" menu: parameters, processing order and its
// check, integrity check, archives, messages, the tag table, statistics and
// the scripts of all blocks. Each change is one undo step.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace mv {

class ActionTable;
class BlockPanel;
class Document;
class MvSettings;
class TMesLogPropForm;
class TOrderForm;
class TProjectParamsForm;

class ProjectCommands : public QObject {
  Q_OBJECT
 public:
  ProjectCommands(Document& doc, ActionTable& actions, MvSettings& settings, BlockPanel& blocks, QWidget* window);
  ~ProjectCommands() override;

  // Decimal display (the tag table switches it too).
  std::function<bool()> decimal;
  std::function<void(bool)> setDecimal;

  void EditParams();
  void EditOrder();
  bool IntegrityCheck(bool quiet);
  void LaterRefs();
  void Archives();
  void Messages();
  void TagTable();
  void Statistics();
  void RunScripts();

  TProjectParamsForm* ParamsForm() const { return params_.get(); }
  TOrderForm* OrderForm() const { return order_.get(); }

 signals:
  // Select a block and one of its components (-1 none; inputs or outputs).
  void showComponent(uint16_t addr, int comp, bool output);
  // The initial value dialog of a component (from the tag table).
  void editInitValue(uint16_t addr, int comp);

 private:
  Document& doc_;
  BlockPanel& blocks_;
  QWidget* window_;
  std::unique_ptr<TProjectParamsForm> params_;
  std::unique_ptr<TOrderForm> order_;
  std::unique_ptr<TMesLogPropForm> mesProp_;
};

}  // namespace mv
