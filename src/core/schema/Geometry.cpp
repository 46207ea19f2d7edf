/*
 * Geometry and editing of a schema: pin positions and hit zones of bricks, mark rectangles beside
 * pins, orthogonal line routes from an output pin to an input pin, junction points where lines of
 * a shared pin cross, selection, and drags snapped to steps of 4. A route's points alternate
 * horizontal and vertical segments, starting horizontal, with an even point count; the editing
 * functions keep that and then call Route and ComputeJunctions, so routes stay on their pins and
 * junctions follow the new points.
 */
#include "Geometry.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "TextMetrics.h"

namespace mv {

// --- Bricks ----------------------------------------------------------------

int32_t PinY(size_t pin) { return kFirstPinY + kPinStep * static_cast<int32_t>(pin); }

int32_t BrickHeight(size_t inputs, size_t outputs) {
  // The taller pin column sets the height, plus 34 for title and footer.
  return kPinStep * static_cast<int32_t>(std::max(inputs, outputs)) + 34;
}

TslRect BrickRect(const TslBrick& b) { return {b.Left, b.Top, b.Width, b.Height}; }

TslPoint InputPinPos(const TslBrick& b, size_t pin) {
  // A stored pin uses its own PinY; a pin index past the stored list gets the default spacing.
  // Inputs sit on the left edge, outputs on the right.
  int32_t y = pin < b.InputPins.size() ? b.InputPins[pin].PinY : PinY(pin);
  return {b.Left, b.Top + y};
}

TslPoint OutputPinPos(const TslBrick& b, size_t pin) {
  int32_t y = pin < b.OutputPins.size() ? b.OutputPins[pin].PinY : PinY(pin);
  return {b.Left + b.Width, b.Top + y};
}

BrickHit HitTest(const TslBrick& b, int32_t x, int32_t y) {
  const int32_t w = b.Width, h = b.Height;
  BrickHit hit;
  // x and y are taken relative to the brick: pin strips kPinZone wide run down both sides.
  bool input = x < kPinZone, output = x > w - kPinZone;
  if (input || output) {
    // The pin index is derived from y and then accepted only within 3 units of its default PinY; a
    // miss in a pin strip returns the default hit rather than falling through to the body zones.
    int32_t pin = y < kTitleBottom ? (y - 3) / kPinStep : (y - kTitleBottom) / kPinStep;
    size_t count = input ? b.InputPins.size() : b.OutputPins.size();
    if (pin < 0 || static_cast<size_t>(pin) >= count || std::abs(y - PinY(static_cast<size_t>(pin))) > 3) return hit;
    hit.Zone = input ? BrickZone::InputPin : BrickZone::OutputPin;
    hit.Pin = pin;
    return hit;
  }
  if (y <= kTitleBottom) hit.Zone = BrickZone::Title;
  else if (y >= h - kFooterHeight) hit.Zone = BrickZone::Footer;
  else hit.Zone = BrickZone::Body;
  return hit;
}

// --- Marks -----------------------------------------------------------------

namespace {
TslRect MarkRect(TslPoint at, int32_t textWidth, const TextMetrics& font, bool leftOfPin) {
  TslRect r;
  // The mark is 4 wider than its text and 2 taller than the font, centred on the pin: input marks
  // extend left of the pin, output marks right.
  r.Width = textWidth + 4;
  r.Height = font.Height() + 2;
  r.Left = leftOfPin ? at.x - r.Width : at.x;
  r.Top = at.y - r.Height / 2;
  return r;
}
}  // namespace

TslRect InputMarkRect(const TslBrick& b, const TslInputMark& m, const TextMetrics& font) {
  // A negative pin is placed at pin 0.
  return MarkRect(InputPinPos(b, static_cast<size_t>(std::max(m.Pin, 0))), font.Width(m.Hint), font, true);
}

TslRect OutputMarkRect(const TslBrick& b, const TslOutputMark& m, const TextMetrics& font) {
  return MarkRect(OutputPinPos(b, static_cast<size_t>(std::max(m.Pin, 0))), font.Width(m.Caption), font, false);
}

bool InputMarkVisible(const TslSchema& s, const TslBrick& b) { return s.ShowInputMarks || b.Selected; }
bool OutputMarkVisible(const TslSchema& s, const TslBrick& b) { return s.ShowOutputMarks || b.Selected; }

// --- Lines -----------------------------------------------------------------

void Route(TslLine& l, TslPoint p1, TslPoint p2) {
  auto& pts = l.Points;
  // Fewer than 4 points or an odd count cannot be a valid route, so a fresh one is built.
  if (pts.size() < 4 || pts.size() % 2 != 0) pts.clear();
  if (pts.empty()) {
    if (p1.x < p2.x) {
      int32_t mid = p1.x + (p2.x - p1.x) / 2;
      // From (100,50) to (200,90): mid is 150, giving (100,50),(150,50),(150,90),(200,90).
      pts = {p1, {mid, p1.y}, {mid, p2.y}, p2};
    } else {
      int32_t mid = p1.y + (p2.y - p1.y) / 2;
      // When the input is not right of the output, the route leaves 20 to the right, crosses at
      // the middle height and comes in from 20 to the left.
      pts = {p1, {p1.x + 20, p1.y}, {p1.x + 20, mid}, {p2.x - 20, mid}, {p2.x - 20, p2.y}, p2};
    }
    return;
  }
  const size_t n = pts.size();
  // With one end unchanged, only the second and next-to-last points follow the ends' heights, so
  // the first and last segments stay horizontal and the hand-made middle stays put.
  if (pts.front() == p1 || pts.back() == p2) {
    pts[1].y = p1.y;
    pts[n - 2].y = p2.y;
  } else {
    // Both ends moved (bricks dragged together): the route moves with the output end.
    const int32_t dx = p1.x - pts.front().x, dy = p1.y - pts.front().y;
    for (size_t i = 1; i + 1 < n; ++i) {
      pts[i].x += dx;
      pts[i].y += dy;
    }
  }
  pts.front() = p1;
  pts.back() = p2;
}

namespace {
bool EndsFound(const TslSchema& s, const TslLine& l) {
  // All four indices must point at existing bricks and pins; otherwise Route leaves the points
  // untouched.
  if (l.OutBrick < 0 || l.InBrick < 0 || l.OutPin < 0 || l.InPin < 0) return false;
  size_t ob = static_cast<size_t>(l.OutBrick), ib = static_cast<size_t>(l.InBrick);
  return ob < s.Bricks.size() && ib < s.Bricks.size() &&
         static_cast<size_t>(l.OutPin) < s.Bricks[ob].OutputPins.size() &&
         static_cast<size_t>(l.InPin) < s.Bricks[ib].InputPins.size();
}
}  // namespace

void Route(const TslSchema& s, TslLine& l) {
  if (!EndsFound(s, l)) return;
  Route(l, OutputPinPos(s.Bricks[static_cast<size_t>(l.OutBrick)], static_cast<size_t>(l.OutPin)),
        InputPinPos(s.Bricks[static_cast<size_t>(l.InBrick)], static_cast<size_t>(l.InPin)));
}

void RouteAll(TslSchema& s) {
  for (auto& l : s.Lines) Route(s, l);
  ComputeJunctions(s);
}

size_t SegmentCount(const TslLine& l) { return l.Points.size() < 2 ? 0 : l.Points.size() - 1; }

bool SegmentHorizontal(size_t k) { return k % 2 == 0; }

int32_t HitSegment(const TslLine& l, int32_t x, int32_t y) {
  // The first segment in order within 3 units wins.
  for (size_t k = 0; k < SegmentCount(l); ++k) {
    const TslPoint a = l.Points[k], b = l.Points[k + 1];
    bool hit = SegmentHorizontal(k)
                   ? std::abs(y - a.y) <= 3 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x)
                   : std::abs(x - a.x) <= 3 && y >= std::min(a.y, b.y) && y <= std::max(a.y, b.y);
    if (hit) return static_cast<int32_t>(k);
  }
  return -1;
}

