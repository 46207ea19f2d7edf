#pragma once
// Geometry of a schema and the pure rules of its editing: where bricks, pins
// and marks are, what the pointer hits, how lines are routed and their
// segments moved, added and deleted, how bricks are selected and dragged.
// The editor draws with these and forwards the mouse to them.
#include <cstdint>

#include "../model/SchemaStorage.h"

namespace mv {

class TextMetrics;

struct TslRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Right() const { return Left + Width; }
  int32_t Bottom() const { return Top + Height; }
  bool Contains(int32_t x, int32_t y) const { return x >= Left && x < Right() && y >= Top && y < Bottom(); }
  bool operator==(const TslRect&) const = default;
};

// --- Bricks ------------------------------------------------------------------
//
// A brick w wide and h high: the input pin zone is x < 10, the output pin
// zone x > w - 10; between them the title (y <= 18), the name footer
// (y >= h - 16) and the body. Pin i has its line at y = 26 + 16 i, from x 0
// to 10 on the left and from w - 10 to w on the right.

inline constexpr int32_t kPinZone = 10;
inline constexpr int32_t kTitleBottom = 18;
inline constexpr int32_t kFooterHeight = 16;
inline constexpr int32_t kPinStep = 16;
inline constexpr int32_t kFirstPinY = 26;

int32_t PinY(size_t pin);
// Size from the pins: 16 × the longer pin column + 34 high, the widest
// output caption + the widest input caption + 30 wide.
int32_t BrickHeight(size_t inputs, size_t outputs);

TslRect BrickRect(const TslBrick& b);
// The points lines and marks attach to, in canvas coordinates.
TslPoint InputPinPos(const TslBrick& b, size_t pin);
TslPoint OutputPinPos(const TslBrick& b, size_t pin);

enum class BrickZone { None, InputPin, OutputPin, Title, Footer, Body };
struct BrickHit {
  BrickZone Zone = BrickZone::None;
  int32_t Pin = -1;  // for the pin zones
  bool operator==(const BrickHit&) const = default;
};
// The zone at (x, y) within the brick. A pin zone names the pin whose line
// is at most 3 pixels away; further away, or past the last pin, it is None.
BrickHit HitTest(const TslBrick& b, int32_t x, int32_t y);

// --- Marks -------------------------------------------------------------------
//
// A mark is its text's width + 4 by the line height + 2, centred vertically
// on its pin point: an input mark ends there, an output mark starts there.
TslRect InputMarkRect(const TslBrick& b, const TslInputMark& m, const TextMetrics& font);
TslRect OutputMarkRect(const TslBrick& b, const TslOutputMark& m, const TextMetrics& font);
// Marks are shown when the schema shows them or their brick is selected.
bool InputMarkVisible(const TslSchema& s, const TslBrick& b);
bool OutputMarkVisible(const TslSchema& s, const TslBrick& b);

// --- Lines -------------------------------------------------------------------

// The route from the output pin point p1 to the input pin point p2. An
// unrouted line gets 4 points (p1.x < p2.x: the vertical midway) or 6 (a
// loop 20 pixels out of each pin, across at half the height difference). A
// routed line whose one end has not moved keeps its route, the neighbours of
// the ends taking their heights; when both ends moved, the inner points move
// with the output end. A stored route that is no orthogonal chain (fewer
// than 4 points, or an odd count) is routed anew.
void Route(TslLine& l, TslPoint p1, TslPoint p2);
// Routes a line of the schema between its pins (Build has found its ends).
void Route(const TslSchema& s, TslLine& l);
void RouteAll(TslSchema& s);

// Segment k joins points k and k + 1; even segments run horizontally, odd
// ones vertically.
size_t SegmentCount(const TslLine& l);
bool SegmentHorizontal(size_t k);
// The segment within 3 pixels of (x, y) and between its end coordinates,
// -1 when none.
int32_t HitSegment(const TslLine& l, int32_t x, int32_t y);

// Points where lines fork: every inner point of a line that lies on a
// segment of another line of the same output pin or the same input pin.
void ComputeJunctions(TslSchema& s);

// --- Selection ---------------------------------------------------------------

// A click on a brick: without Shift, a brick that is one of several selected
// stays as it is (so the group can be dragged), otherwise it becomes the
// only selected brick; with Shift its selection toggles.
void SelectBrick(TslSchema& s, size_t brick, bool shift);
void SelectAllBricks(TslSchema& s);
void DeselectAllBricks(TslSchema& s);
// The pin under the pointer becomes the only selected pin of the schema
// (none when no pin is hit).
void SelectPin(TslSchema& s, size_t brick, const BrickHit& hit);
// Rubber band from (x1, y1) to (x2, y2), drawn in either direction: selects
// every brick whose extent overlaps the band on both axes.
void SelectInBand(TslSchema& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// A press on the line layer: the selected line is tried first, then the
// lines in order; the line hit becomes the only selected line and the bricks
// at its ends are highlighted (others lose it), every pin loses its
// selection and, without Shift, every brick its selection. Returns the line
// (-1 when none: the selection is then cleared) and sets the segment hit.
int32_t SelectLineAt(TslSchema& s, int32_t x, int32_t y, bool shift, int32_t* segment = nullptr);
int32_t SelectedLine(const TslSchema& s);

// --- Moving ------------------------------------------------------------------

// A drag distance in steps of 4 pixels, truncated towards zero (7 gives 4,
// -7 gives -4).
int32_t SnapDrag(int32_t d);
// Moves every selected brick by the drag distance (snapped). An axis on
// which a brick would leave the canvas is not moved at all. Lines are routed
// again. True when something moved.
bool MoveSelectedBricks(TslSchema& s, int32_t dx, int32_t dy);

// Drags segment k of a line to the pointer (on a 4-pixel grid): a vertical
// segment to its x, a horizontal one to its y. The first and the last
// segment stay.
bool DragSegment(TslSchema& s, size_t line, size_t k, int32_t x, int32_t y);
// Inserts two points after point k at the press point, making a new
// segment there to drag.
bool AddSegment(TslSchema& s, size_t line, size_t k, int32_t pressX, int32_t pressY);
// Removes the segment (kept away from both ends) with one neighbour and
// straightens the rest: a 6-point route becomes a 4-point one. Only for
// lines of at least 5 points.
bool DeleteSegment(TslSchema& s, size_t line, size_t k);
// Clears a line's route (or every line's) and routes it anew.
bool RebuildLine(TslSchema& s, size_t line);
void LineAutoAll(TslSchema& s);

// --- Comments ----------------------------------------------------------------

// The bottom-right 12 × 12 pixels of a comment resize it.
bool CommentSizeGrip(const TslComment& c, int32_t x, int32_t y);
void MoveComment(TslComment& c, int32_t dx, int32_t dy);
// Resizes to the pointer (within the comment) + 4.
void ResizeComment(TslComment& c, int32_t x, int32_t y);

}  // namespace mv
