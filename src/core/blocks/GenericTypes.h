#pragma once
// Block types with the generic body and behaviour of their own (the types
// without any share TGenericDevice, made by the registry), and the texts of
// the external tag dialog.
#include "DeclaredDevice.h"

namespace mv {

// The fields of the external tag dialog: the name split at its first ":"
// (no ":" gives an empty path and the whole name as the tag).
struct ExternalTagFields {
  std::string path, tag;
};
ExternalTagFields OpenExternalTag(std::string_view name);
// The dialog's texts (Windows-1251): caption "Внешний тег", the labels of
// the path ("Путь (имя модуля)") and of the tag name ("Имя тега").
struct ExternalTagTexts {
  const char* caption;
  const char* path;
  const char* tag;
};
extern const ExternalTagTexts kExternalTagTexts;
// OK is possible only when neither field is blank.
bool ExternalTagComplete(const ExternalTagFields& f);

// SEQA keeps its step times in variable blocks; its body is the generic one.
class TDevSeqA : public TGenericDevice {
 public:
  TDevSeqA() : TGenericDevice("SEQA") {}
  ListContent ShowOutputs(bool hexMode) const override;
};

// MDBR writes the register names as comments of their parameter lines.
class TDevMdbr : public TGenericDevice {
 public:
  TDevMdbr() : TGenericDevice("MDBR") {}
  ListContent ShowOutputs(bool hexMode) const override;
  // "Название" renames the 32 registers (outputs below number 32).
  ListQuery QueryListItem(ListCmd command, int comp) const override;
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
};

// TAGA keeps the external tag path in the name of its second-to-last component.
class TDevTaga : public TGenericDevice {
 public:
  TDevTaga() : TGenericDevice("TAGA") {}
  ListContent ShowOutputs(bool hexMode) const override;
  // "Внешний тег" needs a selected row but always edits output 2, whose name
  // is the module path, ":" and the tag name; the answers are the path and
  // the tag name, and OK is refused while either is blank.
  ListQuery QueryListItem(ListCmd command, int comp) const override;
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;
  size_t PathComp() const { return Comps.size() - 2; }

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
};

}  // namespace mv
