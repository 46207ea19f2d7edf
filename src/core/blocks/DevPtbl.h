#pragma once
// PTBL: a remote four-digit seven-segment indicator with up to 255 text inputs.
#include "DeclaredDevice.h"

namespace mv {

// Display text to four segment codes, e.g. "12" -> "00 00 06 5B".
std::string EncodeDisplayText(std::string_view text);
// Segment codes back to the display text.
std::string DecodeDisplayText(std::string_view codes);

class TDevpTbl : public TDeclaredDevice {
 public:
  TDevpTbl() : TDeclaredDevice("PTBL") {}
  static constexpr size_t kFixed = 7;

  ListContent ShowInputs() const override;
  virtual bool AddTextInput();
  virtual bool DeleteTextInput(int comp);
  virtual bool SetTextOfInput(int comp, std::string_view text);

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
};

}  // namespace mv
