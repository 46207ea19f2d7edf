/*
 * Orders blocks for processing and for the block tree, and checks the references between them.
 * BlocksInOrder sorts addresses by Order. ApplyOrder writes the positions back through Edit, so
 * the recorder sees each changed block. LaterReferences and CheckIntegrity walk block inputs that
 * refer to other blocks. The first lists inputs that read from a block processed later, unless an
 * exclusion filter matches. The second stops at the first reference to a missing block or output.
 * BlockTreeOrder ranks blocks by type, then sorts them inside a type by address, Order or name;
 * names whose first word is a number compare numerically.
 */
#include "Order.h"

#include <algorithm>
#include <bitset>
#include <string_view>
#include <unordered_map>

#include "../platform/Fs.h"
#include "../text/Mask.h"
#include "../text/Str.h"
#include "Project.h"

namespace mv {

std::vector<uint16_t> BlocksInOrder(const TProject& p) {
  std::vector<uint16_t> rows;
  for (size_t a = 0; a < p.DeviceCount(); ++a)
    if (p.Dev(a)) rows.push_back(static_cast<uint16_t>(a));
  // The stable sort keeps rising addresses for equal orders: blocks 3 and 7 that both have Order 5
  // stay 3 before 7.
  std::stable_sort(rows.begin(), rows.end(), [&](uint16_t a, uint16_t b) { return p.Dev(a)->Order < p.Dev(b)->Order; });
  return rows;
}

void ApplyOrder(TProject& p, const std::vector<uint16_t>& rows) {
  // An empty list leaves the project unmarked.
  if (rows.empty()) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TBaseDevice* d = p.Dev(rows[i]);
    // Only blocks whose Order differs go through Edit, so the undo step holds only the blocks that
    // really change.
    if (d && d->Order != i) p.Edit(rows[i])->Order = static_cast<uint16_t>(i);
  }
  // This is set even when no Order changed.
  p.Modified = true;
}

// Closes gaps and splits ties: orders 2,5,5,9 become 0,1,2,3.
void ApplyProcessingOrder(TProject& p) { ApplyOrder(p, BlocksInOrder(p)); }

std::vector<LaterRef> LaterReferences(const TProject& p, const std::vector<ExclusionFilter>& filters) {
  std::vector<LaterRef> out;
  for (const TBaseDevice* a : p.Blocks()) {
    if (!a) continue;
    for (size_t i = 0; i < a->Comps.size(); ++i) {
      const TDevComp& c = a->Comps[i];
      if (!c.IsInp || !c.RefersToBlock()) continue;
      const TBaseDevice* b = p.Dev(c.RefAddr);
      // Skips a reference to a free slot, a RefNum past the component count, or a block not
      // processed strictly later; equal orders are not reported.
      if (!b || c.RefNum >= b->Comps.size() || !(a->Order < b->Order)) continue;
      // When no output carries that number, the output name in the reference text is left empty.
      int o = b->FindOutput(c.RefNum);
      LaterRef r;
      r.addr = a->Addr;
      r.comp = static_cast<int>(i);
      r.source = Hex4(a->Addr) + "   " + a->DevType + "\\" + a->Name + "\\" + c.Name;
      r.reference = Hex4(c.RefAddr) + "." + Hex2(c.RefNum) + "   " + b->DevType + "\\" + b->Name + "\\" +
                    (o >= 0 ? b->Comps[o].Name : std::string());
      // A reference is dropped when any single filter matches both its source text and its
      // reference text.
      bool excluded = false;
      for (const auto& f : filters)
        if (MatchMaskList(r.source, f.sourceMask) && MatchMaskList(r.reference, f.refMask)) {
          excluded = true;
          break;
        }
      if (!excluded) out.push_back(std::move(r));
    }
  }
  return out;
}

std::vector<ExclusionFilter> ReadExclusionFilters(const std::string& path) {
  std::vector<ExclusionFilter> out;
  std::string text;
  if (!ReadWholeFile(path, text)) return out;
  auto lines = SplitLines(text);
  // Lines are taken in pairs, and an odd last line is ignored: 5 lines give 2 filters.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) out.push_back({std::string(lines[i]), std::string(lines[i + 1])});
  return out;
}

bool WriteExclusionFilters(const std::string& path, const std::vector<ExclusionFilter>& filters) {
  std::string out;
  // Each filter writes two CRLF-ended lines, which gives the pairs the reader expects.
  for (const auto& f : filters) out += f.sourceMask + "\r\n" + f.refMask + "\r\n";
  return WriteFileAtomic(path, out);
}

