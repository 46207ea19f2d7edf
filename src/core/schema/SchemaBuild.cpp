/*
 * Builds a schema's contents from the project, keeping what the user arranged. There is one brick
 * per block of the schema's group, with pins filtered by the global and the brick's own masks. New
 * bricks are placed on a grid of free cells, lines are drawn between shown pins, and marks are
 * made for connections that leave the schema; routes and junctions are then refreshed. Build and
 * SyncSchemas both run BuildWith, which runs the steps in this order: prune bricks, Rebuild them,
 * place new ones, index, SyncLines, MakeMarks, Route, ComputeJunctions. SyncSchemas builds one
 * TOutputDevice consumer index and shares it across every schema it rebuilds.
 */
#include "SchemaBuild.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "../model/Groups.h"
#include "../model/Project.h"
#include "../text/Str.h"
#include "Geometry.h"
#include "PinFilter.h"
#include "TextMetrics.h"

namespace mv {

// Without metrics of its own, the environment measures captions with the shared SchemaFont.
const TextMetrics& SchemaEnv::Font() const { return Metrics ? *Metrics : SchemaFont(); }

// --- Consumer index --------------------------------------------------------

TOutputDevice::TOutputDevice(const TProject& p) {
  // The table is indexed by the source block address, then by the source component index that
  // FindOutput returns. For example, input i of block 5 referring to block 2, number 7, where
  // FindOutput(7) is 3, lands in table_[2][3] as {5, its number, i, inverted}.
  table_.resize(p.DeviceCount());
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      if (!c.IsInp || !c.RefersToBlock()) continue;
      const TBaseDevice* src = p.Dev(c.RefAddr);
      if (!src) continue;
      int out = src->FindOutput(c.RefNum);
      if (out < 0) continue;
      auto& comps = table_[c.RefAddr];
      // A source's list grows lazily to its component count, so only blocks that something
      // consumes get entries.
      if (comps.size() < src->Comps.size()) comps.resize(src->Comps.size());
      comps[static_cast<size_t>(out)].push_back({d->Addr, c.Num, static_cast<int32_t>(i), c.Invertor != 0});
    }
  }
}

const std::vector<TOutputDeviceComp>& TOutputDevice::Of(uint16_t addr, int32_t comp) const {
  static const std::vector<TOutputDeviceComp> none;
  // Unknown addresses and out-of-range components get the static empty list, so the returned
  // reference always stays valid.
  if (addr >= table_.size() || comp < 0 || static_cast<size_t>(comp) >= table_[addr].size()) return none;
  return table_[addr][static_cast<size_t>(comp)];
}

// --- Bricks ----------------------------------------------------------------

