#pragma once
// MNET and IMPT (obsolete): variables imported from other controllers, each
// described entirely by its name.
#include "DeclaredDevice.h"

namespace mv {

class TImportedVarsDevice : public TDeclaredDevice {
 public:
  using TDeclaredDevice::TDeclaredDevice;
  ListContent ShowOutputs(bool hexMode) const override;
  size_t FixedCount() const { return Decl().comps.size(); }
  // Appends a variable while the block has fewer than 256 components.
  bool AddVariable();

 protected:
  virtual std::string NewVariableName() const = 0;
  TDevComp MakeVariable(size_t index, std::string name) const;
};

class TDevMnet : public TImportedVarsDevice {
 public:
  TDevMnet() : TImportedVarsDevice("MNET") {}

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  std::string NewVariableName() const override { return "00:0000.00"; }
};

class TDevImpt : public TImportedVarsDevice {
 public:
  TDevImpt() : TImportedVarsDevice("IMPT") {}

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  std::string NewVariableName() const override { return "0000.00"; }
};

}  // namespace mv
