#pragma once
// Schema operations that change the project: creating a schema for a group,
// renaming it (with the blocks' group lists), the automatic processing order
// by position, connecting and disconnecting pins, the canvas properties and
// comments. Blocks change through TProject::Edit; the questions the window
// asks first are the caller's.
#include <cstdint>
#include <string>

#include "SchemaBuild.h"

namespace mv {

class TProject;

// The group's schema, made when it has none: alias := the group's name.
// Null when the group does not exist.
TslSchema* CreateSchema(TProject& p, int32_t groupId);

// Renames a schema. The first entry equal to the old alias in every block's
// group list becomes the new alias (the others stay). Returns the number of
// blocks changed.
size_t RenameSchema(TProject& p, TslSchema& s, const std::string& alias);

// The schema properties dialog's OK: width and height kept in 1024 to 6144.
void SetCanvasSize(TslSchema& s, int32_t width, int32_t height);

// The question asked before AutoOrder and before LineAutoAll.
const char* AutoOrderQuestion();
const char* LineAutoAllQuestion();

struct AutoOrderResult {
  bool ok = true;
  std::string message;  // why nothing was done
  size_t changed = 0;   // blocks that got another order
};
// Puts the bricks in reading order (rows top to bottom, within 30 pixels
// one row, left to right) and gives them the processing orders they had,
// ascending in that order; then Build. Refused, changing nothing, when two
// blocks of the schema share an order.
AutoOrderResult AutoOrder(TProject& p, TslSchema& s, const SchemaEnv& env = {});

// Whether an output pin may be the source of a connection: only outputs
// the reference dialog offers (readable ones); a write-only output is none.
bool LinkSource(const TProject& p, const TslSchema& s, size_t brick, size_t pin);

// Draws a connection: the input refers to the output (its inverter stays),
// then Build. False when the pins are not an output and an input, or the
// output cannot be read.
bool Connect(TProject& p, TslSchema& s, size_t outBrick, size_t outPin, size_t inBrick, size_t inPin,
             const SchemaEnv& env = {});
// The input at the input end of the selected line becomes empty, then Build.
bool DeleteSelectedReference(TProject& p, TslSchema& s, const SchemaEnv& env = {});

// "Добавить комментарий": a comment at (50, 50), 200 × 120, font size 12.
TslComment& AddComment(TslSchema& s);
// The same at a point of the canvas (where its menu was opened): its corner
// there on the 4-pixel grid, moved back as far as needed to lie on the canvas.
TslComment& AddComment(TslSchema& s, int32_t x, int32_t y);
bool RemoveComment(TslSchema& s, size_t index);

}  // namespace mv
