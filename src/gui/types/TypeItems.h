#pragma once
// The block types' own items of the inputs and outputs lists and their own
// initial value dialogs. An item first asks what it needs (a text, the
// variable or external tag dialog) or opens its editor (the step editors,
// the REFA editor); then the block's rule runs as one undo step and a
// refusal is shown.
#include <string>

#include "RefaEditForm.h"
#include "model/BaseDevice.h"

class QWidget;

namespace mv {

class Document;
class MvSettings;

class TypeItems {
 public:
  TypeItems(Document& doc, MvSettings& settings, QWidget* parent);

  // For "Получить теги" of the REFA editor.
  RunningTagNames runningTags;

  // Runs the item on the block at addr for the selected row of the item's
  // list (-1: none). Returns the component to select afterwards (-1: keep).
  int Run(unsigned addr, const ListMenuItem& item, int row);
  // "Инит.значение" with the type's own dialog (OPER, PLRKS, RKSV); false
  // for a kind that is not one of them.
  bool EditInitValue(unsigned addr, size_t comp, InitValueDialogKind kind);

 private:
  Document& doc_;
  MvSettings& settings_;
  QWidget* parent_;
};

}  // namespace mv