void Rebuild(const TProject& p, TslBrick& b, const SchemaEnv& env) {
  // The pin chosen for a connection stays chosen.
  int32_t selIn = -1, selOut = -1;
  // The selection is remembered by component index, not pin position, because filtering below can
  // renumber the pins.
  for (const auto& pin : b.InputPins)
    if (pin.PinSelected) selIn = pin.CompIndex;
  for (const auto& pin : b.OutputPins)
    if (pin.PinSelected) selOut = pin.CompIndex;
  b.InputPins.clear();
  b.OutputPins.clear();
  const TBaseDevice* d = p.Dev(b.Addr);
  // A brick whose block is gone keeps only its two pin zones (20 wide), the height of zero pins,
  // and no pins or command-list flag.
  if (!d) {
    b.Width = 2 * kPinZone;
    b.Height = BrickHeight(0, 0);
    b.HasCmdList = false;
    return;
  }
  // The global filter of the type first, then the brick's own: the lists add up.
  std::string incl, excl;
  // The global lists come first and the brick's own are appended, each ended by CR LF so the last
  // mask of one list cannot run into the first of the next. Appending widens both the include and
  // the exclude side, since any matching mask counts.
  if (b.UseGlobalPinFilter && env.GlobalFilter)
    if (const TslGlobalPinFilterRec* g = env.GlobalFilter->Find(d->DevType)) {
      incl += g->PinIncl + "\r\n";
      excl += g->PinExcl + "\r\n";
    }
  if (b.UsePinFilter) {
    incl += b.PinIncl + "\r\n";
    excl += b.PinExcl + "\r\n";
  }
  const TextMetrics& font = env.Font();
  int32_t widestIn = 0, widestOut = 0;
  for (size_t i = 0; i < d->Comps.size(); ++i) {
    const TDevComp& c = d->Comps[i];
    // Input components become input pins, and other components flagged IsVar become output pins;
    // everything else gets no pin.
    if (!c.IsInp && !c.IsVar) continue;
    std::string caption = Trim(c.Name);
    if (!PinPasses(caption, incl, excl)) continue;
    TslBrickPin pin;
    pin.CompIndex = static_cast<int32_t>(i);
    pin.PinCaption = std::move(caption);
    if (c.IsInp) {
      // The Y comes from the count of pins already kept, so filtered-out components leave no gaps
      // in the column.
      pin.PinY = PinY(b.InputPins.size());
      pin.PinInverted = c.Invertor != 0;
      pin.PinSelected = pin.CompIndex == selIn;
      widestIn = std::max(widestIn, font.Width(pin.PinCaption));
      b.InputPins.push_back(std::move(pin));
    } else {
      pin.PinY = PinY(b.OutputPins.size());
      pin.PinSelected = pin.CompIndex == selOut;
      widestOut = std::max(widestOut, font.Width(pin.PinCaption));
      b.OutputPins.push_back(std::move(pin));
    }
  }
  b.Height = BrickHeight(b.InputPins.size(), b.OutputPins.size());
  // For captions 40 and 25 pixels wide this gives 95: the two caption columns plus the pin zones
  // and spacing.
  b.Width = widestOut + widestIn + 30;
  b.HasCmdList = !IsBlank(d->CmdList);
}

// --- Placement -------------------------------------------------------------

namespace {
constexpr int32_t kCellX = 80, kCellY = 128, kGridStart = 32, kCanvasMargin = 60;
}

// The cells are (32 + 80 col, 32 + 128 row): a column while the cell ends
// 60 pixels before the canvas's right edge (the first always), a row while
// it starts no later than 60 pixels before the bottom edge.
BrickPlacer::BrickPlacer(const TslSchema& s) {
  // Example: a canvas 800 × 600 gives (800−60−32−80)/80 = 7, so 8 columns, the last ending at 672
  // ≤ 740; and (600−60−32)/128 = 3, so 4 rows, the last starting at 416 ≤ 540. The max keeps one
  // column and one row on a tiny canvas.
  cols_ = 1 + std::max(0, (s.Width - kCanvasMargin - kGridStart - kCellX) / kCellX);
  rows_ = 1 + std::max(0, (s.Height - kCanvasMargin - kGridStart) / kCellY);
  const size_t cells = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
  // taken_ marks cells already handed out by Next; near_ buckets box indices by cell so Clear
  // checks only nearby boxes.
  taken_.assign(cells, 0);
  near_.resize(cells);
  auto add = [&](int32_t left, int32_t top, int32_t width, int32_t height) {
    // Boxes without area are not filed and can never block a cell.
    if (width <= 0 || height <= 0) return;
    const auto index = static_cast<uint32_t>(boxes_.size());
    boxes_.push_back({left, top, left + width, top + height});
    // Filed under every cell the box reaches into; boxes beyond the grid
    // under the cells at its edge.
    for (int32_t r = RowOf(top); r <= RowOf(top + height - 1); ++r)
      for (int32_t c = ColOf(left); c <= ColOf(left + width - 1); ++c) near_[Cell(c, r)].push_back(index);
  };
  for (const auto& b : s.Bricks) add(b.Left, b.Top, b.Width, b.Height);
  for (const auto& c : s.Comments) add(c.Left, c.Top, c.Width, c.Height);
}

int32_t BrickPlacer::ColOf(int32_t x) const {
  // Coordinates before the grid fall into cell 0, and coordinates past it fall into the last cell,
  // so every box is filed somewhere.
  if (x < kGridStart) return 0;
  return std::min(cols_ - 1, (x - kGridStart) / kCellX);
}

