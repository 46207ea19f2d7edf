/*
 * Merges three versions of a project, base, ours and theirs, into an output project and records
 * each conflict and renumbering in a MergeResult. A Merger runs the sections in a fixed order:
 * settings; then groups, archives and messages, whose renumbering of theirs' ids must be known
 * before theirs' components are copied; then blocks, which fill the address map, the set of ours'
 * blocks and the placed new blocks of theirs that the processing order, tag names, schemas and the
 * integrity check read. Each value is picked by Choose. A conflict left unsettled for lack of a
 * preference marks the result failed, but every section still runs.
 */
#include "ProjectMerge.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "../model/Order.h"
#include "../model/Project.h"
#include "../project/Factory.h"
#include "../project/UndoStack.h"
#include "../text/Str.h"
#include "../text/Translit.h"

namespace mv {
namespace {

enum class Pick { Ours, Theirs };

// Text renders the values a conflict shows: integers in decimal, booleans as the Russian yes and
// no.
std::string Text(const std::string& s) { return s; }
std::string Text(int32_t v) { return DecStr(v); }
std::string Text(bool v) { return v ? "да" : "нет"; }
std::string Text(uint8_t v) { return DecStr(v); }

// Blank text counts as empty, so a description of only spaces equals a missing one when blocks are
// compared.
std::string Blankless(const std::string& s) { return IsBlank(s) ? std::string() : s; }

// Trimmed component names joined by commas, shown when the component sets of a block conflict.
std::string CompNames(const TBaseDevice& d) {
  std::string s;
  for (const auto& c : d.Comps) {
    if (!s.empty()) s += ", ";
    s += Trim(c.Name);
  }
  return s;
}

using LineKey = std::tuple<uint16_t, int32_t, uint16_t, int32_t>;

// Holds the four projects (B base, O ours, T theirs, R result) and the maps from theirs' numbers
// to the result's; Run fills those maps as it goes and nothing clears them.
class Merger {
 public:
  Merger(const TProject& b, const TProject& o, const TProject& t, TProject& out, Prefer prefer, MergeResult& res)
      : B(b), O(o), T(t), R(out), prefer_(prefer), res_(res) {}

  // res_.ok is set only after every section has run; a section that fails does not stop the later
  // ones.
  void Run() {
    Settings();
    Groups();
    Archives();
    Messages();
    Blocks();
    Order();
    TagNames();
    Schemas();
    Integrity();
    res_.ok = !failed_;
  }

 private:
  // ---- choosing ----------------------------------------------------------

  // Which side's value to take: an unchanged side gives way to the other;
  // both changed alike take ours; both changed differently is a conflict,
  // settled by the preference.
  Pick Choose(bool sameBO, bool sameBT, bool sameOT, const std::function<MergeConflict()>& conflict) {
    // Example: base 5, ours 5, theirs 7 gives theirs; base 5, ours 6, theirs 6 gives ours; base 5,
    // ours 6, theirs 7 is a conflict. An unchanged theirs is tested first, so when all three agree
    // ours is taken.
    if (sameBT || sameOT) return Pick::Ours;
    if (sameBO) return Pick::Theirs;
    res_.conflicts.push_back(conflict());
    // Without a preference the merge fails but still returns ours, so the result stays filled.
    if (prefer_ == Prefer::None) failed_ = true;
    return prefer_ == Prefer::Theirs ? Pick::Theirs : Pick::Ours;
  }
  // A thing removed on one side and changed on the other: true when it stays.
  bool RemovedVsChanged(bool oursRemoved, MergeConflict c) {
    c.base = "есть";
    c.ours = oursRemoved ? "удалено" : "изменено";
    c.theirs = oursRemoved ? "изменено" : "удалено";
    res_.conflicts.push_back(std::move(c));
    if (prefer_ == Prefer::None) failed_ = true;
    // Ours removed it: it stays only when theirs, the changed side, is preferred. Theirs removed
    // it: it stays unless theirs is preferred, so with no preference ours' changed copy is kept.
    return oursRemoved ? prefer_ == Prefer::Theirs : prefer_ != Prefer::Theirs;
  }
  static MergeConflict Conflict(DiffKind kind, int32_t id, std::string title, std::string field,
                                std::string comp = {}) {
    MergeConflict c;
    c.kind = kind;
    c.id = id;
    c.title = std::move(title);
    c.field = std::move(field);
    c.component = std::move(comp);
    return c;
  }
  template <class V>
  static MergeConflict Values(MergeConflict c, const V& b, const V& o, const V& t) {
    c.base = Text(b);
    c.ours = Text(o);
    c.theirs = Text(t);
    return c;
  }
  // One field of records: theirs' value copied when theirs is taken.
  template <class Rec, class Get, class Set>
  void Field(Rec& out, const Rec& b, const Rec& o, const Rec& t, Get get, Set set, const MergeConflict& where) {
    // The result record already holds ours' value; only a pick of theirs writes, through set, and
    // the getter values are compared with ==.
    auto vb = get(b), vo = get(o), vt = get(t);
    if (Choose(vb == vo, vb == vt, vo == vt, [&] { return Values(where, vb, vo, vt); }) == Pick::Theirs) set(out, t);
  }

  // ---- theirs' numbers in the result ---------------------------------------

  uint16_t TA(uint16_t a) const {
    // Addresses that Blocks never mapped pass through unchanged.
    auto it = tmap_.find(a);
    return it == tmap_.end() ? a : it->second;
  }
  static int32_t Mapped(const std::map<int32_t, int32_t>& m, int32_t id) {
    auto it = m.find(id);
    return it == m.end() ? id : it->second;
  }
  TDevComp Their(const TDevComp& c) const {
    // Zero archive or message ids stay zero; block references go through tmap_, so this gives
    // final numbers only once Blocks has placed every new block of theirs.
    TDevComp r = c;
    if (r.RefersToBlock()) r.RefAddr = TA(r.RefAddr);
    if (r.TagArcId) r.TagArcId = Mapped(amap_, r.TagArcId);
    if (r.TagMesId) r.TagMesId = Mapped(mmap_, r.TagMesId);
    return r;
  }

  // ---- settings ------------------------------------------------------------

