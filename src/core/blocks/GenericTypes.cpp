/*
 * Gives SEQA, MDBR and TAGA their own menus, and gives MDBR and TAGA their own body formats and
 * list commands on top of the generic device. It also holds the helpers of the external tag
 * dialog. MDBR and TAGA each read and write their bodies in a single component order, so the two
 * directions match line for line. Renames and tag edits pass the text through CutName and
 * NameRefusal, and they report a change only when the stored name differs.
 */
#include "GenericTypes.h"

#include "../text/Str.h"
#include "EditRules.h"

namespace mv {

ListContent TDevSeqA::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Редактор", "Alt+V", ListCmd::StepEditor, ListAsk::StepEditor}});
  return lc;
}

void TDevMdbr::ReadBody(TokenReader& r) {
  // A component takes one reference line if it is an input, and one named value line if it is an
  // initiated variable; any other takes no line. WriteBody walks the same order.
  for (size_t i = 0; i < Comps.size(); ++i) {
    TDevComp& c = Comps[i];
    if (c.IsInp) ReadRef(r, c);
    if (c.IsVar && c.Initiated) ReadNamedVal(r, c);
  }
}

void TDevMdbr::WriteBody(std::string& out) const {
  for (size_t i = 0; i < Comps.size(); ++i) {
    const TDevComp& c = Comps[i];
    if (c.IsInp) WriteRefLine(out, *this, "", i);
    if (c.IsVar && c.Initiated) WriteNamedValLine(out, *this, i);
  }
}

ListContent TDevMdbr::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Название", "Alt+V", ListCmd::Rename, ListAsk::Text}});
  return lc;
}

namespace {
bool IsRegister(const TBaseDevice& d, int comp) {
  // A register is an output variable numbered below 32.
  return IsOutputComp(d, comp) && d.Comps[static_cast<size_t>(comp)].IsVar && d.Comps[static_cast<size_t>(comp)].Num < 32;
}
}  // namespace

ListQuery TDevMdbr::QueryListItem(ListCmd command, int comp) const {
  if (command != ListCmd::Rename || !IsRegister(*this, comp)) return {};
  return RenameQuery(Comps[static_cast<size_t>(comp)].Name);
}

EditResult TDevMdbr::ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) {
  if (command != ListCmd::Rename || !IsRegister(*this, comp)) return {};
  std::string name = CutName(Answer(args));
  if (auto why = NameRefusal(name)) return EditResult::Refused(*why);
  TDevComp& c = Comps[static_cast<size_t>(comp)];
  // An unchanged name gives an empty result, so nothing is reported as edited.
  if (c.Name == name) return {};
  c.Name = std::move(name);
  return EditResult::Changed(comp);
}

void TDevTaga::ReadBody(TokenReader& r) {
  // This assumes at least two components. The path component is read as a named value and its
  // value forced to "0", matching the "0 //" line that WriteBody writes for it.
  size_t path = Comps.size() - 2;
  for (size_t i = 0; i < Comps.size(); ++i) {
    if (i == path) {
      ReadNamedVal(r, Comps[i]);
      Comps[i].Value = "0";
      continue;
    }
    ReadGenericComp(r, i);
  }
}

void TDevTaga::WriteBody(std::string& out) const {
  size_t path = Comps.size() - 2;
  for (size_t i = 0; i < Comps.size(); ++i) {
    if (i == path) {
      out += "0 //";
      out += Comps[i].Name;
      out += kCrLf;
      continue;
    }
    WriteGenericComp(out, i);
  }
}

ListContent TDevTaga::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Внешний тег", "Alt+V", ListCmd::ExternalTag, ListAsk::ExternalTag}});
  return lc;
}

const ExternalTagTexts kExternalTagTexts = {"Внешний тег", "Путь (имя модуля)", "Имя тега"};

ExternalTagFields OpenExternalTag(std::string_view name) {
  auto colon = name.find(':');
  // E.g. "M1:T5" gives path "M1" and tag "T5", "M1:a:b" gives tag "a:b", and "T5" gives an empty
  // path.
  if (colon == std::string_view::npos) return {std::string(), std::string(name)};
  return {std::string(name.substr(0, colon)), std::string(name.substr(colon + 1))};
}

bool ExternalTagComplete(const ExternalTagFields& f) { return !IsBlank(f.path) && !IsBlank(f.tag); }

ListQuery TDevTaga::QueryListItem(ListCmd command, int comp) const {
  if (command != ListCmd::ExternalTag || !IsComp(*this, comp)) return {};
  ListQuery q;
  q.applies = true;
  q.caption = kExternalTagTexts.caption;
  // The dialog starts from the path component's name, whatever row was selected.
  q.text = Comps[PathComp()].Name;
  return q;
}

EditResult TDevTaga::ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) {
  if (command != ListCmd::ExternalTag || !IsComp(*this, comp)) return {};
  // A missing answer counts as blank, so the check below refuses it.
  ExternalTagFields f{args.size() > 0 ? args[0] : std::string(), args.size() > 1 ? args[1] : std::string()};
  if (!ExternalTagComplete(f)) return EditResult::Refused("Не заданы путь (имя модуля) или имя тега");
  std::string name = CutName(f.path + ":" + f.tag);
  if (auto why = NameRefusal(name)) return EditResult::Refused(*why);
  TDevComp& c = Comps[PathComp()];
  if (c.Name == name) return {};
  c.Name = std::move(name);
  return EditResult::Changed(static_cast<int>(PathComp()));
}

}  // namespace mv
