/*
 * Moves a component's tag fields into an editable dialog state and back. Open copies the stored
 * fields and then runs ApplyRules against the component's own Access code, so options that code
 * forbids start cleared. ClickAccess runs the rules again after a click and makes a fresh name.
 * Apply writes the state to one component. ApplyToGroup writes it to the output with the same
 * number in each listed block, then names any tagged variable that has no name. Both writers first
 * check the name with OpcNameTaken and change nothing when it is refused.
 */
#include "TagSettings.h"

#include "Project.h"

namespace mv {

const char* TagNameTakenMessage() { return "Заданное имя тега уже существует либо недопустимо!"; }

TagDialogState TagDialogState::Open(const TDevComp& c) {
  TagDialogState s;
  // TagAccess codes follow Apply: 0 is read and write, 1 write only, 2 read only. TagAccess 1, for
  // example, gives read false and write true.
  s.read = c.IsTag && (c.TagAccess == 0 || c.TagAccess == 2);
  s.write = c.IsTag && c.TagAccess < 2;
  s.save = c.IsTag ? c.TagSaveable : 0;
  s.update = c.IsTag ? c.TagExtType : 0;
  s.name = c.OpcTagName();
  s.arcId = c.TagArcId;
  s.mesId = c.TagMesId;
  s.useText = c.TagMesUseText;
  s.mesText = c.TagMesText();
  s.place = c.TagMesPlace();
  // The rules use c.Access, not TagAccess, so stored choices that the component's access forbids
  // are cleared here.
  s.ApplyRules(c.Access);
  return s;
}

// The order matters: write depends on read after read may have been cleared. With access 1, read
// becomes false, so writeEnabled is 1<2 && false, which is false. Save becomes 0, update is forced
// to 1 and the lower fields are disabled.
void TagDialogState::ApplyRules(uint8_t access) {
  readEnabled = access == 0 || access == 2;
  if (!readEnabled) read = false;
  writeEnabled = access < 2 && read;
  if (!writeEnabled) write = false;
  saveEnabled = read && write;
  saveVisible = write;
  if (!saveEnabled) save = 0;
  updateEnabled = read;
  if (!updateEnabled) update = 1;
  lowerEnabled = read;
}

void TagDialogState::ClickAccess(const TBaseDevice& d, size_t comp) {
  ApplyRules(d.Comps.at(comp).Access);
  // Regenerated even when the name was edited, so a click on read or write replaces a typed name.
  name = d.MakeOpcTagName(comp, true);
}

bool TagDialogState::Apply(TProject& p, TBaseDevice& d, size_t comp) const {
  TDevComp& c = d.Comps.at(comp);
  // Checked before any field changes, so a refusal leaves the component untouched. The component
  // itself is passed along with the name.
  if (OpcNameTaken(p, name, &c)) return false;
  // With neither box set the component stops being a tag, and TagAccess keeps its old code because
  // no branch below matches.
  c.IsTag = read || write;
  if (read && write)
    c.TagAccess = 0;
  else if (write)
    c.TagAccess = 1;
  else if (read)
    c.TagAccess = 2;
  c.TagSaveable = static_cast<uint8_t>(save);
  c.TagExtType = static_cast<uint8_t>(update);
  c.SetOpcTagName(name);
  c.TagArcId = arcId;
  c.TagMesId = mesId;
  c.TagMesUseText = useText;
  // The cuts count bytes: 255 for the message text and 64 for the place.
  c.SetTagMesText(mesText.substr(0, 255));
  c.SetTagMesPlace(place.substr(0, 64));
  p.Modified = true;
  return true;
}

bool TagDialogState::ApplyToGroup(TProject& p, const TBaseDevice& d, size_t comp,
                                  const std::vector<uint16_t>& group) const {
  const TDevComp& self = d.Comps.at(comp);
  if (OpcNameTaken(p, name, &self)) return false;
  uint8_t num = self.Num;
  uint8_t access = read && write ? 0 : write ? 1 : 2;
  for (uint16_t a : group) {
    const TBaseDevice* r = p.Dev(a);
    // A missing block or a block with no output of this number is skipped without error.
    int o = r ? r->FindOutput(num) : -1;
    if (o < 0) continue;
    // p.Dev was used only to look the block up; the change goes through p.Edit.
    TDevComp& c = p.Edit(a)->Comps[static_cast<size_t>(o)];
    c.IsTag = read || write;
    if (read || write) c.TagAccess = access;
    c.TagSaveable = static_cast<uint8_t>(save);
    c.TagExtType = static_cast<uint8_t>(update);
    c.TagArcId = arcId;
    c.TagMesId = mesId;
    // The name and the message text are not copied to the group; names are filled in by the pass
    // below instead.
    c.TagMesUseText = useText;
    c.SetTagMesPlace(place.substr(0, 64));
  }
  // The first lambda picks tagged variables with an empty name. The second gives each one a
  // generated name, finding the component's index by its distance from the start of b.Comps.
  p.ChangeComps([](const TBaseDevice&, const TDevComp& c) { return c.IsVar && c.IsTag && c.OpcTagName().empty(); },
                [](TBaseDevice& b, TDevComp& c) { c.SetOpcTagName(b.MakeOpcTagName(static_cast<size_t>(&c - b.Comps.data()), true)); });
  p.Modified = true;
  return true;
}

}  // namespace mv