  void Settings() {
    // The result starts from ours' settings. Comparisons run on normalized copies, so default
    // speeds and address forms are not counted as edits, but a field taken from theirs is copied
    // from theirs' own settings.
    R.Settings = O.Settings;
    ProjectSettings nb = NormalizedSettings(B.Settings), no = NormalizedSettings(O.Settings),
                    nt = NormalizedSettings(T.Settings);
    for (const auto& f : SettingFields()) {
      std::string vb = f.get(nb), vo = f.get(no), vt = f.get(nt);
      auto c = [&] { return Values(Conflict(DiffKind::Settings, 0, "", f.key), vb, vo, vt); };
      if (Choose(vb == vo, vb == vt, vo == vt, c) == Pick::Theirs) f.copy(R.Settings, T.Settings);
    }
  }

  // ---- lists with ids (groups, archives, messages) ---------------------------

  // Theirs' records come remapped (their ids and the ids they name); fields
  // merges a record present on all three sides.
  template <class Rec, class IdOf, class SetId, class Remap, class Fields, class TitleOf>
  std::vector<Rec> MergeIds(const std::vector<Rec>& b, const std::vector<Rec>& o, const std::vector<Rec>& t,
                            DiffKind kind, const char* conflictKey, std::map<int32_t, int32_t>& idmap, IdOf idOf,
                            SetId setId, Remap remap, Fields fields, TitleOf titleOf, const char* moveNote) {
    // Ids are the keys; when a list holds one id twice, the first record is the one compared.
    std::map<int32_t, const Rec*> mb, mo, mt;
    for (const auto& x : b) mb.emplace(idOf(x), &x);
    for (const auto& x : o) mo.emplace(idOf(x), &x);
    for (const auto& x : t) mt.emplace(idOf(x), &x);
    // Theirs' new ids: the same record added on both sides is one; another
    // one at an id ours took gets the smallest id nobody uses.
    std::set<int32_t> used;
    for (const auto& [id, x] : mo) used.insert(id);
    for (const auto& [id, x] : mt) used.insert(id);
    for (const auto& [id, x] : mb) used.insert(id);
    std::set<int32_t> unified;
    // Only ids added on both sides meet here. Example: base {1}, ours {1,2}, theirs {1,2} with a
    // different record at 2: used is {1,2}, so theirs' 2 becomes 3 and a note says so. The same
    // record at 2 on both sides is unified and kept once.
    for (const auto& [id, x] : mt) {
      if (mb.count(id) || !mo.count(id)) continue;
      if (*mo[id] == *x) {
        unified.insert(id);
        continue;
      }
      int32_t n = 1;
      while (used.count(n)) ++n;
      used.insert(n);
      idmap[id] = n;
      res_.notes.push_back(std::string(moveNote) + " " + DecStr(id) + " -> " + DecStr(n) + " " + titleOf(*x));
    }
    // References are remapped first, then the record gets the id idmap gave it, or keeps its own.
    auto their = [&](const Rec& x) {
      Rec r = remap(x);
      setId(r, Mapped(idmap, idOf(x)));
      return r;
    };
    std::vector<Rec> out;
    // Whole-list shortcuts: when ours kept the base list, theirs' list is the result; when theirs
    // kept it, ours' list is.
    if (o == b) {
      for (const auto& x : t) out.push_back(their(x));
      return out;
    }
    if (t == b) return o;
    // Result order: ours' records in ours' order, then theirs' additions in theirs' order.
    for (const auto& x : o) {
      int32_t id = idOf(x);
      auto ib = mb.find(id);
      if (ib == mb.end()) {
        out.push_back(x);
        continue;
      }
      auto it = mt.find(id);
      // Removed by theirs: dropped when ours left it as in the base, otherwise a conflict decides.
      if (it == mt.end()) {
        if (x == *ib->second) continue;
        if (RemovedVsChanged(false, Conflict(kind, id, titleOf(x), conflictKey))) out.push_back(x);
        continue;
      }
      // Theirs unchanged keeps ours; ours unchanged takes theirs whole; when both changed it, the
      // fields merge one by one, starting from ours.
      if (*it->second == *ib->second) {
        out.push_back(x);
      } else if (x == *ib->second) {
        out.push_back(their(*it->second));
      } else {
        Rec r = x;
        fields(r, *ib->second, x, their(*it->second), Conflict(kind, id, titleOf(x), ""));
        out.push_back(std::move(r));
      }
    }
    for (const auto& x : t) {
      int32_t id = idOf(x);
      // Skips what the first loop already handled: records ours still has from the base, and
      // records both sides added alike.
      if (mo.count(id) && (mb.count(id) || unified.count(id))) continue;
      auto ib = mb.find(id);
      // Present in the base but not in ours, so ours removed it.
      if (ib != mb.end()) {
        if (x == *ib->second) continue;
        if (!RemovedVsChanged(true, Conflict(kind, id, titleOf(x), conflictKey))) continue;
      }
      // A new record of theirs, possibly under the id idmap gave it.
      out.push_back(their(x));
    }
    return out;
  }

  void Groups() {
    R.Groups.items = MergeIds(
        B.Groups.items, O.Groups.items, T.Groups.items, DiffKind::Group, "group_conflict", gmap_,
        [](const TFilterRec& g) { return g.Id; }, [](TFilterRec& g, int32_t id) { g.Id = id; },
        [&](const TFilterRec& g) {
          TFilterRec r = g;
          // A parent that was renumbered in theirs follows its new id.
          r.ParentId = Mapped(gmap_, g.ParentId);
          return r;
        },
        [&](TFilterRec& r, const TFilterRec& b, const TFilterRec& o, const TFilterRec& t, MergeConflict w) {
          Field(r, b, o, t, [](const TFilterRec& g) { return g.Name; }, [](TFilterRec& x, const TFilterRec& y) { x.Name = y.Name; }, With(w, "name"));
          Field(r, b, o, t, [](const TFilterRec& g) { return g.ParentId; }, [](TFilterRec& x, const TFilterRec& y) { x.ParentId = y.ParentId; }, With(w, "parent"));
          Field(r, b, o, t, [](const TFilterRec& g) { return g.Masks; }, [](TFilterRec& x, const TFilterRec& y) { x.Masks = y.Masks; }, With(w, "masks"));
          Field(r, b, o, t, [](const TFilterRec& g) { return g.Marks; }, [](TFilterRec& x, const TFilterRec& y) { x.Marks = y.Marks; }, With(w, "marks"));
        },
        [](const TFilterRec& g) { return g.Name; }, "группа их");
    // A group whose parent is gone (removed on the other side) is a conflict;
    // settled, it moves under the root.
    for (auto& g : R.Groups.items) {
      // A parent can be missing when one side removed a group and the other kept or put a child
      // under it; this runs after MergeIds, so removals and new ids are final.
      if (g.ParentId == 0 || R.Groups.Find(g.ParentId)) continue;
      MergeConflict c = Conflict(DiffKind::Group, g.Id, g.Name, "parent");
      c.base = "-";
      c.ours = O.Groups.Find(g.ParentId) ? DecStr(g.ParentId) : "удалена";
      c.theirs = T.Groups.Find(g.ParentId) ? DecStr(g.ParentId) : "удалена";
      res_.conflicts.push_back(c);
      if (prefer_ == Prefer::None) failed_ = true;
      // The move to the root happens whatever the preference; without one the merge also fails.
      g.ParentId = 0;
    }
  }
  static MergeConflict With(MergeConflict c, const char* field) {
    c.field = field;
    return c;
  }

