#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../text/TokenReader.h"
#include "DevComp.h"

namespace mv {

class TProject;
class XmlOut;

// One row of a block's inputs or outputs list, as the main window shows it.
struct ListRow {
  int comp = -1;                  // index into Comps
  std::vector<std::string> cols;  // caption first
};

// What the window collects before it runs an extra list item.
enum class ListAsk : uint8_t {
  None,          // the item runs at once
  Text,          // a one-line text query (caption, prompt and default from QueryListItem)
  DisplayText,   // the same for a PTBL text, showing what the indicator makes of it
  ImptVariable,  // the IMPT variable dialog on the selected variable's name
  MnetVariable,  // the MNET variable dialog
  ExternalTag,   // the TAGA external tag dialog
  StepEditor,    // the step editor of SEQ, SEQA or SEQD
  RefaEditor,    // the REFA inputs and outputs editor
};

// The block operations that extra list items call (RunListCommand), and the
// items of the step editor's menu.
enum class ListCmd : uint8_t {
  None,  // a separator
  AddInput,
  DeleteInput,
  SortInputs,
  AddTrigRes,
  AddSuspend,
  AddInputNextGroup,
  ChangeGroup,
  AddVariable,
  DeleteVariable,
  MoveUp,
  MoveDown,
  Rename,
  NameFromInput,
  AddTextInput,
  DeleteTextInput,
  SetTextOfInput,
  Transform,
  StepEditor,
  RefaEditor,
  ExternalTag,
  AddStep,
  DeleteStep,
  StepProperties,
  StepUp,
  StepDown,
  ConnectInput,
  DisconnectInput,
};
// The operation's name ("AddInput"), for object names and messages.
const char* ListCmdName(ListCmd cmd);

// An extra item of a list's popup menu that a block type adds.
struct ListMenuItem {
  std::string caption;   // "-" is a separator
  std::string shortcut;  // e.g. "Ins", "Shift+Q"
  ListCmd command = ListCmd::None;  // the block operation it calls (RunListCommand)
  ListAsk ask = ListAsk::None;
};

// The question an item asks before it runs, for the selected row.
struct ListQuery {
  bool applies = false;  // false: the item does nothing here, nothing is asked
  std::string caption, prompt;
  std::string text;      // the default answer, or the text the dialog opens on
};

// Outcome of a list item, a type dialog's OK or an editor's OK.
struct EditResult {
  bool changed = false;  // something changed (the window records an undo step and refills)
  bool refused = false;  // a limit or a check refused it; nothing changed
  std::string message;   // why it was refused
  int comp = -1;         // the component to select afterwards (-1: keep the selection)
  int row = -1;          // the same as a row of its list (filled by RunListCommand)

  static EditResult Changed(int selectComp = -1) {
    EditResult r;
    r.changed = true;
    r.comp = selectComp;
    return r;
  }
  static EditResult Refused(std::string why) {
    EditResult r;
    r.refused = true;
    r.message = std::move(why);
    return r;
  }
};

// The dialog that "Инит.значение" opens on a component.
enum class InitValueDialogKind : uint8_t {
  None,        // nothing opens (not a parameter, or a value the block keeps itself)
  Base,        // the base initial value dialog
  Oper,        // OPER: the operation code
  PlrksMaska,  // PLRKS: the channel mask
  RksvBlok,    // RKSV: the blocking
  RksvFlags,   // RKSV: the flags
};

struct ListContent {
  std::vector<ListRow> rows;
  bool baseItemsVisible = true;  // the menu's first two items
  bool initValueItem = true;     // outputs: "Инит.значение" usable
  bool tagItem = true;           // inputs: "Тэг" shown
  std::vector<ListMenuItem> extra;
};

// Base class of every logic block.
class TBaseDevice {
 public:
  TBaseDevice() = default;
  virtual ~TBaseDevice() = default;
  TBaseDevice(const TBaseDevice&) = delete;
  TBaseDevice& operator=(const TBaseDevice&) = delete;