int32_t BrickPlacer::RowOf(int32_t y) const {
  if (y < kGridStart) return 0;
  return std::min(rows_ - 1, (y - kGridStart) / kCellY);
}

// The cell and the new brick in it, together, touch none of the boxes.
bool BrickPlacer::Clear(int32_t col, int32_t row, int32_t width, int32_t height) const {
  const int32_t left = kGridStart + col * kCellX, top = kGridStart + row * kCellY;
  // The area tested is one cell or the brick's own size, whichever is larger, so a big brick
  // checks every cell it would spill into.
  const int32_t right = left + std::max(kCellX, width), bottom = top + std::max(kCellY, height);
  for (int32_t r = row; r <= RowOf(bottom - 1); ++r)
    for (int32_t c = col; c <= ColOf(right - 1); ++c)
      for (uint32_t i : near_[Cell(c, r)]) {
        const Box& b = boxes_[i];
        // Strict comparisons let boxes that only share an edge sit side by side.
        if (b.left < right && left < b.right && b.top < bottom && top < b.bottom) return false;
      }
  return true;
}

TslPoint BrickPlacer::Next(int32_t width, int32_t height) {
  // Every cell is tried once at most; on a full canvas the brick goes to the
  // cell it has come to.
  const size_t cells = taken_.size();
  auto advance = [&] {
    if (++col_ >= cols_) {
      col_ = 0;
      if (++row_ >= rows_) row_ = 0;
    }
  };
  // The loop skips taken or blocked cells, wrapping from the last row to the first, and gives up
  // after one pass over all cells. Only the start cell is marked taken, and the new brick is not
  // added to boxes_.
  for (size_t tries = 0; tries < cells && (taken_[Cell(col_, row_)] || !Clear(col_, row_, width, height)); ++tries)
    advance();
  TslPoint at{kGridStart + col_ * kCellX, kGridStart + row_ * kCellY};
  taken_[Cell(col_, row_)] = 1;
  // The search moves on past the cell just given, so successive calls fill a row left to right
  // before going down.
  advance();
  return at;
}

// --- Lines and marks -------------------------------------------------------

