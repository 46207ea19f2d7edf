#pragma once
// AND and the types that share its variable inputs: OR, SUM, ALM, SWCH, CRC16.
#include "DeclaredDevice.h"

namespace mv {

class TDevAnd : public TDeclaredDevice {
 public:
  TDevAnd() : TDevAnd("AND") {}
  explicit TDevAnd(const char* type) : TDeclaredDevice(type) {}

  ListContent ShowInputs() const override;
  ListContent ShowOutputs(bool hexMode) const override;
  bool ProcessCmdList() override;
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;

  // At most this many components: adding stops there, and nothing ever cuts
  // the inputs a block already has.
  static constexpr size_t kMaxComps = 258;

  // "Добавить вход": true when an input was added (nothing at the limit).
  virtual bool AddInputFromList();
  // ADDINP: inputs for every matching output not yet referred to; returns how many.
  virtual size_t AddInputsByMask(std::string_view arg);
  // DELINP: removes matching and empty inputs; returns how many.
  virtual size_t DeleteInputsByMask(std::string_view mask);
  // "Удалить вход" on a component; false for a fixed input.
  virtual bool DeleteInputFromList(int comp);
  virtual void InitComponentsOfType() { TDeclaredDevice::CreateNew(); }
  virtual void SortInputsFromList() { SortInputs(); }
  virtual void SortInputs();

  void CreateNew() override { InitComponentsOfType(); }
  // Inputs at the front of the input run that commands never touch.
  size_t FixedInputs() const;

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  void AppendInput(uint16_t refAddr, uint8_t refNum, bool inverted);
  void RemoveInputAt(size_t comp);
};

class TDevOr : public TDevAnd {
 public:
  TDevOr() : TDevAnd("OR") {}
};
class TDevSum : public TDevAnd {
 public:
  TDevSum() : TDevAnd("SUM") {}
};
class TDevCrc16 : public TDevAnd {
 public:
  TDevCrc16() : TDevAnd("CRC16") {}
};
class TDevAlm : public TDevAnd {
 public:
  TDevAlm() : TDevAnd("ALM") {}

 protected:
  explicit TDevAlm(const char* type) : TDevAnd(type) {}
};
class TDevSwch : public TDevAlm {
 public:
  TDevSwch() : TDevAlm("SWCH") {}
};

// Splits a command list line into its command word and argument.
void SplitCommand(std::string_view line, std::string& word, std::string& arg);

}  // namespace mv