  uint16_t Addr = 0;
  uint16_t Order = 0;
  std::string DevType = "---";
  std::string Name;
  std::string TagName;
  uint8_t ComThread = 0;
  std::vector<TDevComp> Comps;
  std::string CmdList;
  std::string GroupStr;
  std::string Descr;
  // Run-time state, not project data: the order dialog's mark and the
  // operational data read from a controller for a hot load.
  mutable bool OrderMark = false;
  mutable std::string OperData;
  mutable bool OperDataValid = false;
  TProject* Project = nullptr;  // the project whose table holds the block

  size_t CompCount() const { return Comps.size(); }

  // Construction by the project reader: reads the header fields from the
  // name line; a type then sets up its components and reads its body.
  virtual void CreateFromText(TokenReader& body, std::string_view nameLine, uint16_t order, uint16_t addr);
  // Construction when the user adds a block.
  virtual void CreateNew() = 0;
  // The contents of the inputs and outputs lists.
  virtual ListContent ShowInputs() const;
  virtual ListContent ShowOutputs(bool hexMode) const;
  // The initial value dialog belongs to the window layer; this tells which
  // dialog a component gets.
  virtual InitValueDialogKind InitValueDialog(int comp) const;
  // The block's text block without the command list and the ".".
  virtual void WriteText(std::string& out) const;
  void WriteCmdList(std::string& out) const;
  void WriteHeader(std::string& out) const;
  // Runs the command list; true when the block changed.
  virtual bool ProcessCmdList() { return false; }
  virtual void SetDefaultTags() {}
  // The block's element of the XML copy.
  virtual void WriteXml(XmlOut& x) const;

  // The extra list items of the type (ShowInputs/ShowOutputs name them):
  // the question an item asks for a component (-1: no selection), and the
  // item run on the block with the answers. Other blocks change only through
  // Project (ChangeComps). RunListCommand (blocks/ListCommands.h) is the
  // entry point that maps list rows and takes the block for change.
  virtual ListQuery QueryListItem(ListCmd command, int comp) const;
  virtual EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args);

  // State of a type beside its components (counts, step tables, link data)
  // taken over when a block's components are copied from another of its type.
  virtual void CopyTypeState(const TBaseDevice&) {}

  // Components
  void InitComponents(size_t count);
  int FindOutput(unsigned num) const;  // index of the output with that number, -1 if none
  int FindComp(std::string_view name) const;
  void ReadRef(TokenReader& r, TDevComp& c) const;
  std::string RefText(size_t comp) const;
  void AppendRefText(std::string& out, size_t comp) const;
  std::string FormatInitValue(size_t comp, bool hexMode = false) const;
  void EnableTag(size_t comp, uint8_t access, uint8_t saveKind, uint8_t updateKind);
  std::string MakeOpcTagName(size_t comp, bool unique) const;
  std::string NameLine() const;
  void ParseNameLine(std::string_view line);

  // Value written into a body: the decimal value as a 16-bit number.
  static std::string ValText(const TDevComp& c);
  static void AppendValText(std::string& out, const TDevComp& c);
  // Reads one value token into a component.
  static void ReadVal(TokenReader& r, TDevComp& c);

 protected:
  // The generic body rule for one component: a reference line for an input,
  // a value line for an initiated output.
  void WriteGenericComp(std::string& out, size_t i) const;
  void ReadGenericComp(TokenReader& r, size_t i);
  // Extra items of a list: builds the separator and the items.
  static void AddMenu(ListContent& lc, std::initializer_list<ListMenuItem> items);
  // Hooks of the XML form: a different name for a component element,
  // components left out, elements added after the components.
  virtual std::string XmlCompName(size_t comp) const { return Comps[comp].Name; }
  virtual bool XmlSkipComp(size_t) const { return false; }
  virtual void WriteXmlExtra(XmlOut&) const {}
};

// Reference parsed from fixed places of a text line {AAAA.NN}.
void ParseRefText(std::string_view line, TDevComp& c);
void ApplyRefAddr(uint16_t raw, uint8_t num, TDevComp& c);

// External tag name already used by another tag component of the project.
bool OpcNameTaken(const TProject& p, std::string_view name, const TDevComp* self);

}  // namespace mv
