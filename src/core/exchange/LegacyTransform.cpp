/*
 * Converts legacy blocks of a project into their current types: MACH and MCHA become MCHB, RKSV
 * becomes MDTA, ZDVR and ZDVH become ZDVA, and ZDVC becomes two AND gates feeding a ZDVA. Each
 * conversion clones the old block's identity to a new address and rebuilds the inputs and values
 * on the clone. It then moves every input that read an old output over to the clone and swaps the
 * processing orders, so the clone runs where the old block ran. The old block stays in the
 * project, marked with the clone's address. TransformLegacyBlocks drives one Converter over the
 * addresses present at the start, converting RKSV in a second walk, and writes one report line per
 * block it meets.
 */
#include "LegacyTransform.h"

#include <algorithm>
#include <string>
#include <vector>

#include "../blocks/DevAnd.h"
#include "../blocks/DevMcha.h"
#include "../model/Project.h"
#include "../project/Factory.h"
#include "../text/Str.h"

namespace mv {
namespace {

// The check is "more than", so a block of 257 components still takes one more input and reaches
// 258.
constexpr size_t kMchbMaxCompCount = 257;  // inputs are added only up to this many components

// Index of the first component with this name that is an input (input true) or a variable (input
// false), or -1 when there is none; callers then skip the step or, for the RKSV numbers, use 0.
int FindNamed(const TBaseDevice& d, std::string_view name, bool input) {
  for (size_t i = 0; i < d.Comps.size(); ++i) {
    const TDevComp& c = d.Comps[i];
    if (c.Name == name && (input ? c.IsInp != 0 : c.IsVar != 0)) return static_cast<int>(i);
  }
  return -1;
}

// kRefConst marks a constant reference, and RefNum holds its value.
bool IsConst(const TDevComp& c, uint8_t v) { return c.RefAddr == kRefConst && c.RefNum == v; }
// Connected: not empty and not the constant 0.
bool Connected(const TDevComp& c) { return c.RefAddr != kRefEmpty && !IsConst(c, 0); }

// A copied reference; an inverted copy of the constant 0 or 1 inverts the
// value instead, since a constant carries no inverter.
void CopyRef(TDevComp& to, const TDevComp& from, bool invert = false) {
  // Example: constant 1 copied inverted becomes constant 0 with its Invertor flag copied as is; a
  // block output copied inverted keeps its address and number and flips Invertor.
  to.RefAddr = from.RefAddr;
  to.RefNum = from.RefNum;
  to.Invertor = from.Invertor;
  if (!invert) return;
  if (from.RefAddr == kRefConst && from.RefNum <= 1)
    to.RefNum = static_cast<uint8_t>(1 - from.RefNum);
  else
    to.Invertor ^= 1;
}

// Shared across all conversions of a run: count is the number of blocks converted, and full, once
// set, stops both walks.
class Converter {
 public:
  explicit Converter(TProject& p) : p_(p) {}

  // A block of the new type at a new address, with the old one's identity.
  TBaseDevice* Clone(const TBaseDevice& old, const char* type) {
    // Gives nullptr when no slot is left or NewBlock gives none; Mach, Mcha, Rksv, Zdvr and Zdvh
    // then set full and convert nothing.
    BlockSlot slot = AllocBlockSlot(p_);
    if (!slot.ok) return nullptr;
    TBaseDevice* d = NewBlock(p_, type, slot.addr);
    if (!d) return nullptr;
    // The slot's order is only temporary: Finish swaps it with the old block's.
    d->Order = slot.order;
    d->Name = old.Name;
    d->TagName = old.TagName;
    d->ComThread = old.ComThread;
    d->CmdList = old.CmdList;
    d->GroupStr = old.GroupStr;
    d->Descr = old.Descr;
    return d;
  }

  // Copies a variable component's Value from the old block to the clone, optionally under another
  // name (Channel to Channel1); a name missing on either side leaves the clone's own value.
  void Value(uint16_t from, const char* name, uint16_t to, const char* newName = nullptr) {
    const TBaseDevice* f = p_.Dev(from);
    int i = FindNamed(*f, name, false);
    TBaseDevice* t = p_.Edit(to);
    int j = FindNamed(*t, newName ? newName : name, false);
    if (i >= 0 && j >= 0) t->Comps[j].Value = f->Comps[i].Value;
  }