  void Archives() {
    R.Archives.items = MergeIds(
        B.Archives.items, O.Archives.items, T.Archives.items, DiffKind::Archive, "archive_conflict", amap_,
        [](const TTagArchive& a) { return a.ArcId; }, [](TTagArchive& a, int32_t id) { a.ArcId = id; },
        [](const TTagArchive& a) { return a; },
        [&](TTagArchive& r, const TTagArchive& b, const TTagArchive& o, const TTagArchive& t, MergeConflict w) {
          Field(r, b, o, t, [](const TTagArchive& a) { return a.Name; }, [](TTagArchive& x, const TTagArchive& y) { x.Name = y.Name; }, With(w, "name"));
          Field(r, b, o, t, [](const TTagArchive& a) { return a.Period; }, [](TTagArchive& x, const TTagArchive& y) { x.Period = y.Period; }, With(w, "period"));
          Field(r, b, o, t, [](const TTagArchive& a) { return a.Size; }, [](TTagArchive& x, const TTagArchive& y) { x.Size = y.Size; }, With(w, "records"));
          Field(r, b, o, t, [](const TTagArchive& a) { return a.Description; }, [](TTagArchive& x, const TTagArchive& y) { x.Description = y.Description; }, With(w, "description"));
        },
        [](const TTagArchive& a) { return a.Name; }, "архив их");
    // Archive names are unique: two archives that meet under one name.
    std::map<std::string, int32_t> names;
    // names keeps the first archive of each name; each later one with that name is reported
    // against it, its id as theirs and the first one's as ours.
    for (const auto& a : R.Archives.items) {
      auto [it, fresh] = names.emplace(a.Name, a.ArcId);
      if (fresh) continue;
      MergeConflict c = Conflict(DiffKind::Archive, a.ArcId, a.Name, "archive_name");
      c.ours = DecStr(it->second);
      c.theirs = DecStr(a.ArcId);
      res_.conflicts.push_back(c);
      failed_ = true;  // no preference makes two archives one
    }
  }

  void Messages() {
    // The six colours are compared and taken as one value, so a message never mixes colours from
    // both sides.
    auto colors = [](const TMessage& m) {
      return std::make_tuple(m.ClbInp, m.ClfInp, m.ClbOut, m.ClfOut, m.ClbAck, m.ClfAck);
    };
    R.Messages.items = MergeIds(
        B.Messages.items, O.Messages.items, T.Messages.items, DiffKind::Message, "message_conflict", mmap_,
        [](const TMessage& m) { return m.MesId; }, [](TMessage& m, int32_t id) { m.MesId = id; },
        [](const TMessage& m) { return m; },
        [&](TMessage& r, const TMessage& b, const TMessage& o, const TMessage& t, MergeConflict w) {
          Field(r, b, o, t, [](const TMessage& m) { return m.Name; }, [](TMessage& x, const TMessage& y) { x.Name = y.Name; }, With(w, "text"));
          Field(r, b, o, t, [](const TMessage& m) { return m.Alarm; }, [](TMessage& x, const TMessage& y) { x.Alarm = y.Alarm; }, With(w, "flags"));
          auto cb = colors(b), co = colors(o), ct = colors(t);
          if (Choose(cb == co, cb == ct, co == ct, [&] { return With(w, "colors"); }) == Pick::Theirs) {
            std::tie(r.ClbInp, r.ClfInp, r.ClbOut, r.ClfOut, r.ClbAck, r.ClfAck) = ct;
          }
          Field(r, b, o, t, [](const TMessage& m) { return m.EventType; }, [](TMessage& x, const TMessage& y) { x.EventType = y.EventType; }, With(w, "event_type"));
          Field(r, b, o, t, [](const TMessage& m) { return m.EventVal; }, [](TMessage& x, const TMessage& y) { x.EventVal = y.EventVal; }, With(w, "event_value"));
        },
        [](const TMessage& m) { return m.Name; }, "сообщение их");
  }

  // ---- blocks ---------------------------------------------------------------

  static bool SameIdentity(const TBaseDevice* a, const TBaseDevice* b) { return a && b && a->DevType == b->DevType; }

  MergeConflict BlockConflict(uint16_t addr, const std::string& field, const std::string& comp = {}) const {
    // Title and type come from ours, else the base, else theirs, whichever has a block at the
    // address.
    const TBaseDevice* d = O.Dev(addr) ? O.Dev(addr) : B.Dev(addr) ? B.Dev(addr) : T.Dev(addr);
    MergeConflict c = Conflict(DiffKind::Block, addr, d ? d->NameLine() : "", field, comp);
    if (d) c.type = d->DevType;
    return c;
  }

  // fromOurs_ records the address so that Order can start from ours' processing order.
  void PlaceOurs(uint16_t addr, const TBaseDevice& d) {
    R.Place(addr, CloneBlock(d));
    fromOurs_.insert(addr);
  }

