/*
 * Implements the shared edit rules: remapping output references across the whole project, emptying
 * an input, the name and limit messages, the rename query and the component index checks.
 */
#include "EditRules.h"

#include "../model/Project.h"

namespace mv {

size_t OutputRemap::Apply(TProject& p, uint16_t addr) const {
  // The filter and the change read the same table, built before the call, so an input's new number
  // depends only on its old one. Inputs of other blocks, and numbers left at kKeep, are not
  // touched.
  return p.ChangeComps(
      [&](const TBaseDevice&, const TDevComp& c) { return c.IsInp && c.RefAddr == addr && to_[c.RefNum] != kKeep; },
      [&](TBaseDevice&, TDevComp& c) {
        int to = to_[c.RefNum];
        if (to == kClear)
          ClearRef(c);
        else
          c.RefNum = static_cast<uint8_t>(to);
      });
}

void ClearRef(TDevComp& c) {
  // Address kRefEmpty with number 0 marks an input that has no reference.
  c.RefAddr = kRefEmpty;
  c.RefNum = 0;
}

std::optional<std::string> NameRefusal(std::string_view name) {
  if (name.find_first_of("\r\n") != std::string_view::npos) return std::string("Название не может содержать перевод строки");
  return std::nullopt;
}

std::string LimitMessage(const TBaseDevice& d, std::string_view limit) {
  return "Блок " + d.DevType + " " + d.Name + ": " + std::string(limit);
}

ListQuery RenameQuery(std::string current) {
  ListQuery q;
  q.applies = true;
  q.caption = "Переименование переменной";
  q.prompt = "Введите название переменной:";
  q.text = std::move(current);
  return q;
}

std::string Answer(const std::vector<std::string>& args) { return args.empty() ? std::string() : args[0]; }

// Negative indices and indices past the end are rejected, so the side checks can index Comps
// directly.
bool IsComp(const TBaseDevice& d, int comp) { return comp >= 0 && static_cast<size_t>(comp) < d.Comps.size(); }
bool IsInputComp(const TBaseDevice& d, int comp) { return IsComp(d, comp) && d.Comps[static_cast<size_t>(comp)].IsInp; }
bool IsOutputComp(const TBaseDevice& d, int comp) { return IsComp(d, comp) && !d.Comps[static_cast<size_t>(comp)].IsInp; }

}  // namespace mv
