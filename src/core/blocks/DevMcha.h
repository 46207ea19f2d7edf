#pragma once
// MCHA and MCHB: a machine or starter with three runs of variable inputs
// (TrigRes, Suspend, Input + group letter) after the fixed components.
#include "DeclaredDevice.h"

namespace mv {

class TDevMcha : public TDeclaredDevice {
 public:
  TDevMcha() : TDevMcha("MCHA") {}
  uint16_t TrigResCount = 0;
  uint16_t SuspendCount = 0;
  uint16_t InputCount = 0;
  uint8_t GroupLetter = 'A';

  ListContent ShowInputs() const override;
  InitValueDialogKind InitValueDialog(int comp) const override;
  void CopyTypeState(const TBaseDevice& src) override;
  size_t FixedCount() const { return Decl().comps.size(); }
  ListQuery QueryListItem(ListCmd command, int comp) const override;
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;

  // At most this many components.
  static constexpr size_t kMaxComps = 258;
  enum class Run { TrigRes, Suspend, Input };
  // Adds an input to a run: TrigRes and Suspend at the end of their runs, an
  // Input of the current group at the end, after which the Input run is
  // sorted by name. The index of the new input, -1 at the limit.
  int AddToRun(Run run);
  // "Изменить текущую группу для Input": the first character of the trimmed,
  // upper-cased answer when it is a letter A-Z; false for any other answer.
  bool SetGroupLetter(std::string_view answer);
  // "Добавить Input в следующей группе": -1 after Z or at the limit.
  int AddInputInNextGroup();
  // Removes a variable input and lowers the count of its run.
  bool DeleteRunInput(int comp);

 protected:
  explicit TDevMcha(const char* type) : TDeclaredDevice(type) {}
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  void SyncCountComps();
};

class TDevMchb : public TDevMcha {
 public:
  TDevMchb() : TDevMcha("MCHB") {}
};

}  // namespace mv