  void Blocks() {
    // Every address any of the three uses is visited, since one side may reach past the others.
    const size_t slots = std::max({B.DeviceCount(), O.DeviceCount(), T.DeviceCount()});
    R.Reserve(O.DeviceCount());
    std::vector<uint16_t> floats, here, merges;
    for (size_t ai = 0; ai < slots; ++ai) {
      const uint16_t addr = static_cast<uint16_t>(ai);
      const TBaseDevice *b = B.Dev(addr), *o = O.Dev(addr), *t = T.Dev(addr);
      const bool oCont = SameIdentity(b, o), tCont = SameIdentity(b, t);
      const bool oNew = o && !oCont, tNew = t && !tCont;
      if (oNew) PlaceOurs(addr, *o);
      if (tNew) {
        // A block both sides added identically at one address is kept once (ours' copy), and
        // theirs' address maps to itself.
        if (oNew && SameSavedBlock(*o, *t))
          tmap_[addr] = addr;  // the same block added on both sides
        else
          floats.push_back(addr);
      }
      if (!b) continue;
      enum State { Removed, Unchanged, Changed };
      // Removed covers a missing block and one of another type; Unchanged compares what the file
      // saves.
      State os = !oCont ? Removed : SameSavedBlock(*b, *o) ? Unchanged : Changed;
      State ts = !tCont ? Removed : SameSavedBlock(*b, *t) ? Unchanged : Changed;
      // Removed on one side and unchanged or also removed on the other: gone. A block ours retyped
      // here was already placed above.
      if (os == Removed && ts != Changed) continue;
      if (ts == Removed && os != Changed) continue;
      if (os == Removed) {  // removed by ours, changed by theirs
        // If theirs' changed copy stays, it is handled like a new block of theirs, so it moves
        // when ours uses the address.
        if (RemovedVsChanged(true, BlockConflict(addr, "block_conflict"))) floats.push_back(addr);
        continue;
      }
      if (ts == Removed) {  // changed by ours, removed by theirs
        if (RemovedVsChanged(false, BlockConflict(addr, "block_conflict"))) PlaceOurs(addr, *o);
        continue;
      }
      // Ours' copy is placed in every remaining case; later, here replaces it with theirs' copy
      // and merges edits it.
      PlaceOurs(addr, *o);
      if (os == Unchanged && ts == Changed) here.push_back(addr);
      if (os == Changed && ts == Changed) merges.push_back(addr);
    }
    // Theirs' new blocks keep their address where the result has it free;
    // the others move to free ones, as a new block gets its slot.
    std::vector<uint16_t> moved;
    // Every float that can keep its own address is placed before any slot is allocated, so an
    // allocated slot never takes an address another float could keep.
    for (uint16_t a : floats) {
      if (R.Dev(a)) {
        moved.push_back(a);
        continue;
      }
      R.Place(a, CloneBlock(*T.Dev(a)));
      tmap_[a] = a;
    }
    for (uint16_t a : moved) {
      // Without a free address, theirs' block is left out and the merge fails whatever the
      // preference.
      BlockSlot slot = AllocBlockSlot(R);
      if (!slot.ok) {
        MergeConflict c = BlockConflict(a, "block");
        c.theirs = T.Dev(a)->NameLine();
        c.ours = "нет свободного адреса";
        res_.conflicts.push_back(c);
        failed_ = true;
        continue;
      }
      R.Place(slot.addr, CloneBlock(*T.Dev(a)));
      tmap_[a] = slot.addr;
      res_.notes.push_back("блок их " + Hex4(a) + " -> " + Hex4(slot.addr) + " " + T.Dev(a)->DevType + " " +
                           T.Dev(a)->NameLine());
    }
    // Unified blocks have a tmap_ entry but are not floats, so floatsAt_ lists only blocks
    // actually placed from theirs.
    for (uint16_t a : floats)
      if (tmap_.count(a)) floatsAt_[tmap_[a]] = a;
    // Now that every address of theirs is known, theirs' references follow.
    for (const auto& [r, a] : floatsAt_) RemapTheirs(r);
    for (uint16_t a : here) {
      // here holds blocks ours left alone and theirs changed, so theirs' version replaces ours' at
      // the same address.
      R.Place(a, CloneBlock(*T.Dev(a)));
      RemapTheirs(a);
    }
    for (uint16_t a : merges) MergeBlock(a);
  }

  // Applies Their to each component in place; the block must still hold theirs' own numbers.
  void RemapTheirs(uint16_t r) {
    TBaseDevice* d = R.Edit(r);
    for (auto& c : d->Comps) c = Their(c);
  }