namespace {

bool OnSegment(TslPoint q, TslPoint a, TslPoint b) {
  // The box test comes first; the 64-bit cross product keeps large coordinates from overflowing.
  if (q.x < std::min(a.x, b.x) || q.x > std::max(a.x, b.x) || q.y < std::min(a.y, b.y) || q.y > std::max(a.y, b.y))
    return false;
  // Within the box; on the segment when collinear (always so for an orthogonal one).
  return static_cast<int64_t>(b.x - a.x) * (q.y - a.y) == static_cast<int64_t>(b.y - a.y) * (q.x - a.x);
}

}  // namespace

namespace {

// b is widened as unsigned so a negative value does not spill sign bits into a's half.
int64_t Pack(int32_t a, int32_t b) { return (static_cast<int64_t>(a) << 32) | static_cast<uint32_t>(b); }

// The segments of a group of lines, bucketed by the row of a horizontal one
// and the column of a vertical one, so a point is tried only against the
// segments on its row and column.
class SegmentIndex {
 public:
  SegmentIndex(const TslSchema& s, const std::vector<size_t>& lines) {
    for (size_t line : lines) {
      const auto& pts = s.Lines[line].Points;
      for (size_t k = 0; k + 1 < pts.size(); ++k) {
        const TslPoint a = pts[k], b = pts[k + 1];
        // A zero-length segment has equal y and lands in rows_.
        if (a.y == b.y) {
          rows_[a.y].push_back({std::min(a.x, b.x), std::max(a.x, b.x), line});
        } else if (a.x == b.x) {
          cols_[a.x].push_back({std::min(a.y, b.y), std::max(a.y, b.y), line});
        } else {
          slanted_.push_back({a, b, line});
        }
      }
    }
  }
  // On a segment of a line other than the given one.
  bool OnOther(TslPoint q, size_t self) const {
    if (Hit(rows_, q.y, q.x, self) || Hit(cols_, q.x, q.y, self)) return true;
    for (const auto& sl : slanted_)
      if (sl.line != self && OnSegment(q, sl.a, sl.b)) return true;
    return false;
  }

