/*
 * Reads and writes the step tables of SEQ and SEQD and exports them to XML. SEQ's body holds five
 * fixed references, then a count and three times per step. SEQD keeps the generic body and appends
 * a count and two times per step. On export, step outputs numbered at or beyond the step count are
 * skipped, and each step's times are written as extra INT variables numbered from 256, 512 and
 * 768.
 */
#include "DevSeq.h"

#include "../text/Str.h"
#include "../text/XmlOut.h"

namespace mv {
namespace {

// Pads to at least three digits, e.g. 7 gives "007", while 1000 stays "1000".
std::string Dec3(size_t i) {
  std::string s = DecStr(static_cast<int64_t>(i));
  while (s.size() < 3) s = "0" + s;
  return s;
}

// Each step time becomes an initiated INT variable, with its initial value written in hex and its
// value in decimal.
void WriteStepComp(XmlOut& x, const std::string& name, unsigned num, uint16_t value) {
  x.Open("comp");
  x.Attr("Name", name);
  x.Attr("IsVar", "1");
  x.Attr("Num", Hex4(num));
  x.Attr("Initiated", "1");
  x.Attr("IniVal", HexTrim(value));
  x.Attr("Type", "INT");
  x.Attr("Value", DecStr(value));
  x.Close();
}

// Whether a component is a step output "<prefix>NNN" with NNN at or beyond the step count.
bool IsUnusedStepOutput(const TDevComp& c, std::string_view prefix, size_t steps) {
  // With prefix "Out " and 4 steps, "Out 004" parses to 4, which is at or past 4, so it is unused;
  // "Out 003" and "Out 04" are not. Numbers above 255 never count.
  if (!c.IsVar || !StartsWith(c.Name, prefix)) return false;
  std::string_view rest = std::string_view(c.Name).substr(prefix.size());
  if (rest.size() != 3) return false;
  auto n = ParseInt(rest);
  return n && *n >= static_cast<int>(steps) && *n <= 255;
}

// The labels of the five fixed references, in the order Comps[0] to Comps[4].
const char kStepLabels[5][6] = {"inp=", "stpa=", "stpb=", "res=", "susp="};

}  // namespace

void TDevSeq::ReadBody(TokenReader& r) {
  for (size_t i = 0; i < 5; ++i) ReadRef(r, Comps[i]);
  size_t n = r.NextWord();
  Steps.clear();
  // Reading stops early at the end of input, so Steps can hold fewer entries than the count read.
  for (size_t k = 0; k < n && !r.Ended(); ++k) {
    SeqStep s;
    s.TimeStart = r.NextWord();
    s.TimeStop1 = r.NextWord();
    s.TimeStop2 = r.NextWord();
    Steps.push_back(s);
  }
}

void TDevSeq::WriteBody(std::string& out) const {
  for (size_t i = 0; i < 5; ++i) WriteRefLine(out, *this, kStepLabels[i], i);
  WriteCountLine(out, "#", Steps.size());
  for (const auto& s : Steps) out += HexTrim(s.TimeStart) + " " + HexTrim(s.TimeStop1) + " " + HexTrim(s.TimeStop2) + kCrLf;
}

bool TDevSeq::XmlSkipComp(size_t comp) const { return IsUnusedStepOutput(Comps[comp], "Out ", Steps.size()); }

void TDevSeq::WriteXmlExtra(XmlOut& x) const {
  for (size_t i = 0; i < Steps.size(); ++i) {
    // For step i the numbers are 256+i, 512+i and 768+i; e.g. step 2 gives TimeStart002 as 258,
    // TimeStopA002 as 514 and TimeStopB002 as 770.
    WriteStepComp(x, "TimeStart" + Dec3(i), 256 + static_cast<unsigned>(i), Steps[i].TimeStart);
    WriteStepComp(x, "TimeStopA" + Dec3(i), 512 + static_cast<unsigned>(i), Steps[i].TimeStop1);
    WriteStepComp(x, "TimeStopB" + Dec3(i), 768 + static_cast<unsigned>(i), Steps[i].TimeStop2);
  }
}

ListContent TDevSeq::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Редактор", "Alt+V", ListCmd::StepEditor, ListAsk::StepEditor}});
  return lc;
}

void TDevSeq::CopyTypeState(const TBaseDevice& src) {
  // State is copied only from another SEQ; any other source leaves Steps unchanged.
  if (auto* s = dynamic_cast<const TDevSeq*>(&src)) Steps = s->Steps;
}

int TDevSeqD::FirstStepOutput() const {
  int i = FindComp("Out000");
  // Without a component named "Out000" the result is 66.
  return i >= 0 ? Comps[static_cast<size_t>(i)].Num : 66;
}

void TDevSeqD::ReadBody(TokenReader& r) {
  // The generic components come first, and the step table follows them in the same body.
  TGenericDevice::ReadBody(r);
  size_t n = r.NextWord();
  Steps.clear();
  for (size_t k = 0; k < n && !r.Ended(); ++k) {
    SeqStep s;
    s.TimeStart = r.NextWord();
    s.TimeStop1 = r.NextWord();
    Steps.push_back(s);
  }
}

void TDevSeqD::WriteBody(std::string& out) const {
  TGenericDevice::WriteBody(out);
  WriteCountLine(out, "#", Steps.size());
  for (const auto& s : Steps) out += HexTrim(s.TimeStart) + " " + HexTrim(s.TimeStop1) + kCrLf;
}

// SEQD's step outputs have no space after "Out", unlike SEQ's.
bool TDevSeqD::XmlSkipComp(size_t comp) const { return IsUnusedStepOutput(Comps[comp], "Out", Steps.size()); }

void TDevSeqD::WriteXmlExtra(XmlOut& x) const {
  for (size_t i = 0; i < Steps.size(); ++i) {
    WriteStepComp(x, "TimeStart" + Dec3(i), 256 + static_cast<unsigned>(i), Steps[i].TimeStart);
    WriteStepComp(x, "TimeStop" + Dec3(i), 512 + static_cast<unsigned>(i), Steps[i].TimeStop1);
  }
}

ListContent TDevSeqD::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Редактор", "Alt+V", ListCmd::StepEditor, ListAsk::StepEditor}});
  return lc;
}

void TDevSeqD::CopyTypeState(const TBaseDevice& src) {
  if (auto* s = dynamic_cast<const TDevSeqD*>(&src)) Steps = s->Steps;
}

}  // namespace mv
