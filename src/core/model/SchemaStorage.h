#pragma once
// The schemas of a project: function-block diagrams of groups, all kept in
// one storage and saved together in the ".sch" file beside the project.
//
// A schema owns no project data. Its bricks point at blocks by address; the
// pins, marks and line ends are derived from the blocks' components and
// references by the schema layer (schema/SchemaBuild.h). What a schema adds
// and keeps is layout: positions, line routes, comments, pin filters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TProject;

struct TslPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TslPoint&) const = default;
};

// One shown input or output of a brick.
struct TslBrickPin {
  int32_t CompIndex = 0;     // index into the block's Comps
  int32_t PinY = 0;          // the pin line within the brick: 26 + 16 × pin index
  std::string PinCaption;    // the component's name, trimmed
  bool PinInverted = false;  // inputs: the component's Invertor at the last rebuild
  bool PinSelected = false;  // chosen for drawing a connection
};

// The label beside an input whose source is not on the schema.
struct TslInputMark {
  int32_t CompIndex = 0;  // the input's component
  int32_t Pin = 0;        // index into the brick's InputPins
  bool IsConst = false;
  std::string Hint;       // the text shown: the constant, or type.name.output of the source
};

// The label beside an output that feeds blocks not on the schema.
struct TslOutputMark {
  int32_t CompIndex = 0;  // the output's component
  int32_t Pin = 0;        // index into the brick's OutputPins
  std::string Caption;    // the text shown
  std::string Hint;       // every outside consumer, one a line
};

// A block on the schema.
struct TslBrick {
  uint16_t Addr = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;   // computed by Rebuild
  int32_t Height = 0;  // computed by Rebuild
  bool UsePinFilter = false;
  bool UseGlobalPinFilter = false;
  std::string PinIncl;  // the brick's own include masks, one a line
  std::string PinExcl;  // the brick's own exclude masks, one a line
  std::vector<TslBrickPin> InputPins;
  std::vector<TslBrickPin> OutputPins;
  std::vector<TslInputMark> InputMarks;
  std::vector<TslOutputMark> OutputMarks;
  bool HasCmdList = false;
  std::string Hint;  // the block's name when the brick was made
  bool Selected = false;
  bool Highlighted = false;  // an end of the selected line
};

// A connection between an output pin and an input pin of two bricks.
struct TslLine {
  // The ends as the file keeps them: block address and component index.
  uint16_t OutAddr = 0;
  int32_t OutComp = 0;
  uint16_t InAddr = 0;
  int32_t InComp = 0;
  // The ends as Build found them: indices of the bricks and of their pins
  // (-1 until then).
  int32_t OutBrick = -1;
  int32_t OutPin = -1;
  int32_t InBrick = -1;
  int32_t InPin = -1;
  // The route in canvas coordinates, from the output pin point to the input
  // pin point; even segments run horizontally, odd ones vertically. Empty:
  // not routed yet.
  std::vector<TslPoint> Points;
  bool LineSelected = false;
};

struct TslFont {
  std::string Name = "DejaVu Sans";
  int32_t Size = 12;
  int32_t Color = 0;    // 0x00BBGGRR
  int32_t Charset = 1;  // the default character set
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool operator==(const TslFont&) const = default;
};

// A free text box.
struct TslComment {
  int32_t Left = 50;
  int32_t Top = 50;
  int32_t Width = 200;
  int32_t Height = 120;
  std::string Caption;
  int32_t Alignment = 0;  // 0 left, 1 right, 2 centre
  TslFont Font;
  int32_t Background = 0xFFFFFF;  // 0x00BBGGRR
  bool operator==(const TslComment&) const = default;
};

// The function-block diagram of one group.
struct TslSchema {
  int32_t GroupId = 0;
  std::string Alias;  // the schema's name, also its mark in the blocks' group lists
  int32_t Width = 1280;
  int32_t Height = 1024;
  bool DoubleBuffered = true;
  bool Printable = true;
  std::vector<TslBrick> Bricks;
  std::vector<TslLine> Lines;
  std::vector<TslComment> Comments;
  // Points where lines of one output or one input fork; recomputed after routing.
  std::vector<TslPoint> Junctions;
  bool ShowInputMarks = true;
  bool ShowOutputMarks = true;
  bool LinkMode = false;       // a connection is being drawn
  int32_t CurrentBrick = -1;   // the brick or comment last touched, -1 none
  int32_t CurrentComment = -1;

  // The brick of a block, -1 when the block has none.
  int32_t BrickOf(uint16_t addr) const;

  // Two schemas are equal when they keep the same layout: what the file
  // keeps. Pins, marks and line ends (which Build derives from the blocks)
  // and the selection do not count.
  bool operator==(const TslSchema& o) const;
};

// All schemas of a project.
class TslSchemaStorage {
 public:
  std::vector<TslSchema> Items;

  size_t Count() const { return Items.size(); }
  // An empty schema appended.
  TslSchema& Add();
  void RemoveAt(size_t index);
  // The index of the group's schema, -1 when it has none.
  int32_t FindByGroup(int32_t groupId) const;
  TslSchema* Get(size_t index) { return index < Items.size() ? &Items[index] : nullptr; }
  const TslSchema* Get(size_t index) const { return index < Items.size() ? &Items[index] : nullptr; }
  TslSchema* ByGroup(int32_t groupId);
  const TslSchema* ByGroup(int32_t groupId) const;

  // The mark of a group's schema (its alias), null when the group has none.
  const std::string* MarkOf(int32_t groupId) const;
  bool SetMark(int32_t groupId, const std::string& alias);
  // Removes the group's schema; false when it has none.
  bool Remove(int32_t groupId);
  void Clear();

  // The ".sch" file. Parse reads every schema as the file holds it; a text
  // that is no schema file is kept byte for byte and written back while no
  // schema exists, so a save never destroys a file this program could not
  // read. DropDangling removes what the project no longer has: schemas of
  // missing groups (and a second schema of a group), bricks of missing blocks
  // (and a second brick of a block), lines whose ends are not found.
  bool Parse(std::string_view text);
  void DropDangling(const TProject& p);
  // Parse, then DropDangling; false when the text is no schema file.
  bool Load(std::string_view text, const TProject& p);
  // The file's text: what the project still has, as DropDangling leaves it.
  std::string Text(const TProject& p) const;
  bool LoadFromFile(const std::string& path, const TProject& p);
  bool SaveToFile(const std::string& path, const TProject& p) const;
  // A file was read (even one that could not be parsed).
  bool Present() const { return present_; }

  bool operator==(const TslSchemaStorage& o) const { return Items == o.Items; }

 private:
  std::string unreadable_;  // the bytes of a file that could not be parsed
  bool present_ = false;
};

}  // namespace mv
