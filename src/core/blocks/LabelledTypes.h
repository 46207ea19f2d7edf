#pragma once
// Block types with a labelled body of fixed lines.
#include "DeclaredDevice.h"

namespace mv {

#define MV_LABELLED_TYPE(Cls)   \
  class Cls : public TLabelledDevice { \
   public:                      \
    Cls();                      \
  };

MV_LABELLED_TYPE(TDevTrig)
MV_LABELLED_TYPE(TDevCnt)
MV_LABELLED_TYPE(TDevGnr)
MV_LABELLED_TYPE(TDevRep)
MV_LABELLED_TYPE(TDevImp)
MV_LABELLED_TYPE(TDevDcd)
MV_LABELLED_TYPE(TDevDesh)
MV_LABELLED_TYPE(TDevBtn)
MV_LABELLED_TYPE(TDevMux)
MV_LABELLED_TYPE(TDevZdvr)
MV_LABELLED_TYPE(TDevNwes)
MV_LABELLED_TYPE(TDevPlco)
MV_LABELLED_TYPE(TDevPlvo)
MV_LABELLED_TYPE(TDevPlcnt)
MV_LABELLED_TYPE(TDevOOut)
MV_LABELLED_TYPE(TDevVX30Sys)
MV_LABELLED_TYPE(TDevVspa)
MV_LABELLED_TYPE(TDevVspb)
MV_LABELLED_TYPE(TDevVspc)
#undef MV_LABELLED_TYPE

class TDevOdv : public TLabelledDevice {
 public:
  TDevOdv();

 protected:
  explicit TDevOdv(const char* type);
};

class TDevDly : public TDevOdv {
 public:
  TDevDly();
};

class TDevOper : public TLabelledDevice {
 public:
  TDevOper();
};

class TDevRksv : public TLabelledDevice {
 public:
  TDevRksv();
};

// Types without inputs: their inputs list hides the menu's first two items.
class TNoInputsDevice : public TLabelledDevice {
 public:
  using TLabelledDevice::TLabelledDevice;
  ListContent ShowInputs() const override;
};

class TDevPlci : public TNoInputsDevice {
 public:
  TDevPlci();
};
class TDevPldat : public TNoInputsDevice {
 public:
  TDevPldat();
};
class TDevPlrks : public TNoInputsDevice {
 public:
  TDevPlrks();
};
class TDevPlvi : public TNoInputsDevice {
 public:
  TDevPlvi();
};
class TDevOIn : public TNoInputsDevice {
 public:
  TDevOIn();
};
class TDevOInF : public TNoInputsDevice {
 public:
  TDevOInF();
};

// ZDVH publishes default tags when it is added.
class TDevZdvh : public TLabelledDevice {
 public:
  TDevZdvh();
  void SetDefaultTags() override;
};

// LCD keeps its display text in the name of component 2.
class TDevTLCD : public TLabelledDevice {
 public:
  TDevTLCD();
  ListContent ShowOutputs(bool hexMode) const override;
  // "Название" asks for the display text (empty default) and stores it in
  // component 2 whatever row is selected; a double quote is refused (the
  // VX-30 table holds the text between double quotes).
  ListQuery QueryListItem(ListCmd command, int comp) const override;
  EditResult ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) override;
  static constexpr size_t kText = 2;
};

// RTC has no body.
class TDevTRTC : public TLabelledDevice {
 public:
  TDevTRTC();
};

}  // namespace mv
