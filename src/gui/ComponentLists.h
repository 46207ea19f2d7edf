#pragma once
// The inputs and outputs lists of the selected block, with their popup
// menus, their keys (one table) and the editing commands they reach: the
// reference, tag and initial value dialogs, inverter, empty and constant
// inputs, tags and save kinds, and copying to the blocks of the type; the
// block types' own items run through TypeItems.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/BaseDevice.h"

class QAction;
class QMenu;
class QSplitter;
class QTreeWidget;

namespace mv {

class ActionTable;
class ContextHelp;
class Document;
class LiveValues;
class MvSettings;
class SplitterSize;
class TBaseDevice;
class TGetRefForm;
class TSetTagForm;
class TSetValueForm;
class TypeItems;

class ComponentLists : public QWidget {
  Q_OBJECT
 public:
  ComponentLists(Document& doc, ActionTable& actions, MvSettings& settings, const ContextHelp& help,
                 QWidget* parent = nullptr);
  ~ComponentLists() override;

  // What the lists need from the rest of the window.
  std::function<int32_t()> selectedGroup;                  // for the reference dialog
  std::function<std::vector<uint16_t>()> typeGroup;        // the shown blocks of the block's type
  // The tag names of the running system for the REFA editor's "Получить
  // теги"; nothing while TCP debugging is off.
  std::function<std::optional<std::vector<std::string>>()> runningTagNames;
  // A double click on an output goes here first; true when it was taken (a
  // debug link writes a value then instead of opening the tag dialog).
  std::function<bool()> outputDoubleClick;

  // The debug columns ("Отлд") show the online values and follow their refresh.
  void SetLive(const LiveValues* live);
  // Writes the online values into the debug columns where they changed.
  void ShowLiveValues();
  // An item of another part in the outputs popup, kept after the block type's items.
  void AddOutputsItem(QAction* item);

  QTreeWidget* Inputs() const { return inputs_; }
  QTreeWidget* Outputs() const { return outputs_; }
  QSplitter* Splitter() const { return split_; }
  // The block the lists show (-1: none).
  void ShowBlock(int addr);
  int Block() const { return addr_; }
  // Fills the lists again from the project, keeping the selected rows.
  void Refresh();
  void SetDecimal(bool decimal);
  bool Decimal() const { return decimal_; }

  int SelectedComp(QTreeWidget* list) const;
  bool SelectComp(QTreeWidget* list, size_t comp);
  bool SelectOutputNumber(uint8_t num);

  // Commands
  void EditReference();
  void EditTag(QTreeWidget* list);
  void EditInitValue();
  // An item the block type adds to a list's popup menu.
  void RunTypeItem(QTreeWidget* list, const ListMenuItem& item);
  // A key of a list (the key table); true when the list takes it.
  bool ListKey(QTreeWidget* list, int key);
  void CopyToTypeGroup();
  void CopyTagSettings();

  TGetRefForm* RefForm() const { return refForm_.get(); }
  TSetTagForm* TagForm() const { return tagForm_.get(); }
  TSetValueForm* ValueForm() const { return valueForm_.get(); }

  void ReadSettings();
  void WriteSettings();

 signals:
  void help(const QString& text);
  // Whether the selected input refers to an existing output.
  void goRefAvailable(bool available);
  void outputSelected(int comp);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  const TBaseDevice* Shown() const;
  // Both lists and their popups for the block (a refresh keeps the rows selected).
  void Fill(const TBaseDevice& d, bool keepSelection);
  void OnRow(QTreeWidget* list);
  bool KeyKnown(QTreeWidget* list, int key) const;
  // The block type's item of the list with that key, if any.
  const ListMenuItem* TypeItemForKey(QTreeWidget* list, int key) const;
  void SetExtraItems(QTreeWidget* list, const std::vector<ListMenuItem>& extra);
  // Runs an edit of the shown block as one step.
  void EditBlock(const QString& step, const std::function<void(TBaseDevice&)>& edit);

  Document& doc_;
  ActionTable& actions_;
  MvSettings& settings_;
  const ContextHelp& help_;
  int addr_ = -1;
  bool decimal_ = false;
  QSplitter* split_;
  SplitterSize* listHeight_ = nullptr;
  QTreeWidget* inputs_;
  QTreeWidget* outputs_;
  QMenu* inputsMenu_;
  QMenu* outputsMenu_;
  std::unique_ptr<TGetRefForm> refForm_;
  std::unique_ptr<TSetTagForm> tagForm_;
  std::unique_ptr<TSetValueForm> valueForm_;
  std::unique_ptr<TypeItems> types_;
  std::vector<ListMenuItem> inputsExtra_;
  std::vector<ListMenuItem> outputsExtra_;
  const LiveValues* live_ = nullptr;
  QList<QAction*> outputsOwn_;  // items of other parts in the outputs popup
};

}  // namespace mv