  void MergeBlock(uint16_t addr) {
    // Called only where base, ours and theirs all hold a block of one type and both sides changed
    // it; r starts as ours' copy.
    const TBaseDevice &b = *B.Dev(addr), &o = *O.Dev(addr), &t = *T.Dev(addr);
    TBaseDevice& r = *R.Edit(addr);
    // Header fields compare in the form the file keeps (trimmed tag, blank as empty, saved command
    // list) but copy theirs' raw value.
    auto hdr = [&](const char* key, auto get, auto set) {
      auto vb = get(b), vo = get(o), vt = get(t);
      auto c = [&] { return Values(BlockConflict(addr, key), vb, vo, vt); };
      if (Choose(vb == vo, vb == vt, vo == vt, c) == Pick::Theirs) set(r, t);
    };
    hdr("name", [](const TBaseDevice& d) { return d.Name; }, [](TBaseDevice& x, const TBaseDevice& y) { x.Name = y.Name; });
    hdr("tag_name", [](const TBaseDevice& d) { return Trim(d.TagName); }, [](TBaseDevice& x, const TBaseDevice& y) { x.TagName = y.TagName; });
    hdr("description", [](const TBaseDevice& d) { return Blankless(d.Descr); }, [](TBaseDevice& x, const TBaseDevice& y) { x.Descr = y.Descr; });
    hdr("groups", [](const TBaseDevice& d) { return Blankless(d.GroupStr); }, [](TBaseDevice& x, const TBaseDevice& y) { x.GroupStr = y.GroupStr; });
    hdr("com_thread", [](const TBaseDevice& d) { return d.ComThread; }, [](TBaseDevice& x, const TBaseDevice& y) { x.ComThread = y.ComThread; });
    hdr("command_list", [](const TBaseDevice& d) { return SavedCmdList(d.CmdList); }, [](TBaseDevice& x, const TBaseDevice& y) { x.CmdList = y.CmdList; });

    // Components: a side that changed their set (or the state the type keeps
    // with them) gives the shape; the fields of the components the base had
    // merge one by one.
    bool sameO = false, sameT = false;
    // Each align gives, for every base component, its index on that side or -1; sameO and sameT
    // are true when that side's list matches the base one to one.
    std::vector<int> alignO = AlignComps(b, o, &sameO), alignT = AlignComps(b, t, &sameT);
    // A side reshapes when its component list, or the extra state its type keeps, differs from the
    // base.
    const bool shapeO = !sameO || !SameTypeState(b, o), shapeT = !sameT || !SameTypeState(b, t);
    std::vector<TDevComp> theirs;
    for (const auto& c : t.Comps) theirs.push_back(Their(c));
    auto takeTheirsShape = [&] {
      r.Comps = theirs;
      r.CopyTypeState(t);
    };
    // Both reshaped: equal shapes (same count, same type state, saved components equal once
    // theirs' are remapped) need nothing, since r already holds ours. Otherwise one side's whole
    // list wins, ours unless theirs is preferred.
    if (shapeO && shapeT) {
      bool same = o.Comps.size() == theirs.size() && BodyEqual(o, t);
      for (size_t i = 0; same && i < theirs.size(); ++i) same = SameSavedComp(o.Comps[i], theirs[i]);
      if (same) return;
      MergeConflict c = BlockConflict(addr, "components");
      c.base = CompNames(b);
      c.ours = CompNames(o);
      c.theirs = CompNames(t);
      res_.conflicts.push_back(c);
      if (prefer_ == Prefer::None) failed_ = true;
      if (prefer_ == Prefer::Theirs) takeTheirsShape();
      return;
    }
    // When only one side reshaped, its list is the frame (ours when neither did), and the other
    // side's edits are folded in per base component; the other side still matches the base one to
    // one, so index i serves for both.
    const bool theirsShape = shapeT;
    if (theirsShape) takeTheirsShape();
    const std::vector<int>& align = theirsShape ? alignT : alignO;
    for (size_t i = 0; i < b.Comps.size(); ++i) {
      const TDevComp& cb = b.Comps[i];
      const TDevComp& other = theirsShape ? o.Comps[i] : theirs[i];
      const std::string compName = Trim(cb.Name);
      if (align[i] < 0) {
        // The shaping side removed it; the other side changed it.
        if (SameSavedComp(cb, theirsShape ? o.Comps[i] : t.Comps[i])) continue;
        MergeConflict c = BlockConflict(addr, "components", compName);
        c.base = "есть";
        c.ours = theirsShape ? "изменён" : "удалён";
        c.theirs = theirsShape ? "удалён" : "изменён";
        res_.conflicts.push_back(c);
        if (prefer_ == Prefer::None) failed_ = true;
        // If the preference favours the side that changed the component, that side's whole list
        // and state replace the result's, components merged so far included, and the merge of this
        // block ends.
        if (prefer_ == (theirsShape ? Prefer::Ours : Prefer::Theirs)) {
          if (theirsShape) {
            r.Comps = o.Comps;
            r.CopyTypeState(o);
          } else {
            takeTheirsShape();
          }
          return;
        }
        continue;
      }
      const size_t j = static_cast<size_t>(align[i]);
      TDevComp& cr = r.Comps[j];
      const TDevComp& co = theirsShape ? other : o.Comps[j];
      const TDevComp& ct = theirsShape ? theirs[j] : other;
      const TDevComp& rawT = theirsShape ? t.Comps[j] : t.Comps[i];
      for (const auto& f : CompFields()) {
        // Whether theirs changed the field is seen on their own numbers.
        auto c = [&] {
          MergeConflict m = BlockConflict(addr, f.key, compName);
          m.base = CompFieldText(B, cb, f.key);
          m.ours = CompFieldText(O, co, f.key);
          m.theirs = CompFieldText(T, rawT, f.key);
          return m;
        };
        Pick p = Choose(f.same(cb, co), f.same(cb, rawT), f.same(co, ct), c);
        // The field is copied from the picked side into the result component, whichever side's
        // value it started with.
        f.copy(cr, p == Pick::Theirs ? ct : co);
      }
    }
  }

  static bool BodyEqual(const TBaseDevice& a, const TBaseDevice& b) { return SameTypeState(a, b); }

  // ---- processing order ------------------------------------------------------

