/*
 * Blocks are made from their type declarations and placed in the project. MakeBlockObject builds
 * an object through its declaration's make function, and NewBlock and ReadBlock attach it to the
 * project and set it up as new or from text. CreateBlockAsDialog adds slot allocation, a unique
 * tag name and a group mark. The catalogue and the list of type names are built on first use and
 * kept from then on. RemoveBlock empties every input that refers to a block before taking it out.
 */
#include "Factory.h"

#include <algorithm>
#include <stdexcept>

#include "../blocks/Decl.h"
#include "../platform/Fs.h"
#include "../text/Str.h"
#include "../text/Translit.h"
#include "../model/Groups.h"
#include "../model/Project.h"

namespace mv {
namespace {

// The catalogue tree from the registry rows: categories in their order,
// the types of each at their positions.
std::vector<CatalogueCategory> MakeCatalogue() {
  std::vector<CatalogueCategory> out;
  // Categories run from 1 to kLastCategory in order, and each one scans every declaration.
  for (int k = 1; k <= static_cast<int>(kLastCategory); ++k) {
    auto cat = static_cast<Category>(k);
    std::vector<const CataloguePlace*> places;
    for (const auto& d : AllDecls())
      if (d.place.category == cat) places.push_back(&d.place);
    // std::sort is not stable, but equal positions are rejected below, so the resulting order is
    // still fully defined.
    std::sort(places.begin(), places.end(),
              [](const CataloguePlace* a, const CataloguePlace* b) { return a->position < b->position; });
    CatalogueCategory c{CategoryCaption(cat), {}};
    for (size_t i = 0; i < places.size(); ++i) {
      // Two types at one position in a category throw on the first call to Catalogue.
      if (i > 0 && places[i]->position == places[i - 1]->position)
        throw std::runtime_error(std::string("two types at one catalogue place: ") + places[i]->node);
      c.nodes.emplace_back(places[i]->node);
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

const std::vector<std::string>& TypeNames() {
  // Built once, on the first call, in declaration order.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& d : AllDecls()) v.push_back(d.type);
    return v;
  }();
  return names;
}

std::unique_ptr<TBaseDevice> MakeBlockObject(std::string_view type) {
  const TypeDecl* d = FindDecl(type);
  // An unknown type gives nullptr, and NewBlock and ReadBlock pass that on.
  return d ? d->make(*d) : nullptr;
}

std::string ClassOfType(std::string_view type) {
  const TypeDecl* d = FindDecl(type);
  return d ? d->cls : std::string();
}

TBaseDevice* NewBlock(TProject& p, std::string_view type, unsigned addr) {
  auto dev = MakeBlockObject(type);
  if (!dev) return nullptr;
  // Project is set before CreateNew so the set-up can reach the project. Addr is not set here;
  // CreateBlockAsDialog sets it after placing.
  dev->Project = &p;
  dev->CreateNew();
  return p.Place(addr, std::move(dev));
}

TBaseDevice* ReadBlock(TProject& p, TokenReader& body, unsigned addr, uint16_t order, std::string_view nameLine,
                       std::string_view type) {
  auto dev = MakeBlockObject(type);
  if (!dev) return nullptr;
  dev->Project = &p;
  // Unlike NewBlock, this passes the address and order into the object's own set-up.
  dev->CreateFromText(body, nameLine, order, static_cast<uint16_t>(addr));
  return p.Place(addr, std::move(dev));
}

BlockSlot AllocBlockSlot(const TProject& p) {
  BlockSlot s;
  // The first empty address below both DeviceCount and kMaxBlocks wins, and its order is one past
  // the highest in use. Example: blocks at 0 and 2 with orders 0 and 5 give address 1 and order 6.
  for (size_t a = 0; a < p.DeviceCount() && a < kMaxBlocks; ++a)
    if (!p.Dev(static_cast<unsigned>(a))) {
      s.ok = true;
      s.addr = static_cast<uint16_t>(a);
      int maxOrder = -1;
      for (const TBaseDevice* d : p.Blocks())
        if (d && d->Order > maxOrder) maxOrder = d->Order;
      s.order = static_cast<uint16_t>(maxOrder + 1);
      return s;
    }
  // Without a gap the block is appended at DeviceCount; at kMaxBlocks, ok stays false.
  if (p.DeviceCount() >= kMaxBlocks) return s;
  s.ok = true;
  s.addr = static_cast<uint16_t>(p.DeviceCount());
  s.order = s.addr;
  return s;
}

bool UniqueTagName(const TProject& p, std::string_view type, std::string& name, int ownAddr) {
  if (name.empty()) return false;
  std::string base = name;
  long n = -1;
  auto parts = SplitAll(name, '_');
  if (parts.size() >= 2) {
    auto last = parts.back();
    // A suffix counts as a number only if it is all digits, has no leading zero and is under 10
    // characters. "Pump_12" gives base "Pump" and 12, while "Pump_07" stays whole.
    bool digits = !last.empty() && last[0] != '0';
    for (char c : last) digits = digits && IsDigit(c);
    if (digits && last.size() < 10) {
      n = std::stol(std::string(last));
      base = name.substr(0, name.size() - last.size() - 1);
    }
  }
  auto taken = [&](const std::string& cand) {
    // Stored tag names are transliterated; the candidate is compared as it will be stored.
    std::string stored = TranslitTagName(cand);
    for (const TBaseDevice* d : p.Blocks())
      if (d && d->Addr != ownAddr && d->DevType == type && (d->TagName == cand || d->TagName == stored)) return true;
    return false;
  };
  // Example: "Pump_12", if taken, becomes "Pump_13"; a plain "Pump", if taken, becomes "Pump_0",
  // then "Pump_1".
  std::string cand = n < 0 ? base : base + "_" + std::to_string(n);
  while (taken(cand)) {
    ++n;
    cand = base + "_" + std::to_string(n);
  }
  bool changed = cand != name;
  name = cand;
  return changed;
}

void RemoveBlock(TProject& p, unsigned addr) {
  if (addr >= p.DeviceCount()) return;
  // Only inputs are emptied, before the block is taken, so no input is left pointing at the freed
  // address.
  p.ChangeComps([&](const TBaseDevice&, const TDevComp& c) { return c.IsInp && c.RefAddr == addr; },
                [](TBaseDevice&, TDevComp& c) {
                  c.RefAddr = kRefEmpty;
                  c.RefNum = 0;
                });
  p.Take(addr);
}

AddBlockResult CreateBlockAsDialog(TProject& p, std::string_view type, std::string name, std::string tagTemplate,
                                   int32_t selectedGroupId) {
  AddBlockResult r;
  if (IsBlank(name)) return r;
  // An empty template becomes the name's first word: "Pump north" gives "Pump".
  if (IsBlank(tagTemplate)) tagTemplate = name.substr(0, name.find(' '));
  BlockSlot slot = AllocBlockSlot(p);
  if (!slot.ok) return r;
  bool same = tagTemplate == name;
  // When the template equalled the name, a changed template renames the block too; otherwise the
  // name is kept as given.
  if (UniqueTagName(p, type, tagTemplate, slot.addr) && same) name = tagTemplate;
  TBaseDevice* d = NewBlock(p, type, slot.addr);
  if (!d) return r;
  d->Addr = slot.addr;
  d->Order = slot.order;
  d->Name = name;
  // Stored transliterated, the form UniqueTagName also compares against.
  d->TagName = TranslitTagName(tagTemplate);
  // A mark is added only when a group is selected and its mark is not empty.
  if (selectedGroupId != 0)
    if (const std::string* mark = p.Schemas.MarkOf(selectedGroupId))
      if (!mark->empty()) AddMarkTo(d->GroupStr, *mark);
  d->SetDefaultTags();
  p.Modified = true;
  r.created = true;
  r.addr = slot.addr;
  r.name = name;
  r.tagTemplate = tagTemplate;
  return r;
}

const std::vector<CatalogueCategory>& Catalogue() {
  static const std::vector<CatalogueCategory> catalogue = MakeCatalogue();
  return catalogue;
}

// The text before the first space, or the whole node when it has none.
std::string NodeType(std::string_view node) { return std::string(node.substr(0, node.find(' '))); }

std::vector<std::string> AllowedTypes(const ProgramFolder& home, int platformId) {
  std::vector<std::string> out;
  std::string text;
  // A missing or unreadable file gives an empty list, which TypeAllowed treats as allowing every
  // type.
  if (!ReadWholeFile(home.Find("cfg/bl_plc_" + std::to_string(platformId) + ".dat"), text)) return out;
  for (auto line : SplitLines(text)) {
    auto t = TrimView(line);
    // Lines that are blank or start with "//" after trimming are skipped.
    if (t.empty() || StartsWith(t, "//")) continue;
    out.emplace_back(t);
  }
  return out;
}

bool TypeAllowed(const std::vector<std::string>& allowed, std::string_view type) {
  // An empty list, an empty type or a type not starting with an ASCII capital is allowed; only the
  // rest must appear in the list exactly.
  if (allowed.empty() || type.empty() || !(type[0] >= 'A' && type[0] <= 'Z')) return true;
  for (const auto& a : allowed)
    if (a == type) return true;
  return false;
}

}  // namespace mv
