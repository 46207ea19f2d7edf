#pragma once
// REFA: a link to an external module whose inputs and outputs the user defines.
#include "DeclaredDevice.h"

namespace mv {

class TDevRefa : public TDeclaredDevice {
 public:
  TDevRefa() : TDeclaredDevice("REFA") {}
  std::string LinkModuleName;
  uint16_t LinkInputCount = 0;
  uint16_t LinkOutputCount = 0;

  ListContent ShowOutputs(bool hexMode) const override;
  void CopyTypeState(const TBaseDevice& src) override;

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
};

}  // namespace mv