namespace {

// The brick of every block address, -1 for none.
using BrickIndex = std::vector<int32_t>;

BrickIndex IndexBricks(const TProject& p, const TslSchema& s) {
  // The first brick of an address wins; with at least kMaxBlocks entries, lookups by block address
  // stay inside the table.
  BrickIndex idx(std::max<size_t>(p.DeviceCount(), kMaxBlocks), -1);
  for (size_t i = 0; i < s.Bricks.size(); ++i)
    if (idx[s.Bricks[i].Addr] < 0) idx[s.Bricks[i].Addr] = static_cast<int32_t>(i);
  return idx;
}

// Addresses past the table give −1, the same as a block without a brick.
int32_t BrickAt(const BrickIndex& idx, unsigned addr) { return addr < idx.size() ? idx[addr] : -1; }

// The output pin of the brick whose component has that number, -1 when none.
int32_t OutputPinOfNum(const TBaseDevice& d, const TslBrick& b, unsigned num) {
  for (size_t i = 0; i < b.OutputPins.size(); ++i) {
    size_t c = static_cast<size_t>(b.OutputPins[i].CompIndex);
    if (c < d.Comps.size() && d.Comps[c].Num == num) return static_cast<int32_t>(i);
  }
  return -1;
}

bool HasInputPin(const TslBrick& b, int32_t comp) {
  for (const auto& pin : b.InputPins)
    if (pin.CompIndex == comp) return true;
  return false;
}

// The source pin of an input pin when a line is to be drawn for it.
struct Source {
  int32_t brick = -1;
  int32_t pin = -1;
};

// A line needs a brick for the referenced block, the block itself, and a shown output pin of that
// number. Failing any of these, pin stays −1 and the input gets a mark instead.
Source LineSource(const TProject& p, const TslSchema& s, const BrickIndex& idx, const TDevComp& c) {
  Source src;
  int32_t sb = BrickAt(idx, c.RefAddr);
  if (sb < 0) return src;
  const TBaseDevice* sd = p.Dev(c.RefAddr);
  if (!sd) return src;
  int32_t op = OutputPinOfNum(*sd, s.Bricks[static_cast<size_t>(sb)], c.RefNum);
  if (op >= 0) src = {sb, op};
  return src;
}

// An input that refers nowhere gets neither a line nor a mark.
bool EmptyInput(const TDevComp& c) { return c.RefAddr == kRefEmpty && c.RefNum == 0; }

std::string ConsumerText(const TProject& p, const TOutputDeviceComp& k) {
  const TBaseDevice* d = p.Dev(k.Addr);
  if (!d || static_cast<size_t>(k.CompIndex) >= d->Comps.size()) return {};
  // The consumer is written as type.name.component, prefixed with "~" when the input inverts.
  return (k.Invertor ? "~" : "") + d->DevType + "." + d->Name + "." + d->Comps[static_cast<size_t>(k.CompIndex)].Name;
}

// Marks are rebuilt from scratch. A constant input shows its number as the hint. A block reference
// shows the source's type.name.component, and an unknown source leaves the hint empty. Output
// marks list the consumers whose brick is missing or hides that input.
void MakeMarks(const TProject& p, TslSchema& s, size_t bi, const TOutputDevice& consumers, const BrickIndex& idx) {
  TslBrick& b = s.Bricks[bi];
  b.InputMarks.clear();
  b.OutputMarks.clear();
  const TBaseDevice* d = p.Dev(b.Addr);
  if (!d) return;
  for (size_t i = 0; i < b.InputPins.size(); ++i) {
    // Pins come from the last Rebuild; a block that lost components since has no such pin.
    if (static_cast<size_t>(b.InputPins[i].CompIndex) >= d->Comps.size()) continue;
    const TDevComp& c = d->Comps[static_cast<size_t>(b.InputPins[i].CompIndex)];
    if (EmptyInput(c) || LineSource(p, s, idx, c).pin >= 0) continue;
    TslInputMark m;
    m.CompIndex = b.InputPins[i].CompIndex;
    m.Pin = static_cast<int32_t>(i);
    m.IsConst = c.RefAddr == kRefConst;
    if (m.IsConst) {
      m.Hint = DecStr(c.RefNum);
    } else if (const TBaseDevice* src = p.Dev(c.RefAddr)) {
      int out = src->FindOutput(c.RefNum);
      if (out >= 0) m.Hint = src->DevType + "." + src->Name + "." + src->Comps[static_cast<size_t>(out)].Name;
    }
    b.InputMarks.push_back(std::move(m));
  }
  for (size_t i = 0; i < b.OutputPins.size(); ++i) {
    std::vector<const TOutputDeviceComp*> outside;
    for (const auto& k : consumers.Of(b.Addr, b.OutputPins[i].CompIndex)) {
      int32_t kb = BrickAt(idx, k.Addr);
      if (kb < 0 || !HasInputPin(s.Bricks[static_cast<size_t>(kb)], k.CompIndex)) outside.push_back(&k);
    }
    if (outside.empty()) continue;
    TslOutputMark m;
    m.CompIndex = b.OutputPins[i].CompIndex;
    m.Pin = static_cast<int32_t>(i);
    std::string first = ConsumerText(p, *outside.front());
    // With three outside consumers the caption reads "(3) first;...", while the hint lists all
    // three, one per CR LF line.
    m.Caption = outside.size() == 1 ? first : "(" + DecStr(static_cast<int64_t>(outside.size())) + ") " + first + ";...";
    for (size_t k = 0; k < outside.size(); ++k) {
      if (k) m.Hint += "\r\n";
      m.Hint += ConsumerText(p, *outside[k]);
    }
    b.OutputMarks.push_back(std::move(m));
  }
}

// Each field is cut to 16 bits and packed: out 2, comp 3, in 5, comp 1 gives 0x0002000300050001.
uint64_t LineKey(uint16_t outAddr, int32_t outComp, uint16_t inAddr, int32_t inComp) {
  return (static_cast<uint64_t>(outAddr) << 48) | (static_cast<uint64_t>(static_cast<uint16_t>(outComp)) << 32) |
         (static_cast<uint64_t>(inAddr) << 16) | static_cast<uint64_t>(static_cast<uint16_t>(inComp));
}

// Numbers are tried from 0 upward until an alias no schema of the project uses; the project's
// schemas are finite, so the loop ends.
std::string FreeAlias(const TProject& p) {
  for (int64_t n = 0;; ++n) {
    std::string alias = "Схема " + DecStr(n);
    bool used = false;
    for (const auto& other : p.Schemas.Items) used = used || other.Alias == alias;
    if (!used) return alias;
  }
}

// Lines for every shown input whose source pin is on the schema: kept when
// they exist (with their routes), made otherwise; the others go. True when
// a line came or went.
bool SyncLines(const TProject& p, TslSchema& s, const BrickIndex& idx) {
  // Each key maps to its first stored line. seen lets an existing line be claimed once, so a
  // stored duplicate is dropped as unclaimed. Brick and pin indices are refreshed on every claimed
  // line, since bricks may have moved within the vector.
  bool changed = false;
  std::unordered_map<uint64_t, size_t> existing;
  existing.reserve(s.Lines.size());
  for (size_t i = 0; i < s.Lines.size(); ++i) {
    const TslLine& l = s.Lines[i];
    existing.try_emplace(LineKey(l.OutAddr, l.OutComp, l.InAddr, l.InComp), i);
  }
  std::vector<char> seen(s.Lines.size(), 0);
  std::vector<TslLine> made;
  for (size_t bi = 0; bi < s.Bricks.size(); ++bi) {
    const TslBrick& b = s.Bricks[bi];
    const TBaseDevice* d = p.Dev(b.Addr);
    if (!d) continue;
    for (size_t pi = 0; pi < b.InputPins.size(); ++pi) {
      int32_t inComp = b.InputPins[pi].CompIndex;
      const TDevComp& c = d->Comps[static_cast<size_t>(inComp)];
      if (EmptyInput(c)) continue;
      Source src = LineSource(p, s, idx, c);
      if (src.pin < 0) continue;
      const TslBrick& ob = s.Bricks[static_cast<size_t>(src.brick)];
      int32_t outComp = ob.OutputPins[static_cast<size_t>(src.pin)].CompIndex;
      TslLine* l = nullptr;
      auto it = existing.find(LineKey(ob.Addr, outComp, b.Addr, inComp));
      if (it != existing.end() && !seen[it->second]) {
        seen[it->second] = 1;
        l = &s.Lines[it->second];
      } else {
        l = &made.emplace_back();
        l->OutAddr = ob.Addr;
        l->OutComp = outComp;
        l->InAddr = b.Addr;
        l->InComp = inComp;
        changed = true;
      }
      l->OutBrick = src.brick;
      l->OutPin = src.pin;
      l->InBrick = static_cast<int32_t>(bi);
      l->InPin = static_cast<int32_t>(pi);
    }
  }
  // Kept lines stay in their stored order, with new lines appended after them.
  std::vector<TslLine> kept;
  kept.reserve(s.Lines.size() + made.size());
  for (size_t i = 0; i < s.Lines.size(); ++i) {
    if (seen[i])
      kept.push_back(std::move(s.Lines[i]));
    else
      changed = true;
  }
  for (auto& l : made) kept.push_back(std::move(l));
  s.Lines = std::move(kept);
  return changed;
}

}  // namespace

