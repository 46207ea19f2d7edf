#pragma once
// Block types with the generic body and no behaviour of their own.
#include "DeclaredDevice.h"

namespace mv {

#define MV_GENERIC_TYPE(Cls, Type)                   \
  class Cls : public TGenericDevice {                \
   public:                                           \
    Cls() : TGenericDevice(Type) {}                  \
  };

MV_GENERIC_TYPE(TDevAndor, "ANDOR")
MV_GENERIC_TYPE(TDevDiffa, "DIFFA")
MV_GENERIC_TYPE(TDevDiffb, "DIFFB")
MV_GENERIC_TYPE(TDevDiffc, "DIFFC")
MV_GENERIC_TYPE(TDevDlta, "DLTA")
MV_GENERIC_TYPE(TDevDzr12, "DZR12")
MV_GENERIC_TYPE(TDevDzr6, "DZR6")
MV_GENERIC_TYPE(TDevDzrA, "DZRA")
MV_GENERIC_TYPE(TDevGlsA, "GLSA")
MV_GENERIC_TYPE(TDevI7017, "I7017")
MV_GENERIC_TYPE(TDevI7024, "I7024")
MV_GENERIC_TYPE(TDevKARTU, "KARTU")
MV_GENERIC_TYPE(TDevKARTU_SEQ, "KARTUSEQ")
MV_GENERIC_TYPE(TDevLoadA, "LOADA")
MV_GENERIC_TYPE(TDevMema, "MEMA")
MV_GENERIC_TYPE(TDevMits, "MITS")
MV_GENERIC_TYPE(TDevMixA, "MIXA")
MV_GENERIC_TYPE(TDevMixB, "MIXB")
MV_GENERIC_TYPE(TDevMnmA, "MNMA")
MV_GENERIC_TYPE(TDevOuta, "OUTA")
MV_GENERIC_TYPE(TDevParBn, "PARBN")
MV_GENERIC_TYPE(TDevPario, "PARIO")
MV_GENERIC_TYPE(TDevPDRA, "PDRA")
MV_GENERIC_TYPE(TDevpPer, "PPER")
MV_GENERIC_TYPE(TDevPrioA, "PRIOA")
MV_GENERIC_TYPE(TDevRcbi, "RCBI")
MV_GENERIC_TYPE(TDevRcbo, "RCBO")
MV_GENERIC_TYPE(TDevRcui, "RCUI")
MV_GENERIC_TYPE(TDevRcuo, "RCUO")
MV_GENERIC_TYPE(TDevREGA, "REGA")
MV_GENERIC_TYPE(TDevREGK, "REGK")
MV_GENERIC_TYPE(TDevSaveSum, "SAVESUM")
MV_GENERIC_TYPE(TDevSclA, "SCLA")
MV_GENERIC_TYPE(TDevSeqB, "SEQB")
MV_GENERIC_TYPE(TDevSeqC, "SEQC")
MV_GENERIC_TYPE(TDevSqbA, "SQBA")
MV_GENERIC_TYPE(TDevStata, "STATA")
MV_GENERIC_TYPE(TDevStepper, "STEPPER")
MV_GENERIC_TYPE(TDevStma, "STMA")
MV_GENERIC_TYPE(TDevStmb, "STMB")
MV_GENERIC_TYPE(TDevStmc, "STMC")
MV_GENERIC_TYPE(TDevStmd, "STMD")
MV_GENERIC_TYPE(TDevSys, "SYS")
MV_GENERIC_TYPE(TDevTRM200, "TRM200")
MV_GENERIC_TYPE(TDevTRM212, "TRM212")
MV_GENERIC_TYPE(TDevTrSil, "TRSIL")
MV_GENERIC_TYPE(TDevVala, "VALA")
MV_GENERIC_TYPE(TDevXAPin, "XAPIN")
MV_GENERIC_TYPE(TDevZcta, "ZCTA")
MV_GENERIC_TYPE(TDevZdva, "ZDVA")
MV_GENERIC_TYPE(TDevZDVB, "ZDVB")
MV_GENERIC_TYPE(TDevZDVS, "ZDVS")

#undef MV_GENERIC_TYPE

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
  ListQuery QueryListItem(std::string_view command, int comp) const override;
  EditResult ListCommand(std::string_view command, int comp, const std::vector<std::string>& args) override;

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
  ListQuery QueryListItem(std::string_view command, int comp) const override;
  EditResult ListCommand(std::string_view command, int comp, const std::vector<std::string>& args) override;
  size_t PathComp() const { return Comps.size() - 2; }

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
};

}  // namespace mv