  void Order() {
    // Starts from ours' processing order, limited to blocks the result holds from ours.
    std::vector<uint16_t> seq;
    for (uint16_t a : BlocksInOrder(O))
      if (fromOurs_.count(a) && R.Dev(a)) seq.push_back(a);
    std::vector<uint16_t> theirsSeq = BlocksInOrder(T);
    // MovedInOrder gives only blocks whose place relative to the others changed, so renumbering
    // alone moves nothing here.
    std::vector<uint16_t> movedT = MovedInOrder(B, T), movedOList = MovedInOrder(B, O);
    std::set<uint16_t> movedTSet(movedT.begin(), movedT.end()), movedO(movedOList.begin(), movedOList.end());
    // Returns the nearest element before x in s for which counts holds, or -1.
    auto pred = [](const std::vector<uint16_t>& s, uint16_t x, const std::function<bool(uint16_t)>& counts) {
      auto it = std::find(s.begin(), s.end(), x);
      while (it != s.begin()) {
        --it;
        if (counts(*it)) return static_cast<int32_t>(*it);
      }
      return -1;
    };
    for (size_t k = 0; k < theirsSeq.size(); ++k) {
      uint16_t x = theirsSeq[k];
      // Only blocks theirs moved and the result holds from ours are replayed here; theirs' new
      // blocks are appended afterwards.
      if (!movedTSet.count(x) || !fromOurs_.count(x) || floatsAt_.count(x)) continue;
      // Theirs' predecessor must be a block the sequence has, looked up in the result's numbers
      // through TA.
      auto inSeq = [&](uint16_t a) { return a != x && std::find(seq.begin(), seq.end(), TA(a)) != seq.end(); };
      int32_t pt = pred(theirsSeq, x, inSeq);
      if (movedO.count(x)) {
        // Both moved it: equal predecessors mean the same move. A different one is a forced
        // conflict, and ours' place is kept unless theirs wins.
        int32_t po = pred(seq, x, [&](uint16_t a) { return a != x; });
        int32_t ptR = pt < 0 ? -1 : TA(static_cast<uint16_t>(pt));
        if (po == ptR) continue;
        std::vector<int32_t> rb = OrderRanks(B), ro = OrderRanks(O), rt = OrderRanks(T);
        auto c = [&] {
          MergeConflict m = BlockConflict(x, "order");
          // The conflict shows each side's processing index in hexadecimal.
          m.base = Hex4(static_cast<unsigned>(rb[x]));
          m.ours = Hex4(static_cast<unsigned>(ro[x]));
          m.theirs = Hex4(static_cast<unsigned>(rt[x]));
          return m;
        };
        if (Choose(false, false, false, c) != Pick::Theirs) continue;
      }
      // x is put back right after theirs' predecessor, or at the front when theirs has it first.
      // Example: seq 3,7,9 with theirs putting 9 after 3 gives 3,9,7.
      seq.erase(std::find(seq.begin(), seq.end(), x));
      auto at = pt < 0 ? seq.begin() : std::find(seq.begin(), seq.end(), TA(static_cast<uint16_t>(pt))) + 1;
      seq.insert(at, x);
    }
    // Theirs' new blocks follow every other, in theirs' order (as a new
    // block takes the order after the last).
    for (uint16_t a : theirsSeq) {
      // floatsAt_ is keyed by result address, so theirs' address is looked for among its values.
      auto it = std::find_if(floatsAt_.begin(), floatsAt_.end(), [&](const auto& kv) { return kv.second == a; });
      if (it != floatsAt_.end()) seq.push_back(it->first);
    }
    // Orders become 0 to n-1 along the sequence; only blocks whose number changes are edited.
    for (size_t i = 0; i < seq.size(); ++i)
      if (R.Dev(seq[i])->Order != i) R.Edit(seq[i])->Order = static_cast<uint16_t>(i);
  }

  // ---- tag names of theirs' new blocks ------------------------------------------

  void TagNames() {
    // Only theirs' new blocks can clash with names ours already uses, so only they are renamed.
    for (const auto& [r, a] : floatsAt_) {
      TBaseDevice* d = R.Edit(r);
      std::string old = d->TagName;
      std::string tag = Trim(old);
      // UniqueTagName adjusts tag and reports whether it had to.
      bool renamed = UniqueTagName(R, d->DevType, tag, r);
      std::vector<std::string> derived;
      // The OPC names derived from the old tag are taken before TagName changes, to find
      // components whose names simply followed the tag.
      for (size_t i = 0; i < d->Comps.size(); ++i) derived.push_back(d->MakeOpcTagName(i, false));
      if (renamed) {
        d->TagName = TranslitTagName(tag);
        res_.notes.push_back("блок " + Hex4(r) + ": имя тега " + old + " -> " + d->TagName);
      }
      for (size_t i = 0; i < d->Comps.size(); ++i) {
        TDevComp& c = d->Comps[i];
        if (!c.IsTag) continue;
        bool follows = renamed && c.OpcTagName() == derived[i];
        // A tag component gets a new name when its name followed the renamed block tag, or when
        // that name is already taken in the result.
        if (follows || OpcNameTaken(R, c.OpcTagName(), &c)) c.SetOpcTagName(d->MakeOpcTagName(i, true));
      }
    }
  }

  // ---- schemas -------------------------------------------------------------------

  TslSchema TheirSchema(const TslSchema& s) const {
    // Puts theirs' schema into the result's numbers: the group through gmap_, brick and line block
    // addresses through tmap_; so Schemas must run after Groups and Blocks.
    TslSchema r = s;
    r.GroupId = Mapped(gmap_, s.GroupId);
    for (auto& b : r.Bricks) b.Addr = TA(b.Addr);
    for (auto& l : r.Lines) {
      l.OutAddr = TA(l.OutAddr);
      l.InAddr = TA(l.InAddr);
    }
    return r;
  }

  // Bricks and lines follow the blocks and their references, which Build
  // keeps in step: one removed on a side is gone, whatever the other did to
  // its layout. The same layout changed differently is a conflict.
  template <class Item, class Key, class Same, class Copy, class Where>
  std::vector<Item> MergeKeyed(const std::vector<Item>& b, const std::vector<Item>& o, const std::vector<Item>& t,
                               Key key, Same same, Copy copy, Where where) {
    using K = decltype(key(b.front()));
    // Items are keyed (a brick by block address, a line by its two ends); for a repeated key the
    // first item is used.
    std::map<K, const Item*> mb, mt;
    for (const auto& x : b) mb.emplace(key(x), &x);
    for (const auto& x : t) mt.emplace(key(x), &x);
    std::set<K> inOurs;
    std::vector<Item> out;
    for (const auto& x : o) {
      K k = key(x);
      inOurs.insert(k);
      auto ib = mb.find(k), it = mt.find(k);
      if (it == mt.end()) {
        if (ib == mb.end()) out.push_back(x);  // ours' new
        continue;                              // removed by theirs
      }
      Item r = x;
      const Item* pb = ib == mb.end() ? nullptr : ib->second;
      // With no base item (both sides added it), only equal layouts agree; different ones
      // conflict.
      bool sb = pb && same(*pb, x), st = pb && same(*pb, *it->second), ot = same(x, *it->second);
      if (Choose(sb, st, ot, [&] { return where(x); }) == Pick::Theirs) copy(r, *it->second);
      out.push_back(std::move(r));
    }
    // Theirs' items that ours lacks but the base has were removed by ours and stay removed.
    for (const auto& x : t)
      if (!inOurs.count(key(x)) && !mb.count(key(x))) out.push_back(x);  // theirs' new
    return out;
  }

