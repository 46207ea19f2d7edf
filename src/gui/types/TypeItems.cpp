/*
 * Carries out the block types' own list items and initial-value dialogs on the open document. Run
 * gets the item's arguments with a prompt or a name, text or tag dialog chosen by item.ask. It
 * then runs the list command inside Document::Change, titled with the item's caption and the block
 * name. The step editors and the REFA editor run modally instead and apply their own OK.
 * EditInitValue opens the dialog for the given kind on the component's current value and stores
 * the chosen value as one change.
 */
#include "TypeItems.h"

#include "Document.h"
#include "NameForms.h"
#include "ParamForms.h"
#include "PtblTextForm.h"
#include "Prompts.h"
#include "QtText.h"
#include "SeqEditForm.h"
#include "blocks/ListCommands.h"
#include "blocks/ParamDialogs.h"
#include "blocks/SeqEditor.h"

namespace mv {

namespace {

// Opens a name dialog on the text the item gives; the name it builds, or
// nothing when it was cancelled.
template <class Form>
std::optional<std::string> AskName(QWidget* parent, const std::string& text) {
  Form f(parent);
  f.Open(text);
  if (f.exec() != QDialog::Accepted) return std::nullopt;
  return f.Name();
}

}  // namespace

TypeItems::TypeItems(Document& doc, MvSettings& settings, QWidget* parent)
    : doc_(doc), settings_(settings), parent_(parent) {}

// A block missing at addr, a query that does not apply or any cancel returns -1 before anything
// changes, so the caller keeps its selection.
int TypeItems::Run(unsigned addr, const ListMenuItem& item, int row) {
  TProject& p = doc_.Project();
  const TBaseDevice* d = p.Dev(addr);
  if (!d) return -1;
  const QString step = Q(item.caption + " " + d->Name);
  std::vector<std::string> args;
  // Deferred so that only the kinds that ask something query the item; ListAsk::None goes straight
  // to the command with no arguments.
  auto query = [&] { return QueryListItem(p, addr, item.command, row); };
  switch (item.ask) {
    case ListAsk::None:
      break;
    case ListAsk::Text: {
      ListQuery q = query();
      if (!q.applies) return -1;
      auto answer = CurrentPrompts().input(parent_, Q(q.caption), Q(q.prompt), Q(q.text));
      if (!answer) return -1;
      args.push_back(S(*answer));
      break;
    }
    case ListAsk::DisplayText: {
      ListQuery q = query();
      if (!q.applies) return -1;
      TPtblTextForm f(parent_);
      f.Open(q.text);
      if (f.exec() != QDialog::Accepted) return -1;
      args.push_back(f.Text());
      break;
    }
    case ListAsk::ImptVariable:
    case ListAsk::MnetVariable: {
      ListQuery q = query();
      if (!q.applies) return -1;
      auto name = item.ask == ListAsk::ImptVariable ? AskName<TDevImptIniForm>(parent_, q.text)
                                                    : AskName<TDevMnetIniForm>(parent_, q.text);
      if (!name) return -1;
      args.push_back(*name);
      break;
    }
    case ListAsk::ExternalTag: {
      ListQuery q = query();
      if (!q.applies) return -1;
      TDevTagaEditForm f(parent_);
      f.Open(q.text);
      if (f.exec() != QDialog::Accepted) return -1;
      ExternalTagFields fields = f.Fields();
      // The external tag dialog gives two arguments, the path first and then the tag.
      args = {fields.path, fields.tag};
      break;
    }
    // The editors apply their OK themselves, each as one step.
    case ListAsk::StepEditor: {
      auto editor = SeqEditor::Open(p, addr);
      if (!editor) return -1;
      TSeqEditForm f(doc_, settings_, std::move(*editor), parent_);
      f.exec();
      return -1;
    }
    case ListAsk::RefaEditor: {
      auto table = RefaTable::Open(p, addr);
      if (!table) return -1;
      TDevRefaEditForm f(doc_, addr, std::move(*table), runningTags, parent_);
      f.exec();
      return -1;
    }
  }
  EditResult r;
  // r is only filled inside the change, so the refusal check must follow it; a refused command
  // returns -1 and nothing is reselected.
  doc_.Change(step, [&] { r = RunListCommand(p, addr, item.command, row, args); });
  if (r.refused) {
    CurrentPrompts().error(parent_, Q(r.message));
    return -1;
  }
  return r.comp;
}

bool TypeItems::EditInitValue(unsigned addr, size_t comp, InitValueDialogKind kind) {
  const TBaseDevice* d = doc_.Project().Dev(addr);
  // A missing block or a component index past the end gives false, the same as a kind without its
  // own dialog.
  if (!d || comp >= d->Comps.size()) return false;
  const int32_t value = DialogValue(d->Comps[comp]);
  const QString step = QStringLiteral("начальное значение ") + Q(d->Name + "." + d->Comps[comp].Name);
  // Works with any of the four forms: each opens on the component's current value as DialogValue
  // gives it, and a cancel yields nothing.
  auto ask = [&](auto& form) -> std::optional<int32_t> {
    form.Open(value);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Value();
  };
  std::optional<int32_t> chosen;
  switch (kind) {
    case InitValueDialogKind::Oper: {
      TDevOperIniValForm f(parent_);
      chosen = ask(f);
      break;
    }
    case InitValueDialogKind::PlrksMaska: {
      TDevPlrksIniValForm f(parent_);
      chosen = ask(f);
      break;
    }
    case InitValueDialogKind::RksvBlok: {
      TDevRksvIniValForm f(parent_);
      chosen = ask(f);
      break;
    }
    case InitValueDialogKind::RksvFlags: {
      TDevRksvFlagsForm f(parent_);
      chosen = ask(f);
      break;
    }
    case InitValueDialogKind::None:
    case InitValueDialogKind::Base:
      return false;
  }
  // A cancelled dialog changes nothing but still returns true, since the kind had its own dialog.
  if (chosen) doc_.Change(step, [&] { StoreInitValue(doc_.Project(), addr, comp, *chosen); });
  return true;
}

}  // namespace mv
