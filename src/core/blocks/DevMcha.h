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
  std::string InitValueDialog(int comp) const override;
  void CopyTypeState(const TBaseDevice& src) override;
  size_t FixedCount() const { return Decl().comps.size(); }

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
