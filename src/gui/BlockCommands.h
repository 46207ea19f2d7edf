#pragma once
// The commands of the block tree and the "Логические блоки" menu: add,
// properties, delete, copy, search, marks, COM threads, tags of a block and
// the correction of tag names. Each change is one undo step.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace mv {

class ActionTable;
class BlockPanel;
class Document;
class TNewDeviceForm;
class TSearchForm;

class BlockCommands : public QObject {
  Q_OBJECT
 public:
  BlockCommands(Document& doc, ActionTable& actions, BlockPanel& blocks, QWidget* window);
  ~BlockCommands() override;

  std::function<int32_t()> selectedGroup;
  // The search dialog's "Добавить на схему": shown while the group has a schema.
  std::function<bool()> schemaShown;
  std::function<void(uint16_t addr)> addToSchema;

  void Add();
  void Properties();
  void DeleteSelected();
  void DeleteAll();
  void Copy();
  void Search();
  void Marks(bool adding);
  void ComThread();
  void ExtraThreads();
  void FullTags();
  void RemoveTags();
  void CorrectNames();

  TNewDeviceForm* NewDeviceForm() const { return newDevice_.get(); }

 signals:
  // The project has no name: the parameters dialog first.
  void paramsNeeded();
  // Show this block, choosing the group it is in.
  void showBlockRequested(uint16_t addr);
  void status(const QString& text);

 private:
  Document& doc_;
  BlockPanel& blocks_;
  QWidget* window_;
  std::unique_ptr<TNewDeviceForm> newDevice_;
  std::unique_ptr<TSearchForm> search_;
};

}  // namespace mv
