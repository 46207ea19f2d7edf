#pragma once
// MDTA: a sensor for MCHA whose Transform component holds, in its name, a
// chain of arithmetic operations applied to the value.
#include "DeclaredDevice.h"

namespace mv {

// "*10 /4" -> operation codes and operands as the body line "0 A 1 4";
// returns the number of operations. An operator without an operand is dropped.
size_t EncodeTransform(std::string_view text, std::string& line);
// "0 A 1 4" -> "*10 /4"; nothing gives "No transform".
std::string DecodeTransform(std::string_view codes);

class TDevMdta : public TDeclaredDevice {
 public:
  TDevMdta() : TDeclaredDevice("MDTA") {}
  ListContent ShowOutputs(bool hexMode) const override;
  ListQuery QueryListItem(ListCmd command, int comp) const override;
  // "Transform" stores the text as encoding and decoding give it back, so the
  // list shows what the body will hold.
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;
  static constexpr size_t kTransform = 14;  // output 12

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  std::string XmlCompName(size_t comp) const override;
};

}  // namespace mv
