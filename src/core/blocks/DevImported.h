#pragma once
// MNET and IMPT (obsolete): variables imported from other controllers, each
// described entirely by its name.
#include <optional>

#include "DeclaredDevice.h"

namespace mv {

// The texts of the variable dialogs of IMPT and MNET (Windows-1251).
struct ImportedVarTexts {
  const char* caption;        // Установка внешней переменной
  const char* remoteModule;   // Адрес удаленного модуля (MNET)
  const char* variable;       // Адрес переменной (address and number)
  const char* comment;        // Комментарий
  const char* ok;             // Ok
};
extern const ImportedVarTexts kImportedVarTexts;

// The fields of the IMPT variable dialog: "0020.03 pump" has the address
// 0020, the number 03 and the comment pump.
struct ImptVarFields {
  std::string address;  // 4 characters in the dialog
  std::string number;   // 2 characters
  std::string comment;  // up to 16 characters in the dialog
};
// The dialog opens on the name's characters 1-4, 6-7 and 9 to the end (a
// comment read from a file may be longer than the field).
ImptVarFields OpenImptVar(std::string_view name);
// Hex4(address) "." Hex2(number), and " " + the trimmed comment when there is one.
std::string ImptVarName(const ImptVarFields& f);

// The fields of the MNET variable dialog: "01:0020.03 pump".
struct MnetVarFields {
  std::string network;  // the remote module's network address
  std::string address;
  std::string number;
  std::string comment;
};
// Characters 1-2, 4-7, 9-10 and 12 to the end.
MnetVarFields OpenMnetVar(std::string_view name);
// Hex2(network) ":" Hex4(address) "." Hex2(number) and the comment; a network
// address above FF is refused (the name keeps two digits for it).
std::optional<std::string> MnetVarName(const MnetVarFields& f, std::string& name);

class TImportedVarsDevice : public TDeclaredDevice {
 public:
  using TDeclaredDevice::TDeclaredDevice;
  ListContent ShowOutputs(bool hexMode) const override;
  size_t FixedCount() const { return Decl().comps.size(); }
  // Appends a variable while the block has fewer than 256 components.
  bool AddVariable();
  // Removes an added variable (not a fixed component); references follow
  // the type's rule.
  virtual bool DeleteVariable(int comp) = 0;
  bool IsAddedVariable(int comp) const { return comp >= static_cast<int>(FixedCount()) && static_cast<size_t>(comp) < Comps.size(); }
  ListQuery QueryListItem(ListCmd command, int comp) const override;
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;

 protected:
  virtual std::string NewVariableName() const = 0;
  virtual ListAsk RenameDialog() const = 0;
  // The name the variable dialog would make of a text (the text opened as
  // the dialog opens a name, then OK); a refusal message, or nothing.
  virtual std::optional<std::string> NormalName(std::string_view text, std::string& name) const = 0;
  TDevComp MakeVariable(size_t index, std::string name) const;
};

class TDevMnet : public TImportedVarsDevice {
 public:
  TDevMnet() : TImportedVarsDevice("MNET") {}
  // The variables after it move up, each number one lower, and so do the references.
  bool DeleteVariable(int comp) override;

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  std::string NewVariableName() const override { return "00:0000.00"; }
  ListAsk RenameDialog() const override { return ListAsk::MnetVariable; }
  std::optional<std::string> NormalName(std::string_view text, std::string& name) const override;
};

class TDevImpt : public TImportedVarsDevice {
 public:
  TDevImpt() : TImportedVarsDevice("IMPT") {}
  // The last variable's record takes the deleted one's place and number;
  // references to it follow, those to the deleted number are cleared.
  bool DeleteVariable(int comp) override;

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  std::string NewVariableName() const override { return "0000.00"; }
  ListAsk RenameDialog() const override { return ListAsk::ImptVariable; }
  std::optional<std::string> NormalName(std::string_view text, std::string& name) const override;
};

}  // namespace mv