 private:
  struct Span {
    int32_t from, to;
    size_t line;
  };
  struct Slanted {
    TslPoint a, b;
    size_t line;
  };
  using Buckets = std::unordered_map<int32_t, std::vector<Span>>;
  // at is the row or column; v is the position along it.
  static bool Hit(const Buckets& buckets, int32_t at, int32_t v, size_t self) {
    auto it = buckets.find(at);
    if (it == buckets.end()) return false;
    for (const auto& sp : it->second)
      if (sp.line != self && v >= sp.from && v <= sp.to) return true;
    return false;
  }
  Buckets rows_, cols_;
  std::vector<Slanted> slanted_;
};

}  // namespace

void ComputeJunctions(TslSchema& s) {
  s.Junctions.clear();
  // Lines grouped by the output pin and by the input pin they share.
  std::unordered_map<int64_t, std::vector<size_t>> byOut, byIn;
  std::vector<int64_t> order;  // groups in the order they were first met, for a stable result
  // A group enters order only when its second line arrives, so a pin with one line is never
  // searched.
  for (size_t i = 0; i < s.Lines.size(); ++i) {
    const TslLine& l = s.Lines[i];
    if (l.OutBrick < 0 || l.InBrick < 0) continue;  // not found by Build
    auto& out = byOut[Pack(l.OutBrick, l.OutPin)];
    if (out.size() == 1) order.push_back(Pack(l.OutBrick, l.OutPin));
    out.push_back(i);
    auto& in = byIn[Pack(l.InBrick, l.InPin)];
    // Input keys are stored complemented: output keys come from non-negative brick indices and
    // stay non-negative, so the sign tells the maps apart.
    if (in.size() == 1) order.push_back(~Pack(l.InBrick, l.InPin));
    in.push_back(i);
  }
  std::unordered_set<int64_t> found;
  for (int64_t key : order) {
    const auto& group = key >= 0 ? byOut[key] : byIn[~key];
    SegmentIndex index(s, group);
    // Only interior points are tested; found keeps a point shared by several lines from being
    // listed twice.
    for (size_t a : group) {
      const auto& pts = s.Lines[a].Points;
      for (size_t k = 1; k + 1 < pts.size(); ++k)
        if (index.OnOther(pts[k], a) && found.insert(Pack(pts[k].x, pts[k].y)).second) s.Junctions.push_back(pts[k]);
    }
  }
}

// --- Selection -------------------------------------------------------------

