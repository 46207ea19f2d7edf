#pragma once
// BYTE, BIT and WORD: a list of variables, every one an initiated output.
#include "DeclaredDevice.h"

namespace mv {

class TDevByte : public TDeclaredDevice {
 public:
  TDevByte() : TDevByte("BYTE") {}
  explicit TDevByte(const char* type) : TDeclaredDevice(type) {}

  ListContent ShowInputs() const override;
  ListContent ShowOutputs(bool hexMode) const override;
  virtual void InitComponentsOfType() { TDeclaredDevice::CreateNew(); }
  // Appends "Var NN" while the block has fewer than 256 variables.
  virtual bool AddVariable();
  // Removes a variable; later ones move up and references follow them.
  bool DeleteVariable(int comp);
  // Exchanges a variable with its neighbour (-1 up, +1 down); references follow.
  bool MoveVariable(int comp, int dir);
  ListQuery QueryListItem(ListCmd command, int comp) const override;
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;
  void CreateNew() override { InitComponentsOfType(); }

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  static TDevComp MakeVariable(size_t index);
};

class TDevBit : public TDevByte {
 public:
  TDevBit() : TDevByte("BIT") {}
};
class TDevWord : public TDevByte {
 public:
  TDevWord() : TDevByte("WORD") {}
};

}  // namespace mv
