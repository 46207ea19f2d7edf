#pragma once
// SEQ and SEQD: route control with the step table kept in the block's body.
#include "DeclaredDevice.h"

namespace mv {

struct SeqStep {
  uint16_t TimeStart = 0;
  uint16_t TimeStop1 = 0;
  uint16_t TimeStop2 = 0;  // SEQ only
  bool operator==(const SeqStep&) const = default;
};

class TDevSeq : public TDeclaredDevice {
 public:
  TDevSeq() : TDeclaredDevice("SEQ") {}
  std::vector<SeqStep> Steps;
  ListContent ShowOutputs(bool hexMode) const override;
  void CopyTypeState(const TBaseDevice& src) override;

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  bool XmlSkipComp(size_t comp) const override;
  void WriteXmlExtra(XmlOut& x) const override;
};

class TDevSeqD : public TGenericDevice {
 public:
  TDevSeqD() : TGenericDevice("SEQD") {}
  std::vector<SeqStep> Steps;  // TimeStart, TimeStop1
  ListContent ShowOutputs(bool hexMode) const override;
  void CopyTypeState(const TBaseDevice& src) override;
  int FirstStepOutput() const;  // number of Out000

 protected:
  void ReadBody(TokenReader& r) override;
  void WriteBody(std::string& out) const override;
  bool XmlSkipComp(size_t comp) const override;
  void WriteXmlExtra(XmlOut& x) const override;
};

}  // namespace mv