void SelectBrick(TslSchema& s, size_t brick, bool shift) {
  if (brick >= s.Bricks.size()) return;
  TslBrick& b = s.Bricks[brick];
  // Shift toggles one brick. Without it, clicking a brick already in a multiple selection keeps
  // that selection, so it can be dragged as a group.
  if (shift) {
    b.Selected = !b.Selected;
    return;
  }
  size_t selected = 0;
  for (const auto& o : s.Bricks) selected += o.Selected ? 1 : 0;
  if (b.Selected && selected > 1) return;
  for (auto& o : s.Bricks) o.Selected = false;
  b.Selected = true;
}

void SelectAllBricks(TslSchema& s) {
  for (auto& b : s.Bricks) b.Selected = true;
}

void DeselectAllBricks(TslSchema& s) {
  for (auto& b : s.Bricks) b.Selected = false;
}

void SelectPin(TslSchema& s, size_t brick, const BrickHit& hit) {
  // Every pin is cleared first, even when the hit names no pin.
  for (auto& b : s.Bricks) {
    for (auto& pin : b.InputPins) pin.PinSelected = false;
    for (auto& pin : b.OutputPins) pin.PinSelected = false;
  }
  if (brick >= s.Bricks.size() || hit.Pin < 0) return;
  TslBrick& b = s.Bricks[brick];
  std::vector<TslBrickPin>* pins = hit.Zone == BrickZone::InputPin    ? &b.InputPins
                                   : hit.Zone == BrickZone::OutputPin ? &b.OutputPins
                                                                      : nullptr;
  if (pins && static_cast<size_t>(hit.Pin) < pins->size()) (*pins)[static_cast<size_t>(hit.Pin)].PinSelected = true;
}

void SelectInBand(TslSchema& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int32_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  // Bricks touching or overlapping the band are added; none is deselected.
  for (auto& b : s.Bricks) {
    if (b.Selected) continue;
    if (b.Left <= right && b.Left + b.Width >= left && b.Top <= bottom && b.Top + b.Height >= top) b.Selected = true;
  }
}

int32_t SelectedLine(const TslSchema& s) {
  for (size_t i = 0; i < s.Lines.size(); ++i)
    if (s.Lines[i].LineSelected) return static_cast<int32_t>(i);
  return -1;
}

int32_t SelectLineAt(TslSchema& s, int32_t x, int32_t y, bool shift, int32_t* segment) {
  int32_t line = -1, seg = -1;
  int32_t current = SelectedLine(s);
  // The selected line is tried first, so a click where lines overlap keeps the same line.
  if (current >= 0) {
    seg = HitSegment(s.Lines[static_cast<size_t>(current)], x, y);
    if (seg >= 0) line = current;
  }
  for (size_t i = 0; line < 0 && i < s.Lines.size(); ++i) {
    seg = HitSegment(s.Lines[i], x, y);
    if (seg >= 0) line = static_cast<int32_t>(i);
  }
  if (segment) *segment = line >= 0 ? seg : -1;
  for (auto& l : s.Lines) l.LineSelected = false;
  for (auto& b : s.Bricks) {
    b.Highlighted = false;
    // Shift keeps the brick selection; line, highlight and pin marks are always cleared.
    if (!shift) b.Selected = false;
    for (auto& pin : b.InputPins) pin.PinSelected = false;
    for (auto& pin : b.OutputPins) pin.PinSelected = false;
  }
  if (line < 0) return -1;
  TslLine& l = s.Lines[static_cast<size_t>(line)];
  l.LineSelected = true;
  // Both end bricks of the chosen line are highlighted.
  for (int32_t end : {l.OutBrick, l.InBrick})
    if (end >= 0 && static_cast<size_t>(end) < s.Bricks.size()) s.Bricks[static_cast<size_t>(end)].Highlighted = true;
  return line;
}

// --- Moving ----------------------------------------------------------------

int32_t SnapDrag(int32_t d) { return d / 4 * 4; }

