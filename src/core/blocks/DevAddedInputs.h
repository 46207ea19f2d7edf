#pragma once
// Types whose inputs, or groups of inputs and parameters, the user adds after
// the fixed components: MACH, ZDVC, TRAD, DTRG, MCZSN, MCTL, ZDVT, SCN, MASKA.
// The body carries a count line and the added components in array order
// between fixed lines.
#include "DeclaredDevice.h"

namespace mv {

class TAddedInputsDevice : public TDeclaredDevice {
 public:
  struct Layout {
    std::vector<BodyLine> before;  // fixed lines before the count
    std::string countLabel;        // e.g. "en#"
    std::vector<size_t> counted;   // fixed inputs counted and written with the added ones
    size_t groupSize = 1;
    bool namedValues = false;      // value lines carry " //" + name
    std::vector<BodyLine> after;   // fixed lines after the added ones
    std::vector<ListMenuItem> menu;
    // Limits of "Добавить вход": a group is added only while the block has
    // fewer components than addBelow (0: no such limit) and fewer groups
    // than maxGroups (0: no such limit); limitText names the limit.
    size_t addBelow = 0;
    size_t maxGroups = 0;
    const char* limitText = "";
  };

  TAddedInputsDevice(const char* type, const Layout& layout) : TDeclaredDevice(type), layout_(layout) {}
  ListContent ShowInputs() const override;
  size_t FixedCount() const { return Decl().comps.size(); }
  size_t GroupCount() const { return (Comps.size() - FixedCount()) / layout_.groupSize; }
  // The components of added group k (0-based).
  virtual std::vector<TDevComp> MakeGroup(size_t k) const = 0;
  // Appends one group of the type (no check of the type's limit here).
  void AppendGroup();
  bool AtLimit() const;
  // The added group an input list component belongs to; -1 for a fixed one.
  int GroupOf(int comp) const;
  // Removes an added group. The later groups move down whole and take the
  // names and output numbers of their new places (the bodies store no
  // gaps), and the references of other blocks follow their outputs; those
  // to the removed outputs are cleared.
  void RemoveGroup(size_t k);
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  void ReadLines(TokenReader& r, const std::vector<BodyLine>& lines);
  void WriteLines(std::string& out, const std::vector<BodyLine>& lines) const;
  const Layout& layout_;
};

#define MV_ADDED_INPUTS_TYPE(Cls)                                   \
  class Cls : public TAddedInputsDevice {                           \
   public:                                                          \
    Cls();                                                          \
    std::vector<TDevComp> MakeGroup(size_t k) const override;       \
  };

MV_ADDED_INPUTS_TYPE(TDevMach)
MV_ADDED_INPUTS_TYPE(TDevZdvc)
MV_ADDED_INPUTS_TYPE(TDevMczsn)
MV_ADDED_INPUTS_TYPE(TDevMctl)
MV_ADDED_INPUTS_TYPE(TDevMaskA)
#undef MV_ADDED_INPUTS_TYPE

// SCN: conditions of an input and a value; the value outputs are renamed
// from the outputs list, by hand or after the tag name of the input's source.
class TDevScn : public TAddedInputsDevice {
 public:
  TDevScn();
  std::vector<TDevComp> MakeGroup(size_t k) const override;
  ListContent ShowOutputs(bool hexMode) const override;
  ListQuery QueryListItem(ListCmd command, int comp) const override;
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;
};

class TDevTrad : public TAddedInputsDevice {
 public:
  TDevTrad() : TDevTrad("TRAD") {}
  std::vector<TDevComp> MakeGroup(size_t k) const override;

 protected:
  explicit TDevTrad(const char* type);
};

class TDevDTRG : public TDevTrad {
 public:
  TDevDTRG() : TDevTrad("DTRG") {}
};

class TDevZdvt : public TAddedInputsDevice {
 public:
  TDevZdvt();
  std::vector<TDevComp> MakeGroup(size_t k) const override;
  void SetDefaultTags() override;
};

}  // namespace mv