  // Every input that reads the old output reads the new one.
  void Consumers(uint16_t from, const char* name, uint16_t to, const char* newName = nullptr) {
    int i = FindNamed(*p_.Dev(from), name, false);
    int j = FindNamed(*p_.Dev(to), newName ? newName : name, false);
    if (i < 0 || j < 0) return;
    // Outputs are matched by their Num, so an input that reads another output of the old block is
    // left alone.
    uint8_t oldNum = p_.Dev(from)->Comps[i].Num, newNum = p_.Dev(to)->Comps[j].Num;
    p_.ChangeComps([&](const TBaseDevice&, const TDevComp& c) { return c.IsInp && c.RefAddr == from && c.RefNum == oldNum; },
                   [&](TBaseDevice&, TDevComp& c) {
                     c.RefAddr = to;
                     c.RefNum = newNum;
                   });
  }

  // The old block takes the clone's order and the mark of its clone.
  void Finish(uint16_t old, uint16_t clone) {
    TBaseDevice* o = p_.Edit(old);
    TBaseDevice* n = p_.Edit(clone);
    // Example: old order 7 and clone order 40 give the clone 7 and the old block 40, so the clone
    // is processed where the old block was.
    std::swap(o->Order, n->Order);
    Mark(old, clone);
  }
  void Mark(uint16_t block, uint16_t clone) { p_.Edit(block)->Name += " (legacy: cloned to " + Hex4(clone) + ")"; }

  // MCHB inputs: trigger resets and resets go after their runs, start
  // inputs into the current group at the end, sorted by name.
  void AddTrigRes(TDevMcha& m, const TDevComp& src) { Insert(m, m.FixedCount() + m.TrigResCount, "TrigRes", src, m.TrigResCount, 0); }
  void AddSuspend(TDevMcha& m, const TDevComp& src) {
    Insert(m, m.FixedCount() + m.TrigResCount + m.SuspendCount, "Suspend", src, m.SuspendCount, 1);
  }
  void AddStart(TDevMcha& m, const TDevComp& src, bool invert = false) {
    if (m.Comps.size() > kMchbMaxCompCount) return;
    TDevComp c;
    c.IsInp = 1;
    // Each start input is named after the current group letter, so a NextGroup call before it
    // decides its group.
    c.Name = std::string("Input") + static_cast<char>(m.GroupLetter);
    CopyRef(c, src, invert);
    m.Comps.push_back(std::move(c));
    ++m.InputCount;
    // Comps[2] holds the number of start inputs; Insert keeps the trigger-reset count in Comps[0]
    // and the suspend count in Comps[1].
    m.Comps[2].Value = DecStr(m.InputCount);
    auto first = m.Comps.end() - m.InputCount;
    // Start inputs are the last InputCount components. The stable sort by name puts groups in
    // letter order and keeps inputs of one letter in the order added: InputB, InputA, InputB
    // becomes InputA, InputB, InputB.
    std::stable_sort(first, m.Comps.end(), [](const TDevComp& a, const TDevComp& b) { return a.Name < b.Name; });
  }
  void NextGroup(TDevMcha& m) {
    // Comps[3] holds the group index. A value from 0 to 24 steps up by one and sets the letter, so
    // 1 becomes 2 and 'C'. At 25, or outside that range, nothing changes and later inputs stay in
    // the last group.
    int v = IntOr(m.Comps[3].Value);
    if (v < 0 || v >= 25) return;
    ++v;
    m.Comps[3].Value = DecStr(v);
    m.GroupLetter = static_cast<uint8_t>('A' + v);
  }

  void Mach(uint16_t a, std::string& report);
  void Mcha(uint16_t a, std::string& report);
  void Rksv(uint16_t a, std::string& report);
  void Zdvr(uint16_t a, std::string& report);
  void Zdvh(uint16_t a, std::string& report);
  void Zdvc(uint16_t a, std::string& report);

  size_t count = 0;
  bool full = false;  // no free address was left