bool MoveSelectedBricks(TslSchema& s, int32_t dx, int32_t dy) {
  // Snapping truncates toward zero: 7 becomes 4, -7 becomes -4.
  dx = SnapDrag(dx);
  dy = SnapDrag(dy);
  for (const auto& b : s.Bricks) {
    if (!b.Selected) continue;
    // If any selected brick would leave the schema on an axis, that axis is cancelled for all of
    // them, so the selection moves as one.
    if (b.Left + dx < 0 || b.Left + dx + b.Width > s.Width) dx = 0;
    if (b.Top + dy < 0 || b.Top + dy + b.Height > s.Height) dy = 0;
  }
  if (dx == 0 && dy == 0) return false;
  bool any = false;
  for (auto& b : s.Bricks)
    if (b.Selected) {
      b.Left += dx;
      b.Top += dy;
      any = true;
    }
  if (any) RouteAll(s);
  return any;
}

bool DragSegment(TslSchema& s, size_t line, size_t k, int32_t x, int32_t y) {
  if (line >= s.Lines.size()) return false;
  TslLine& l = s.Lines[line];
  // The first and last segments are tied to pins and cannot be dragged.
  if (k == 0 || k + 1 >= SegmentCount(l)) return false;
  if (SegmentHorizontal(k)) {
    // Moving both ends of segment k keeps its neighbours orthogonal; the position snaps down to a
    // multiple of 4.
    l.Points[k].y = l.Points[k + 1].y = y / 4 * 4;
  } else {
    l.Points[k].x = l.Points[k + 1].x = x / 4 * 4;
  }
  Route(s, l);
  ComputeJunctions(s);
  return true;
}

bool AddSegment(TslSchema& s, size_t line, size_t k, int32_t pressX, int32_t pressY) {
  if (line >= s.Lines.size()) return false;
  TslLine& l = s.Lines[line];
  if (k >= SegmentCount(l)) return false;
  TslPoint at = SegmentHorizontal(k) ? TslPoint{pressX, l.Points[k].y} : TslPoint{l.Points[k].x, pressY};
  // Two equal points split segment k into three parts, the middle one zero-length and crosswise,
  // keeping the point count even so a later drag can pull the bend apart.
  l.Points.insert(l.Points.begin() + static_cast<std::ptrdiff_t>(k) + 1, {at, at});
  Route(s, l);
  ComputeJunctions(s);
  return true;
}

bool DeleteSegment(TslSchema& s, size_t line, size_t k) {
  if (line >= s.Lines.size()) return false;
  TslLine& l = s.Lines[line];
  auto& pts = l.Points;
  // A route needs more than 4 points to lose a bend.
  if (pts.size() < 5) return false;
  // With 6 points at is always 2: (0,0),(20,0),(20,40),(80,40),(80,90),(100,90) loses
  // (20,40),(80,40); (20,0) and (80,90) meet at x 50.
  size_t at = std::min(std::max<size_t>(k, 2), pts.size() - 4);
  pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(at), pts.begin() + static_cast<std::ptrdiff_t>(at) + 2);
  TslPoint& a = pts[at - 1];
  TslPoint& b = pts[at];
  // Points at-1 and at now form segment at-1; its direction decides which coordinate is averaged
  // to keep it straight.
  if (at % 2 == 1) {
    a.y = b.y = (a.y + b.y) / 2;
  } else {
    a.x = b.x = (a.x + b.x) / 2;
  }
  Route(s, l);
  ComputeJunctions(s);
  return true;
}

bool RebuildLine(TslSchema& s, size_t line) {
  if (line >= s.Lines.size()) return false;
  // Emptied points make Route build the default route.
  s.Lines[line].Points.clear();
  Route(s, s.Lines[line]);
  ComputeJunctions(s);
  return true;
}

void LineAutoAll(TslSchema& s) {
  for (auto& l : s.Lines) l.Points.clear();
  RouteAll(s);
}

// --- Comments --------------------------------------------------------------

bool CommentSizeGrip(const TslComment& c, int32_t x, int32_t y) {
  // The grip is the 12 by 12 square in the bottom-right corner, right and bottom edges excluded.
  return x >= c.Left + c.Width - 12 && x < c.Left + c.Width && y >= c.Top + c.Height - 12 && y < c.Top + c.Height;
}

void MoveComment(TslComment& c, int32_t dx, int32_t dy) {
  c.Left += SnapDrag(dx);
  c.Top += SnapDrag(dy);
}

void ResizeComment(TslComment& c, int32_t x, int32_t y) {
  // Each side is at least 10.
  c.Width = std::max(x + 4, 10);
  c.Height = std::max(y + 4, 10);
}

}  // namespace mv
