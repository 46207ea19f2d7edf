#pragma once
// Keeping a schema in step with its group: bricks for the group's blocks,
// pins through the pin filters, lines for references between bricks, marks
// for references that leave the schema.
#include <cstdint>
#include <string>
#include <vector>

#include "../model/SchemaStorage.h"

namespace mv {

class TProject;
class TextMetrics;
class TslGlobalPinFilter;

// What the schema rules need besides the project: the global pin filters
// (none: no type has one) and the metrics of the font pins and marks are
// measured in (none: SchemaFont()).
struct SchemaEnv {
  const TslGlobalPinFilter* GlobalFilter = nullptr;
  const TextMetrics* Metrics = nullptr;
  const TextMetrics& Font() const;
};

// One consumer of an output: the block and input that refer to it.
struct TOutputDeviceComp {
  uint16_t Addr = 0;      // the consumer block
  uint8_t Num = 0;        // the consumer component's Num
  int32_t CompIndex = 0;  // the consumer input's index in Comps
  bool Invertor = false;
};

// The consumer index: for every block and every component of it, the inputs
// that refer to it (only references whose source block exists and has an
// output of that number, filed under that output's component).
class TOutputDevice {
 public:
  explicit TOutputDevice(const TProject& p);
  const std::vector<TOutputDeviceComp>& Of(uint16_t addr, int32_t comp) const;

 private:
  std::vector<std::vector<std::vector<TOutputDeviceComp>>> table_;  // [addr][comp]
};

// Pins, size and command-list flag of a brick from its block (nothing for a
// brick whose block is gone).
void Rebuild(const TProject& p, TslBrick& b, const SchemaEnv& env = {});

// The marks of one brick: an input mark for every shown input that refers
// somewhere and has no line (its source is no brick of the schema, or that
// brick does not show the output), an output mark for every shown output
// with consumers that are not on the schema or whose input is not shown.
void BuildBrickMarks(const TProject& p, TslSchema& s, size_t brick, const TOutputDevice& consumers);

// Brings the schema in step with its group: a blank alias becomes
// "Схема " + the smallest free number; every block of the group (its filter
// with subgroups, taken from the model) keeps its brick or gets one at the
// next free cell of the placement grid, bricks of other blocks go; bricks
// are rebuilt; lines are kept or made for references between shown pins and
// dropped otherwise; marks are made; every line is routed and the junctions
// found. A schema whose group is gone is left as it is. True when the layout
// changed (alias, bricks or lines).
bool Build(const TProject& p, TslSchema& s, const SchemaEnv& env = {});

// The schema as lines of text, tab-separated: "schema" alias width height;
// per brick "brick" Hex4(addr) x y width height; per line "line" and its
// output and input as Hex4(addr) "." pin caption, then the points "x,y"
// joined by blanks; per mark "mark" in|out, the pin, the text shown; per
// comment "comment" x y caption. Line breaks and tabs in texts become blanks.
std::vector<std::string> SchemaListing(const TslSchema& s);

// Where Build puts a new brick: the grid cells (32, 32), (112, 32) ... 14 to
// a row of a 1280-wide canvas, rows 128 apart, from the top again when the
// canvas ends. A new brick takes the next cell that is clear: no brick or
// comment that was on the schema before lies in the cell or where the new
// brick would lie in it, and no earlier new brick took the cell. On a canvas
// with no clear cell the brick goes to the cell it has come to.
class BrickPlacer {
 public:
  explicit BrickPlacer(const TslSchema& s);
  // The position for the next new brick of that size; its cell is taken
  // from then on.
  TslPoint Next(int32_t width, int32_t height);

 private:
  struct Box {
    int32_t left, top, right, bottom;  // right and bottom exclusive
  };
  bool Clear(int32_t col, int32_t row, int32_t width, int32_t height) const;
  int32_t ColOf(int32_t x) const;
  int32_t RowOf(int32_t y) const;
  size_t Cell(int32_t col, int32_t row) const { return static_cast<size_t>(row * cols_ + col); }

  int32_t cols_ = 1, rows_ = 1;
  std::vector<Box> boxes_;                   // the bricks and comments there before
  std::vector<std::vector<uint32_t>> near_;  // [cell]: the boxes reaching into it
  std::vector<char> taken_;                  // [cell]: a new brick went there
  int32_t col_ = 0, row_ = 0;
};

// Brings in step, as Build does, every schema that a change of the blocks
// may have changed: those with a brick of one of the blocks and those whose
// group now takes one of them; with all set (the groups changed), every
// schema. True when a layout changed.
bool SyncSchemas(TProject& p, const std::vector<uint16_t>& blocks, bool all, const SchemaEnv& env = {});

// What reading the schema file asks once the blocks are known: every brick
// gets its pins through its pin filters, and a line stays only when both its
// ends are among the pins of its bricks. Returns the number of lines dropped.
size_t DropLinesWithoutPins(TProject& p, const SchemaEnv& env = {});

}  // namespace mv
