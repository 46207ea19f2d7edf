/*
 * Edits from the schema window: each function checks its indices and the blocks behind them,
 * changes blocks only through TProject::Edit and, when a reference or processing order changed,
 * ends with Build so bricks, lines and marks follow the model. Renaming rewrites the alias inside
 * each block's semicolon-separated group list. AutoOrder sorts the brick list in place and then
 * hands the existing processing orders out along it. The comment functions touch only the schema.
 */
#include "SchemaEdit.h"

#include <algorithm>
#include <map>

#include "../model/Groups.h"
#include "../model/Project.h"
#include "../text/Str.h"
#include "Geometry.h"

namespace mv {

TslSchema* CreateSchema(TProject& p, int32_t groupId) {
  const TFilterRec* g = p.Groups.Find(groupId);
  if (!g) return nullptr;
  // An existing schema for the group is returned as it is, so a second call neither adds a
  // duplicate nor resets its alias.
  if (TslSchema* s = p.Schemas.ByGroup(groupId)) return s;
  TslSchema& s = p.Schemas.Add();
  s.GroupId = groupId;
  s.Alias = g->Name;
  return &s;
}

size_t RenameSchema(TProject& p, TslSchema& s, const std::string& alias) {
  if (alias == s.Alias) return 0;
  const std::string old = s.Alias;
  s.Alias = alias;
  // An empty alias is no entry of any group list.
  if (old.empty()) return 0;
  // Wrapping the entry and the list in ';' lets only whole entries match: with old "A", the list
  // "AB;A" becomes ";AB;A;", where ";A;" is found at 3, the start of "A" in the list.
  const std::string entry = ";" + old + ";";
  size_t changed = 0;
  for (size_t a = 0; a < p.DeviceCount(); ++a) {
    const TBaseDevice* d = p.Dev(a);
    if (!d) continue;
    // The entry found in ";" + list + ";" starts at the same position in the list.
    size_t pos = (";" + d->GroupStr + ";").find(entry);
    if (pos == std::string::npos) continue;
    TBaseDevice* e = p.Edit(static_cast<unsigned>(a));
    e->GroupStr.replace(pos, old.size(), alias);
    ++changed;
  }
  return changed;
}

void SetCanvasSize(TslSchema& s, int32_t width, int32_t height) {
  s.Width = std::clamp(width, 1024, 6144);
  s.Height = std::clamp(height, 1024, 6144);
}

const char* AutoOrderQuestion() { return "Выстроить порядок обработки блоков автоматически?"; }
const char* LineAutoAllQuestion() { return "Перестроить все линии автоматически?"; }

namespace {

// Reading order: a comes after b when b's top is not more than 30 pixels
// below a's and a is a row lower (31 pixels or more) or more than 30 pixels
// to the right.
bool After(const TslBrick& a, const TslBrick& b) {
  // Example: a at (100, 40) and b at (20, 20): b is 20 pixels higher and a is 80 to the right, so
  // a comes after b; with a at (30, 40) it is neither a row lower nor far enough right, and the
  // pair keeps its order.
  return b.Top - a.Top <= 30 && (a.Top - b.Top >= 31 || a.Left - b.Left > 30);
}

std::string BrickName(const TBaseDevice& d) { return d.DevType + "." + d.Name; }

}  // namespace

AutoOrderResult AutoOrder(TProject& p, TslSchema& s, const SchemaEnv& env) {
  AutoOrderResult r;
  std::map<uint16_t, std::vector<const TBaseDevice*>> byOrder;
  for (const auto& b : s.Bricks)
    if (const TBaseDevice* d = p.Dev(b.Addr)) byOrder[d->Order].push_back(d);
  // Every order shared by two or more blocks adds a line with the order and the names of those
  // blocks after one heading.
  for (const auto& [order, blocks] : byOrder) {
    if (blocks.size() < 2) continue;
    if (r.ok) r.message = "Порядок не выстроен: одинаковый порядок обработки у блоков схемы";
    r.ok = false;
    r.message += "\r\n" + DecStr(order) + ":";
    for (size_t i = 0; i < blocks.size(); ++i) r.message += (i ? ", " : " ") + BrickName(*blocks[i]);
  }
  if (!r.ok) return r;

  // A gnome sort: bricks within 30 pixels of each other in both directions
  // keep their order. Each swap undoes one inverted pair, so it ends.
  auto& v = s.Bricks;
  for (size_t i = 0; i < v.size();) {
    if (i == 0 || !After(v[i - 1], v[i])) {
      ++i;
    } else {
      std::swap(v[i - 1], v[i]);
      --i;
    }
  }
  // The sort moved bricks, so the old index would now point at another brick.
  s.CurrentBrick = -1;

  std::vector<uint16_t> orders;
  // The check above left one block per order, so there are as many orders as bricks with a block
  // and next never runs past the end; e.g. A on the left with order 5 and B on the right with
  // order 3 end as A 3 and B 5, changed 2.
  for (const auto& [order, blocks] : byOrder) orders.push_back(order);  // ascending
  size_t next = 0;
  for (const auto& b : v) {
    const TBaseDevice* d = p.Dev(b.Addr);
    if (!d) continue;
    uint16_t order = orders[next++];
    if (d->Order == order) continue;
    p.Edit(b.Addr)->Order = order;
    ++r.changed;
  }
  Build(p, s, env);
  return r;
}

bool LinkSource(const TProject& p, const TslSchema& s, size_t brick, size_t pin) {
  if (brick >= s.Bricks.size()) return false;
  const TslBrick& b = s.Bricks[brick];
  const TBaseDevice* d = p.Dev(b.Addr);
  if (!d || pin >= b.OutputPins.size()) return false;
  const size_t comp = static_cast<size_t>(b.OutputPins[pin].CompIndex);
  if (comp >= d->Comps.size()) return false;
  const TDevComp& c = d->Comps[comp];
  // Only a variable component with access 0 or 2 may be a source.
  return c.IsVar && (c.Access == 0 || c.Access == 2);
}

bool Connect(TProject& p, TslSchema& s, size_t outBrick, size_t outPin, size_t inBrick, size_t inPin,
             const SchemaEnv& env) {
  if (outBrick >= s.Bricks.size() || inBrick >= s.Bricks.size()) return false;
  if (!LinkSource(p, s, outBrick, outPin)) return false;
  const TslBrick& ob = s.Bricks[outBrick];
  const TslBrick& ib = s.Bricks[inBrick];
  if (outPin >= ob.OutputPins.size() || inPin >= ib.InputPins.size()) return false;
  const TBaseDevice* od = p.Dev(ob.Addr);
  if (!od || !p.Dev(ib.Addr)) return false;
  const uint16_t addr = ob.Addr;
  const uint8_t num = od->Comps[static_cast<size_t>(ob.OutputPins[outPin].CompIndex)].Num;
  const size_t comp = static_cast<size_t>(ib.InputPins[inPin].CompIndex);
  // Only the input's reference changes; the inverter and its other fields are kept. The output pin
  // and its component were already checked by LinkSource.
  TDevComp& c = p.Edit(ib.Addr)->Comps[comp];
  c.RefAddr = addr;
  c.RefNum = num;
  s.LinkMode = false;
  Build(p, s, env);
  return true;
}

bool DeleteSelectedReference(TProject& p, TslSchema& s, const SchemaEnv& env) {
  int32_t line = SelectedLine(s);
  if (line < 0) return false;
  const TslLine& l = s.Lines[static_cast<size_t>(line)];
  // The line's block or component may no longer be in the model; then nothing changes.
  if (!p.Dev(l.InAddr) || static_cast<size_t>(l.InComp) >= p.Dev(l.InAddr)->Comps.size()) return false;
  TDevComp& c = p.Edit(l.InAddr)->Comps[static_cast<size_t>(l.InComp)];
  c.RefAddr = kRefEmpty;
  c.RefNum = 0;
  // Build then drops the line, since its input refers nowhere.
  Build(p, s, env);
  return true;
}

TslComment& AddComment(TslSchema& s) {
  TslComment& c = s.Comments.emplace_back();
  c.Caption = "Комментарий";
  return c;
}

TslComment& AddComment(TslSchema& s, int32_t x, int32_t y) {
  TslComment& c = AddComment(s);
  // Example on a 1024-wide canvas with a 200-wide comment: x = 1000 is pulled back to 824, x = 103
  // becomes 100; the result is never below 0.
  auto place = [](int32_t at, int32_t size, int32_t canvas) {
    at = std::min(at, canvas - size);
    return std::max(0, at - at % 4);
  };
  c.Left = place(x, c.Width, s.Width);
  c.Top = place(y, c.Height, s.Height);
  return c;
}

bool RemoveComment(TslSchema& s, size_t index) {
  if (index >= s.Comments.size()) return false;
  s.Comments.erase(s.Comments.begin() + static_cast<std::ptrdiff_t>(index));
  // An index that now lies past the end becomes -1.
  if (s.CurrentComment >= static_cast<int32_t>(s.Comments.size())) s.CurrentComment = -1;
  return true;
}

}  // namespace mv