void BuildBrickMarks(const TProject& p, TslSchema& s, size_t brick, const TOutputDevice& consumers) {
  if (brick < s.Bricks.size()) MakeMarks(p, s, brick, consumers, IndexBricks(p, s));
}

namespace {

bool BuildWith(const TProject& p, TslSchema& s, const SchemaEnv& env, const TOutputDevice& consumers) {
  // A schema whose group is gone is left untouched and reports no change.
  if (!p.Groups.Find(s.GroupId)) return false;
  bool changed = false;
  if (IsBlank(s.Alias)) {
    s.Alias = FreeAlias(p);
    changed = true;
  }

  // Bricks: the group's blocks as the model filters them, one brick each.
  std::vector<char> member(p.DeviceCount(), 0), placed(p.DeviceCount(), 0);
  std::vector<uint16_t> members = BlocksOfGroup(p, s.GroupId);
  for (uint16_t a : members) member[a] = 1;
  for (size_t i = 0; i < s.Bricks.size();) {
    uint16_t a = s.Bricks[i].Addr;
    if (a < member.size() && member[a] && !placed[a]) {
      placed[a] = 1;
      ++i;
      continue;
    }
    // The last brick takes the freed place.
    if (i + 1 < s.Bricks.size()) s.Bricks[i] = std::move(s.Bricks.back());
    s.Bricks.pop_back();
    changed = true;
  }
  // Kept bricks get fresh pins and sizes before new ones are placed, so the placer sees their
  // current extents.
  for (auto& b : s.Bricks) Rebuild(p, b, env);
  // The placer files every brick and comment: made only for a new brick.
  std::optional<BrickPlacer> placer;
  for (uint16_t a : members) {
    if (placed[a]) continue;
    TslBrick b;
    b.Addr = a;
    b.Hint = p.Dev(a)->Name;
    b.UseGlobalPinFilter = true;
    Rebuild(p, b, env);
    // The placer is made at most once, from the bricks and comments as they stand; bricks added in
    // this loop are kept apart only by the cells they took.
    if (!placer) placer.emplace(s);
    TslPoint at = placer->Next(b.Width, b.Height);
    b.Left = at.x;
    b.Top = at.y;
    s.Bricks.push_back(std::move(b));
    changed = true;
  }
  // Removals can leave the current brick index past the end; it is then cleared.
  if (s.CurrentBrick >= static_cast<int32_t>(s.Bricks.size())) s.CurrentBrick = -1;

  BrickIndex idx = IndexBricks(p, s);
  // SyncLines needs the fresh index and pins. Routing follows it because it uses the lines' brick
  // and pin indices, and junctions come last because they need the final points.
  changed = SyncLines(p, s, idx) || changed;
  for (size_t i = 0; i < s.Bricks.size(); ++i) MakeMarks(p, s, i, consumers, idx);

  for (auto& l : s.Lines) {
    // Routes are compared with their previous points, so a route that merely followed a moved
    // brick still counts as a change.
    std::vector<TslPoint> before = l.Points;
    Route(s, l);
    changed = changed || l.Points != before;
  }
  ComputeJunctions(s);
  return changed;
}

}  // namespace