  void MergeSchema(TslSchema& r, const TslSchema& b, const TslSchema& o, const TslSchema& t) {
    // Conflicts of this schema carry ours' group id and alias.
    MergeConflict w = Conflict(DiffKind::Schema, o.GroupId, o.Alias, "");
    Field(r, b, o, t, [](const TslSchema& s) { return s.Alias; }, [](TslSchema& x, const TslSchema& y) { x.Alias = y.Alias; }, With(w, "alias"));
    // Width and height compare as one "WxH" text and are taken together.
    Field(r, b, o, t, [](const TslSchema& s) { return DecStr(s.Width) + "x" + DecStr(s.Height); },
          [](TslSchema& x, const TslSchema& y) { x.Width = y.Width, x.Height = y.Height; }, With(w, "size"));
    Field(r, b, o, t, [](const TslSchema& s) { return s.DoubleBuffered; }, [](TslSchema& x, const TslSchema& y) { x.DoubleBuffered = y.DoubleBuffered; }, With(w, "double_buffered"));
    Field(r, b, o, t, [](const TslSchema& s) { return s.Printable; }, [](TslSchema& x, const TslSchema& y) { x.Printable = y.Printable; }, With(w, "printable"));
    auto pos = [](const TslBrick& x) { return DecStr(x.Left) + "," + DecStr(x.Top); };
    r.Bricks = MergeKeyed(
        b.Bricks, o.Bricks, t.Bricks, [](const TslBrick& x) { return x.Addr; },
        [](const TslBrick& x, const TslBrick& y) {
          // Layout means position and pin filters; a pick of theirs copies the whole brick.
          return x.Left == y.Left && x.Top == y.Top && x.UsePinFilter == y.UsePinFilter &&
                 x.UseGlobalPinFilter == y.UseGlobalPinFilter && x.PinIncl == y.PinIncl && x.PinExcl == y.PinExcl;
        },
        [](TslBrick& x, const TslBrick& y) { x = y; },
        [&](const TslBrick& x) {
          MergeConflict c = With(w, "brick_moved");
          c.component = Hex4(x.Addr);
          int bi = b.BrickOf(x.Addr), ti = t.BrickOf(x.Addr);
          c.base = bi < 0 ? "" : pos(b.Bricks[static_cast<size_t>(bi)]);
          c.ours = pos(x);
          c.theirs = ti < 0 ? "" : pos(t.Bricks[static_cast<size_t>(ti)]);
          return c;
        });
    r.Lines = MergeKeyed(
        b.Lines, o.Lines, t.Lines, [](const TslLine& l) { return LineKey{l.OutAddr, l.OutComp, l.InAddr, l.InComp}; },
        [](const TslLine& x, const TslLine& y) { return x.Points == y.Points; },
        [](TslLine& x, const TslLine& y) { x.Points = y.Points; },
        [&](const TslLine& l) {
          MergeConflict c = With(w, "line_route");
          c.component = Hex4(l.OutAddr) + "." + DecStr(l.OutComp) + " -> " + Hex4(l.InAddr) + "." + DecStr(l.InComp);
          return c;
        });
    // Comments: paired with the base's by content; one removed is gone.
    std::vector<int> po = MatchComments(b.Comments, o.Comments), pt = MatchComments(b.Comments, t.Comments);
    std::vector<TslComment> comments;
    // A base comment survives only when both sides still pair with it; either side dropping it
    // drops it.
    for (size_t i = 0; i < b.Comments.size(); ++i) {
      if (po[i] < 0 || pt[i] < 0) continue;
      const TslComment &co = o.Comments[static_cast<size_t>(po[i])], &ct = t.Comments[static_cast<size_t>(pt[i])];
      auto c = [&] {
        MergeConflict m = With(w, "comment_changed");
        m.base = b.Comments[i].Caption;
        m.ours = co.Caption;
        m.theirs = ct.Caption;
        return m;
      };
      comments.push_back(Choose(b.Comments[i] == co, b.Comments[i] == ct, co == ct, c) == Pick::Theirs ? ct : co);
    }
    // The comments of a side that pair with no base comment are that side's additions.
    auto added = [](const std::vector<TslComment>& side, const std::vector<int>& pairs) {
      std::vector<bool> paired(side.size(), false);
      for (int j : pairs)
        if (j >= 0) paired[static_cast<size_t>(j)] = true;
      std::vector<TslComment> out;
      for (size_t j = 0; j < side.size(); ++j)
        if (!paired[j]) out.push_back(side[j]);
      return out;
    };
    auto newO = added(o.Comments, po), newT = added(t.Comments, pt);
    for (const auto& c : newO) comments.push_back(c);
    // A comment both sides added identically is kept once.
    for (const auto& c : newT)
      if (std::find(newO.begin(), newO.end(), c) == newO.end()) comments.push_back(c);
    r.Comments = std::move(comments);
  }

  void Schemas() {
    // Schemas are matched by group id; theirs holds theirs' schemas in the result's numbers, and
    // rawT is compared with the base to tell whether theirs changed anything.
    const auto &b = B.Schemas.Items, &o = O.Schemas.Items, &rawT = T.Schemas.Items;
    std::vector<TslSchema> theirs;
    for (const auto& s : rawT) theirs.push_back(TheirSchema(s));
    if (o == b) {
      R.Schemas.Items = theirs;
      return;
    }
    if (rawT == b) {
      R.Schemas.Items = o;
      return;
    }
    auto find = [](const std::vector<TslSchema>& v, int32_t g) -> int {
      for (size_t i = 0; i < v.size(); ++i)
        if (v[i].GroupId == g) return static_cast<int>(i);
      return -1;
    };
    std::vector<TslSchema> out;
    // A schema both sides added under one group merges against an empty schema, so equal values
    // agree and different ones conflict.
    const TslSchema empty;
    for (const auto& so : o) {
      int ib = find(b, so.GroupId), it = find(theirs, so.GroupId);
      const TslSchema* sb = ib < 0 ? nullptr : &b[static_cast<size_t>(ib)];
      // Absent from theirs: ours' new schema stays; one theirs removed is dropped if ours left it
      // as in the base, otherwise a conflict decides.
      if (it < 0) {
        if (!sb) out.push_back(so);  // ours' new
        if (!sb || so == *sb) continue;
        if (RemovedVsChanged(false, Conflict(DiffKind::Schema, so.GroupId, so.Alias, "schema_conflict")))
          out.push_back(so);
        continue;
      }
      const TslSchema& st = theirs[static_cast<size_t>(it)];
      // Theirs unchanged keeps ours; ours unchanged takes theirs; otherwise the schema merges
      // field by field, starting from ours.
      if (sb && rawT[static_cast<size_t>(it)] == *sb) {
        out.push_back(so);
      } else if (sb && so == *sb) {
        out.push_back(st);
      } else {
        TslSchema r = so;
        MergeSchema(r, sb ? *sb : empty, so, st);
        out.push_back(std::move(r));
      }
    }
    for (size_t i = 0; i < theirs.size(); ++i) {
      const TslSchema& st = theirs[i];
      // Left here are theirs' new schemas, and those ours removed, which come back only if theirs
      // changed them and wins the conflict.
      if (find(o, st.GroupId) >= 0) continue;
      int ib = find(b, st.GroupId);
      if (ib >= 0) {
        if (rawT[i] == b[static_cast<size_t>(ib)]) continue;
        if (!RemovedVsChanged(true, Conflict(DiffKind::Schema, st.GroupId, st.Alias, "schema_conflict"))) continue;
      }
      out.push_back(st);
    }
    R.Schemas.Items = std::move(out);
  }

