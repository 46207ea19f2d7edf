#pragma once
// PTBL: a remote four-digit seven-segment indicator with up to 255 text inputs.
#include "DeclaredDevice.h"

namespace mv {

// Display text to four segment codes, e.g. "12" -> "00 00 06 5B".
std::string EncodeDisplayText(std::string_view text);
// Segment codes back to the display text.
std::string DecodeDisplayText(std::string_view codes);

// What a typed text becomes on the indicator: the four codes, the text they
// read back as, the characters of the four digits that the segment table
// lacks (each once; their own byte goes out as segments), and what lies
// beyond the fourth digit and is not shown.
struct DisplayTextCheck {
  std::string codes;
  std::string shown;
  std::string lacking;
  std::string dropped;
};
DisplayTextCheck CheckDisplayText(std::string_view text);
// The lines that tell the person so; empty when the text shows as typed.
std::string DisplayTextNotes(const DisplayTextCheck& c);

class TDevpTbl : public TDeclaredDevice {
 public:
  TDevpTbl() : TDeclaredDevice("PTBL") {}
  static constexpr size_t kFixed = 7;

  ListContent ShowInputs() const override;
  // Appends an unconnected input showing four blanks, up to 255 text inputs.
  virtual bool AddTextInput();
  // Removes a text input with its reference; the later ones move up whole.
  virtual bool DeleteTextInput(int comp);
  // The text as the indicator shows it: "Text: " + the codes decoded again.
  virtual bool SetTextOfInput(int comp, std::string_view text);
  ListQuery QueryListItem(ListCmd command, int comp) const override;
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;
  bool IsTextInput(int comp) const { return comp >= static_cast<int>(kFixed) && static_cast<size_t>(comp) < Comps.size(); }

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
};

}  // namespace mv