bool Build(const TProject& p, TslSchema& s, const SchemaEnv& env) {
  if (!p.Groups.Find(s.GroupId)) return false;
  // A single Build makes its own consumer index from the current project.
  return BuildWith(p, s, env, TOutputDevice(p));
}

bool SyncSchemas(TProject& p, const std::vector<uint16_t>& blocks, bool all, const SchemaEnv& env) {
  // With no schemas, or no blocks named and all not set, nothing is rebuilt.
  if (p.Schemas.Items.empty() || (blocks.empty() && !all)) return false;
  std::vector<char> touched(p.DeviceCount(), 0);
  for (uint16_t a : blocks)
    if (a < touched.size()) touched[a] = 1;
  // A schema is affected when all is set, when it shows a touched block, or when a touched block
  // now passes its group's filter and so may join.
  auto affected = [&](const TslSchema& s) {
    if (all) return true;
    // The schema was in step before the change: a block it showed has a brick.
    for (const auto& b : s.Bricks)
      if (b.Addr < touched.size() && touched[b.Addr]) return true;
    const std::string filter = GroupFilter(p, s.GroupId, true);
    for (uint16_t a : blocks)
      if (const TBaseDevice* d = p.Dev(a); d && BlockInFilter(*d, filter)) return true;
    return false;
  };
  std::optional<TOutputDevice> consumers;
  bool changed = false;
  for (auto& s : p.Schemas.Items) {
    if (!p.Groups.Find(s.GroupId) || !affected(s)) continue;
    // The consumer index is built once, from the project after the change, and is shared by every
    // affected schema.
    if (!consumers) consumers.emplace(p);
    changed = BuildWith(p, s, env, *consumers) || changed;
  }
  return changed;
}