  // ---- integrity -------------------------------------------------------------------

  static bool Broken(const TProject& p, const TDevComp& c) {
    // Only inputs naming a block count: one is broken when that block is gone from p or has no
    // output numbered RefNum.
    if (!c.IsInp || !c.RefersToBlock()) return false;
    const TBaseDevice* s = p.Dev(c.RefAddr);
    return !s || s->FindOutput(c.RefNum) < 0;
  }

  static bool BrokenIn(const TProject& p, uint16_t addr, size_t comp) {
    const TBaseDevice* d = p.Dev(addr);
    return d && comp < d->Comps.size() && Broken(p, d->Comps[comp]);
  }

  // Every input must name an existing output, unless its side already had it
  // so (the merge does not mend what it was given).
  void Integrity() {
    for (size_t ai = 0; ai < R.DeviceCount(); ++ai) {
      const TBaseDevice* d = R.Dev(static_cast<unsigned>(ai));
      if (!d) continue;
      for (size_t i = 0; i < d->Comps.size(); ++i) {
        const TDevComp& c = d->Comps[i];
        if (!Broken(R, c)) continue;
        auto f = floatsAt_.find(static_cast<uint16_t>(ai));
        // given means the input was already broken where it came from: theirs' block at its own
        // address for new blocks of theirs, either side at the same address otherwise.
        bool given = f != floatsAt_.end() ? BrokenIn(T, f->second, i)
                                          : BrokenIn(O, static_cast<uint16_t>(ai), i) || BrokenIn(T, static_cast<uint16_t>(ai), i);
        if (given) continue;
        MergeConflict m = Conflict(DiffKind::Block, static_cast<int32_t>(ai), d->NameLine(), "integrity", Trim(c.Name));
        m.type = d->DevType;
        m.ours = Hex4(c.RefAddr) + "." + Hex2(c.RefNum);
        m.theirs = "блок удалён или не имеет такого выхода";
        res_.conflicts.push_back(m);
        // Without a preference the broken input is left as it is and the merge fails.
        if (prefer_ == Prefer::None) {
          failed_ = true;
          continue;
        }
        // Settled as removing a block settles it: the input becomes empty.
        TDevComp& e = R.Edit(static_cast<unsigned>(ai))->Comps[i];
        e.RefAddr = kRefEmpty;
        e.RefNum = 0;
      }
    }
  }

  const TProject &B, &O, &T;
  TProject& R;
  Prefer prefer_;
  MergeResult& res_;
  // Set by each conflict left unsettled; Run stores its negation in res_.ok.
  bool failed_ = false;
  std::map<uint16_t, uint16_t> tmap_;       // theirs' address -> the result's
  // Theirs' group, archive and message ids mapped to the result's, only for the ids MergeIds had
  // to renumber.
  std::map<int32_t, int32_t> gmap_, amap_, mmap_;
  std::set<uint16_t> fromOurs_;             // result addresses that hold ours' blocks
  std::map<uint16_t, uint16_t> floatsAt_;   // result address -> theirs' address of theirs' new blocks
};

}  // namespace

// With oursMove the Merger takes ours as its theirs, so ours' additions are the ones renumbered
// and moved. The preference, the ours and theirs of each conflict, and the side word in the notes
// are exchanged back, so each side is still named as the user knows it.
MergeResult MergeProjects(const TProject& base, const TProject& ours, const TProject& theirs, TProject& out,
                          const MergeOptions& options) {
  MergeResult res;
  if (!options.oursMove) {
    Merger(base, ours, theirs, out, options.prefer, res).Run();
    return res;
  }
  // Sides exchanged: ours' new things move; what the user reads keeps its names.
  Prefer swapped = options.prefer == Prefer::Ours     ? Prefer::Theirs
                   : options.prefer == Prefer::Theirs ? Prefer::Ours
                                                      : Prefer::None;
  Merger(base, theirs, ours, out, swapped, res).Run();
  for (auto& c : res.conflicts) std::swap(c.ours, c.theirs);
  // Every " их " in a note becomes " наш "; the notes the Merger writes use that word for the side
  // whose records moved.
  for (auto& n : res.notes) n = ReplaceAll(n, " их ", " наш ");
  return res;
}

// One entry per conflict, each line ending CR LF: a heading (a block's hex address, type and
// title; the settings caption alone; or kind caption, id and title), the component and field
// caption, then the base, ours and theirs values, indented.
std::string ConflictText(const std::vector<MergeConflict>& conflicts) {
  std::string out;
  for (const auto& c : conflicts) {
    std::string head;
    switch (c.kind) {
      case DiffKind::Block: head = Hex4(static_cast<unsigned>(c.id)) + " " + c.type + " " + c.title; break;
      case DiffKind::Settings: head = KindCaption(c.kind); break;
      default: head = std::string(KindCaption(c.kind)) + ": " + DecStr(c.id) + " " + c.title;
    }
    out += head + "\r\n";
    out += "  " + (c.component.empty() ? "" : c.component + ": ") + FieldCaption(c.field) + "\r\n";
    out += "    база: " + c.base + "\r\n";
    out += "    наши: " + c.ours + "\r\n";
    out += "    их:   " + c.theirs + "\r\n";
  }
  return out;
}

}  // namespace mv