 private:
  // Inserts at the end of its run, clamped to the list's end, then writes the run's new count to
  // Comps[countComp]. Each trigger reset pushes the suspend run one place on, which is why
  // AddSuspend's position adds TrigResCount.
  void Insert(TDevMcha& m, size_t at, const char* name, const TDevComp& src, uint16_t& counter, size_t countComp) {
    if (m.Comps.size() > kMchbMaxCompCount) return;
    TDevComp c;
    c.IsInp = 1;
    c.Name = name;
    CopyRef(c, src);
    m.Comps.insert(m.Comps.begin() + static_cast<long>(std::min(at, m.Comps.size())), std::move(c));
    ++counter;
    m.Comps[countComp].Value = DecStr(counter);
  }
  TDevMcha* Mchb(uint16_t a) { return dynamic_cast<TDevMcha*>(p_.Edit(a)); }
  void Line(std::string& report, const TBaseDevice& d, const std::string& tail = {}) {
    report += d.DevType + "." + d.TagName + tail + kCrLf;
  }
  TProject& p_;
};

void Converter::Mach(uint16_t a, std::string& report) {
  const TBaseDevice* old = p_.Dev(a);
  const TBaseDevice* partner = nullptr;
  // The partner is the first MCTL with the same tag name; without one the MACH is reported and
  // left unconverted.
  for (const TBaseDevice* d : p_.Blocks())
    if (d && d->DevType == "MCTL" && d->TagName == old->TagName) {
      partner = d;
      break;
    }
  if (!partner) {
    Line(report, *old, " => MCTL not found!!!");
    return;
  }
  Line(report, *old, " => " + partner->DevType + "." + partner->TagName);
  uint16_t ctl = partner->Addr;
  TBaseDevice* n = Clone(*old, "MCHB");
  if (!n) {
    full = true;
    return;
  }
  uint16_t na = n->Addr;
  TDevMcha& m = *Mchb(na);
  // old and partner are fetched again after the clone is added, rather than kept from before.
  old = p_.Dev(a);
  partner = p_.Dev(ctl);
  for (const TDevComp& c : partner->Comps) {
    if (!c.IsInp) continue;
    // Every Enable input except Enable 00 opens a new group first; a constant-1 enable or start
    // adds no input, and a connected Stop is added inverted.
    if (c.Name.find("Enable ") != std::string::npos) {
      if (c.Name != "Enable 00") NextGroup(m);
      if (!IsConst(c, 1)) AddStart(m, c);
    } else if (c.Name == "Start") {
      if (!IsConst(c, 1)) AddStart(m, c);
    } else if (c.Name == "Stop") {
      if (Connected(c)) AddStart(m, c, true);
    }
  }
  // TrigReset becomes a trigger reset and Reset a suspend input; unconnected or constant-0 ones
  // are dropped.
  for (const TDevComp& c : old->Comps) {
    if (!c.IsInp || !Connected(c)) continue;
    if (c.Name == "TrigReset") AddTrigRes(m, c);
    if (c.Name == "Reset") AddSuspend(m, c);
  }
  for (const char* v : {"TimeStart", "TimeStop", "Blok"}) Value(a, v, na);
  Value(a, "Channel", na, "Channel1");
  for (const char* o : {"MasterOut", "Alarm", "Plata", "Sost"}) Consumers(a, o, na);
  Finish(a, na);
  // The MCTL is only marked and keeps its order; both old blocks remain in the project.
  Mark(ctl, na);
  ++count;
}

void Converter::Mcha(uint16_t a, std::string& report) {
  Line(report, *p_.Dev(a));
  TBaseDevice* n = Clone(*p_.Dev(a), "MCHB");
  if (!n) {
    full = true;
    return;
  }
  uint16_t na = n->Addr;
  TDevMcha& m = *Mchb(na);
  const TBaseDevice* old = p_.Dev(a);
  // previous starts at InputA, so the old A inputs fill the clone's current group and each change
  // of letter moves one group on: A, A, C, C gives two groups.
  std::string previous = "InputA";
  for (const TDevComp& c : old->Comps) {
    if (!c.IsInp) continue;
    if (c.Name.size() == 6 && StartsWith(c.Name, "Input")) {
      // A new group letter wherever the old block's letter changes.
      if (c.Name != previous) {
        NextGroup(m);
        previous = c.Name;
      }
      AddStart(m, c);
    } else if (c.Name == "TrigRes" && Connected(c)) {
      AddTrigRes(m, c);
    } else if (c.Name == "Suspend" && Connected(c)) {
      AddSuspend(m, c);
    }
  }
  for (const char* v : {"TimeStart", "TimeStop", "Control", "Blok"}) Value(a, v, na);
  Value(a, "Channel", na, "Channel1");
  for (const char* o : {"MasterOut", "Sost", "Alarm", "Plata", "TrigRes", "Control", "Blok"}) Consumers(a, o, na);
  Finish(a, na);
  ++count;
}

void Converter::Rksv(uint16_t a, std::string& report) {
  Line(report, *p_.Dev(a));
  TBaseDevice* n = Clone(*p_.Dev(a), "MDTA");
  if (!n) {
    full = true;
    return;
  }
  uint16_t na = n->Addr;
  const TBaseDevice* old = p_.Dev(a);
  int sost = FindNamed(*old, "Sost", true);
  // A connected Sost is copied to MchaSost. Its source is an MCHB when walk 0 has moved a
  // machine's consumers to its clone.
  if (sost >= 0 && Connected(old->Comps[sost])) {
    const TDevComp& s = old->Comps[sost];
    TBaseDevice* d = p_.Edit(na);
    int to = FindNamed(*d, "MchaSost", true);
    if (to >= 0) CopyRef(d->Comps[to], s);
    // The sensor of a machine is reset by the machine's own trigger reset.
    const TBaseDevice* src = s.RefersToBlock() ? p_.Dev(s.RefAddr) : nullptr;
    int tr = FindNamed(*d, "TrigRes", true);
    int out = src && src->DevType == "MCHB" ? FindNamed(*src, "TrigRes", false) : -1;
    if (tr >= 0 && out >= 0) {
      d->Comps[tr].RefAddr = src->Addr;
      d->Comps[tr].RefNum = src->Comps[out].Num;
      d->Comps[tr].Invertor = 0;
    }
  }
  auto num = [&](const char* name) {
    int i = FindNamed(*old, name, false);
    return i < 0 ? 0 : static_cast<int64_t>(IntOr(old->Comps[i].Value));
  };
  // Example: Level 50, LowRange 10 and HighRange 5 give Low 40 and High 55; Level 5 with LowRange
  // 10 gives Low 0, not a negative value.
  int64_t level = num("Level"), low = num("LowRange"), high = num("HighRange");
  TBaseDevice* d = p_.Edit(na);
  if (int i = FindNamed(*d, "Low", false); i >= 0) d->Comps[i].Value = DecStr(level < low ? 0 : level - low);
  if (int i = FindNamed(*d, "High", false); i >= 0) d->Comps[i].Value = DecStr(level + high);
  Value(a, "Blok", na);
  Value(a, "DlyOut", na, "DlyOutput");
  Value(a, "Channel", na);
  Consumers(a, "Output", na);
  // Alarm consumers also move to Output, so both old outputs end up on one.
  Consumers(a, "Alarm", na, "Output");
  Finish(a, na);
  ++count;
}

void Converter::Zdvr(uint16_t a, std::string& report) {
  Line(report, *p_.Dev(a));
  TBaseDevice* n = Clone(*p_.Dev(a), "ZDVA");
  if (!n) {
    full = true;
    return;
  }
  uint16_t na = n->Addr;
  Value(a, "ChnlInA", na, "Chnl1In");
  const TBaseDevice* old = p_.Dev(a);
  int ia = FindNamed(*old, "ChnlInA", false), ib = FindNamed(*old, "ChnlInB", false);
  // ChnlInB is copied to Chnl2In only when it differs from ChnlInA.
  if (ia >= 0 && ib >= 0 && old->Comps[ia].Value != old->Comps[ib].Value) Value(a, "ChnlInB", na, "Chnl2In");
  Consumers(a, "Closed", na);
  Consumers(a, "Opened", na);
  Finish(a, na);
  ++count;
}

void Converter::Zdvh(uint16_t a, std::string& report) {
  Line(report, *p_.Dev(a));
  TBaseDevice* n = Clone(*p_.Dev(a), "ZDVA");
  if (!n) {
    full = true;
    return;
  }
  uint16_t na = n->Addr;
  Value(a, "ChnlIn", na, "Chnl1In");
  Consumers(a, "Closed", na);
  Consumers(a, "Opened", na);
  Finish(a, na);
  ++count;
}

void Converter::Zdvc(uint16_t a, std::string& report) {
  Line(report, *p_.Dev(a));
  // Three free addresses are needed; nothing is done without them.
  size_t free = 0;
  // Free addresses are the empty slots below the device count, capped at kMaxBlocks, plus every
  // address from the count up to kMaxBlocks.
  for (size_t s = 0; s < p_.DeviceCount() && s < kMaxBlocks; ++s) free += p_.Dev(static_cast<unsigned>(s)) ? 0 : 1;
  if (p_.DeviceCount() < kMaxBlocks) free += kMaxBlocks - p_.DeviceCount();
  // Two AND gates and a ZDVA need three addresses; the clones below are used without a null check
  // because of this count.
  if (free < 3) {
    full = true;
    return;
  }
  // The two AND blocks take the old block's place in the processing order.
  uint16_t order = p_.Dev(a)->Order;
  // Every block from the old block's order on moves two places later, the old block included,
  // which frees order and order+1. Example: an old order of 10 becomes 12, the gates get 10 and
  // 11, and Finish hands 12 to the ZDVA, so it runs right after them.
  for (const TBaseDevice* d : p_.Blocks())
    if (d && d->Order >= order) p_.Edit(d->Addr)->Order = static_cast<uint16_t>(d->Order + 2);
  const char* suffix[2] = {" (enable)", " (open)"};
  uint16_t ands[2];
  for (int k = 0; k < 2; ++k) {
    TBaseDevice* g = Clone(*p_.Dev(a), "AND");
    g->Name += suffix[k];
    g->Order = static_cast<uint16_t>(order + k);
    // A command list of the valve is not one of the gate's.
    g->CmdList.clear();
    ands[k] = g->Addr;
  }
  TBaseDevice* n = Clone(*p_.Dev(a), "ZDVA");
  uint16_t na = n->Addr;
  for (int k = 0; k < 2; ++k) {
    // Gate 0's output drives Enable and gate 1's output drives DoOpen.
    int in = FindNamed(*n, k == 0 ? "Enable" : "DoOpen", true);
    int out = FindNamed(*p_.Dev(ands[k]), "Output", false);
    if (in >= 0 && out >= 0) {
      n->Comps[in].RefAddr = ands[k];
      n->Comps[in].RefNum = p_.Dev(ands[k])->Comps[out].Num;
    }
  }
  auto addInput = [&](uint16_t gate, const TDevComp& src, bool invert) {
    auto* g = dynamic_cast<TDevAnd*>(p_.Edit(gate));
    // When the gate takes another input, that input is its last component and receives the
    // reference.
    if (g && g->AddInputFromList()) CopyRef(g->Comps.back(), src, invert);
  };
  for (const TDevComp& c : p_.Dev(a)->Comps) {
    // Unlike the MCHB conversions, constant inputs are kept here; only empty ones are skipped.
    if (!c.IsInp || c.RefAddr == kRefEmpty) continue;
    if (c.Name == "Enable") addInput(ands[0], c, false);
    if (c.Name == "DoOpen") addInput(ands[1], c, false);
    // DoClose goes into the same gate as DoOpen, inverted.
    if (c.Name == "DoClose") addInput(ands[1], c, true);
  }
  Value(a, "ChnlOut", na, "Chnl1Out");
  Value(a, "ChnlInA", na, "Chnl1In");
  const TBaseDevice* old = p_.Dev(a);
  int ia = FindNamed(*old, "ChnlInA", false), ib = FindNamed(*old, "ChnlInB", false);
  if (ia >= 0 && ib >= 0 && old->Comps[ia].Value != old->Comps[ib].Value) Value(a, "ChnlInB", na, "Chnl2In");
  Consumers(a, "Closed", na);
  Consumers(a, "Opened", na);
  Finish(a, na);
  ++count;
}

}  // namespace

ServiceResult TransformLegacyBlocks(TProject& p) {
  ServiceResult r;
  Converter conv(p);
  // Only addresses present before the walks are visited; the blocks that conversions add have none
  // of the legacy types.
  const size_t existing = p.DeviceCount();
  // RKSV waits for the second walk: by then its Sost input reads the MCHB clone, which Rksv needs
  // to wire the trigger reset.
  for (int walk = 0; walk < 2 && !conv.full; ++walk)
    for (size_t a = 0; a < existing && !conv.full; ++a) {
      const TBaseDevice* d = p.Dev(static_cast<unsigned>(a));
      if (!d) continue;
      uint16_t at = static_cast<uint16_t>(a);
      const std::string& t = d->DevType;
      if (walk == 1) {
        if (t == "RKSV") conv.Rksv(at, r.report);
      } else if (t == "MACH") {
        conv.Mach(at, r.report);
      } else if (t == "MCHA") {
        conv.Mcha(at, r.report);
      } else if (t == "ZDVR") {
        conv.Zdvr(at, r.report);
      } else if (t == "ZDVC") {
        conv.Zdvc(at, r.report);
      } else if (t == "ZDVH") {
        conv.Zdvh(at, r.report);
      }
    }
  // Running out of addresses stops both walks; the message follows the lines of the blocks handled
  // so far.
  if (conv.full) r.report += "Нет свободного адреса для нового логического блока" + std::string(kCrLf);
  // An empty report would not tell a run that found nothing from one that failed.
  if (r.report.empty())
    r.report = "Устаревших блоков (MACH, MCHA, ZDVR, ZDVC, ZDVH, RKSV) не найдено - преобразовывать нечего." +
               std::string(kCrLf);
  r.count = conv.count;
  return r;
}

}  // namespace mv