// Pins are rebuilt first because filters may have hidden some; then every line whose output or
// input pin is no longer shown is erased. Remaining lines are not rerouted, and the count of
// erased lines is returned.
size_t DropLinesWithoutPins(TProject& p, const SchemaEnv& env) {
  size_t dropped = 0;
  for (auto& s : p.Schemas.Items) {
    for (auto& b : s.Bricks) Rebuild(p, b, env);
    const BrickIndex idx = IndexBricks(p, s);
    auto hasPin = [&](uint16_t addr, int32_t comp, bool input) {
      const int32_t i = BrickAt(idx, addr);
      if (i < 0) return false;
      const TslBrick& b = s.Bricks[static_cast<size_t>(i)];
      for (const auto& pin : input ? b.InputPins : b.OutputPins)
        if (pin.CompIndex == comp) return true;
      return false;
    };
    dropped += std::erase_if(
        s.Lines, [&](const TslLine& l) { return !hasPin(l.OutAddr, l.OutComp, false) || !hasPin(l.InAddr, l.InComp, true); });
  }
  return dropped;
}

namespace {

// "a\r\nb\tc" becomes "a b c": each listing row stays one line, and tabs remain free to separate
// columns.
std::string OneLine(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') continue;
    out += (c == '\n' || c == '\t') ? ' ' : c;
  }
  return out;
}

// The pin is named as the block address in Hex4, a dot and the caption; an out-of-range pin leaves
// the caption empty.
std::string PinName(const TslBrick& b, const std::vector<TslBrickPin>& pins, int32_t pin) {
  std::string caption = pin >= 0 && static_cast<size_t>(pin) < pins.size() ? pins[static_cast<size_t>(pin)].PinCaption : "";
  return Hex4(b.Addr) + "." + caption;
}

std::string Row(std::initializer_list<std::string> cols) {
  std::string out;
  for (const auto& c : cols) out += (out.empty() ? "" : "\t") + c;
  return out;
}

}  // namespace

// The rows come in this order: schema, bricks, lines (only those with both bricks), input and
// output marks brick by brick, then comments. Line points are written as "x,y" separated by
// spaces, and an output mark shows its caption rather than its hint.
std::vector<std::string> SchemaListing(const TslSchema& s) {
  std::vector<std::string> out;
  out.push_back(Row({"schema", OneLine(s.Alias), DecStr(s.Width), DecStr(s.Height)}));
  for (const auto& b : s.Bricks)
    out.push_back(Row({"brick", Hex4(b.Addr), DecStr(b.Left), DecStr(b.Top), DecStr(b.Width), DecStr(b.Height)}));
  for (const auto& l : s.Lines) {
    if (l.OutBrick < 0 || l.InBrick < 0) continue;
    const TslBrick& ob = s.Bricks[static_cast<size_t>(l.OutBrick)];
    const TslBrick& ib = s.Bricks[static_cast<size_t>(l.InBrick)];
    std::string points;
    for (const auto& pt : l.Points) points += (points.empty() ? "" : " ") + DecStr(pt.x) + "," + DecStr(pt.y);
    out.push_back(Row({"line", PinName(ob, ob.OutputPins, l.OutPin), PinName(ib, ib.InputPins, l.InPin), points}));
  }
  for (const auto& b : s.Bricks) {
    for (const auto& m : b.InputMarks)
      out.push_back(Row({"mark", "in", PinName(b, b.InputPins, m.Pin), OneLine(m.Hint)}));
    for (const auto& m : b.OutputMarks)
      out.push_back(Row({"mark", "out", PinName(b, b.OutputPins, m.Pin), OneLine(m.Caption)}));
  }
  for (const auto& c : s.Comments) out.push_back(Row({"comment", DecStr(c.Left), DecStr(c.Top), OneLine(c.Caption)}));
  return out;
}

}  // namespace mv