IntegrityResult CheckIntegrity(const TProject& p, const std::vector<uint16_t>& blocks) {
  IntegrityResult r;
  // The output numbers of a referenced block, gathered in one pass over its
  // components the first time it is referenced.
  std::vector<std::bitset<256>> outputs(p.DeviceCount());
  std::vector<bool> gathered(p.DeviceCount());
  auto hasOutput = [&](uint16_t addr, uint8_t num) {
    const TBaseDevice* src = p.Dev(addr);
    if (!src) return false;
    // Each source block's components are scanned once, however many inputs refer to it.
    if (!gathered[addr]) {
      gathered[addr] = true;
      for (const TDevComp& o : src->Comps)
        if (o.IsVar) outputs[addr].set(o.Num);
    }
    // A free or out-of-range address returns false above and counts as a violation.
    return outputs[addr].test(num);
  };
  for (uint16_t a : blocks) {
    const TBaseDevice* d = p.Dev(a);
    if (!d) continue;
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      if (!c.IsInp || !c.RefersToBlock()) continue;
      if (hasOutput(c.RefAddr, c.RefNum)) continue;
      r.ok = false;
      r.addr = a;
      r.comp = static_cast<int>(i);
      r.message = "Нарушение ссылочной целостности:\r\n" + d->DevType + "\\" + d->Name + "\\" + c.Name;
      // Stops at the first violation in the given block order; addr and comp point to it.
      return r;
    }
  }
  r.message = "Проверка ссылочной целостности выполнена успешно.";
  return r;
}

}  // namespace mv

namespace mv {

namespace {
// What a block name sorts by besides its bytes: the first word of the
// trimmed name as a decimal number, when it is one.
struct NameNumber {
  bool numbered = false;
  long long number = 0;
  explicit NameNumber(const std::string& name) {
    // "12 Pump" gives 12. "Pump 12" and "12a" are not numbered.
    std::string t = Trim(name);
    std::string w = t.substr(0, t.find(' '));
    // At most 18 digits, so stoll cannot overflow a long long.
    if (w.empty() || w.size() > 18) return;
    for (char c : w)
      if (!IsDigit(c)) return;
    number = std::stoll(w);
    numbered = true;
  }
};

bool NameLess(const NameNumber& ka, const std::string& a, const NameNumber& kb, const std::string& b) {
  // Numbered names come before unnumbered ones. Equal numbers fall back to bytes, so "2 B" comes
  // before "10 A", and "007 x" comes before "7 a".
  if (ka.numbered && kb.numbered && ka.number != kb.number) return ka.number < kb.number;
  if (ka.numbered != kb.numbered) return ka.numbered;
  return a < b;
}
}  // namespace

bool BlockNameLess(const std::string& a, const std::string& b) { return NameLess(NameNumber(a), a, NameNumber(b), b); }

std::vector<uint16_t> BlockTreeOrder(const TProject& p, const std::vector<uint16_t>& blocks, TreeSort mode) {
  // Types go by name, upper case first unless sorted by address; each type
  // gets its rank once, and the blocks their sort keys once, not once per
  // comparison.
  std::unordered_map<std::string_view, int> rankOf;
  // The string_view keys borrow the blocks' DevType strings, which stay unchanged for the call.
  for (uint16_t a : blocks) rankOf.emplace(p.Dev(a)->DevType, 0);
  {
    struct TypeKey {
      std::string upper;
      std::string_view type;
    };
    std::vector<TypeKey> types;
    types.reserve(rankOf.size());
    for (const auto& [type, rank] : rankOf)
      types.push_back({mode == TreeSort::ByAddress ? std::string(type) : UpperText(type), type});
    std::sort(types.begin(), types.end(), [](const TypeKey& x, const TypeKey& y) {
      return x.upper != y.upper ? x.upper < y.upper : x.type < y.type;
    });
    // A type's rank is its position in the sorted list.
    for (size_t i = 0; i < types.size(); ++i) rankOf[types[i].type] = static_cast<int>(i);
  }
  struct Key {
    const TBaseDevice* dev;
    int type;  // the type's rank
    uint16_t addr;
    NameNumber name;  // found only when sorted by name
  };
  std::vector<Key> keys;
  keys.reserve(blocks.size());
  for (uint16_t a : blocks) {
    const TBaseDevice* d = p.Dev(a);
    // When not sorting by name, NameNumber gets an empty string and stays unnumbered.
    keys.push_back({d, rankOf[d->DevType], a, NameNumber(mode == TreeSort::ByName ? d->Name : std::string())});
  }
  // A stable sort, so equal keys, such as equal orders in ByOrder, keep the order of the blocks
  // given.
  std::stable_sort(keys.begin(), keys.end(), [mode](const Key& k, const Key& l) {
    if (k.type != l.type) return k.type < l.type;
    const TBaseDevice* x = k.dev;
    const TBaseDevice* y = l.dev;
    switch (mode) {
      case TreeSort::ByAddress: return k.addr < l.addr;
      case TreeSort::ByOrder: return x->Order < y->Order;
      // Covers ByName.
      default: return NameLess(k.name, x->Name, l.name, y->Name);
    }
  });
  std::vector<uint16_t> out;
  out.reserve(keys.size());
  for (const Key& k : keys) out.push_back(k.addr);
  return out;
}

}  // namespace mv
