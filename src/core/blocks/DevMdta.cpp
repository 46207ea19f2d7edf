/*
 * Implements MDTA. Its Transform component keeps a chain of operations in its name and writes it
 * to the body as operation codes with hex operands. EncodeTransform and DecodeTransform convert
 * between the two forms. ListCommand runs an answer through both, so the stored name is what the
 * body will reproduce. ReadBody and WriteBody handle the components before and after kTransform
 * generically and put the transform line between them.
 */
#include "DevMdta.h"

#include <cstring>

#include "../text/Str.h"
#include "EditRules.h"

namespace mv {

// While expecting an operator, the scanner skips everything except * / + -, which become codes
// 0-3. It then collects decimal digits; the first non-digit ends the operand, is stepped back
// over, and may start the next operation. So "*10 /4" gives "0 A 1 4" and a count of 2. The
// appended space ends a final operand, and an operator that never gets digits is not written.
size_t EncodeTransform(std::string_view text, std::string& line) {
  std::string src = Trim(text) == "No transform" ? std::string() : std::string(text);
  src += ' ';
  std::string out;
  size_t count = 0;
  bool expectOp = true;  // at the start or right after an operand
  std::string pendingOp;
  std::string operand;
  for (size_t i = 0; i < src.size(); ++i) {
    char c = src[i];
    if (expectOp) {
      const char* ops = "*/+-";
      const char* p = (c != 0) ? std::strchr(ops, c) : nullptr;
      if (p) {
        pendingOp = std::string(1, static_cast<char>('0' + (p - ops)));
        expectOp = false;
        operand.clear();
      }
      continue;
    }
    if (IsDigit(c)) {
      operand += c;
      continue;
    }
    if (!operand.empty()) {
      // The operand ends here; the character may start the next operation.
      int64_t v = LeadingInt(operand);
      out += " " + pendingOp + " " + HexTrim(static_cast<unsigned>(v) & 0xFFFF);
      ++count;
      expectOp = true;
      --i;
    }
  }
  line = Trim(out);
  return count;
}

// The reverse scan: a code 0-3 emits its operator, hex digits form the operand, and the next
// non-hex character writes that operand in decimal. Other characters are skipped while an operator
// is expected.
std::string DecodeTransform(std::string_view codes) {
  std::string src = std::string(codes) + " ";
  std::string out;
  bool expectOp = true;
  std::string operand;
  for (char raw : src) {
    char c = UpperAsciiChar(raw);
    if (expectOp) {
      if (c >= '0' && c <= '3') {
        static const char* ops[] = {" *", " /", " +", " -"};
        out += ops[c - '0'];
        expectOp = false;
        operand.clear();
      }
      continue;
    }
    if (IsHexDigit(c)) {
      operand += c;
      continue;
    }
    if (!operand.empty()) {
      out += DecStr(HexToWord(operand));
      expectOp = true;
    }
  }
  std::string r = Trim(out);
  return r.empty() ? "No transform" : r;
}

// The body holds a count n followed by 2n words, joined as hex into the code text. Reading stops
// early if the body ends.
void TDevMdta::ReadBody(TokenReader& r) {
  for (size_t i = 0; i < kTransform; ++i) ReadGenericComp(r, i);
  size_t n = r.NextWord();
  std::string codes;
  for (size_t k = 0; k < 2 * n && !r.Ended(); ++k) {
    if (!codes.empty()) codes += ' ';
    codes += HexTrim(r.NextWord());
  }
  Comps[kTransform].Name = CutName(DecodeTransform(codes));
  for (size_t i = kTransform + 1; i < Comps.size(); ++i) ReadGenericComp(r, i);
}

void TDevMdta::WriteBody(std::string& out) const {
  for (size_t i = 0; i < kTransform; ++i) WriteGenericComp(out, i);
  std::string line;
  size_t n = EncodeTransform(Comps[kTransform].Name, line);
  WriteCountLine(out, "transform #", n);
  out += line;
  out += kCrLf;
  for (size_t i = kTransform + 1; i < Comps.size(); ++i) WriteGenericComp(out, i);
}

ListContent TDevMdta::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Transform", "Alt+V", ListCmd::Transform, ListAsk::Text}});
  return lc;
}

ListQuery TDevMdta::QueryListItem(ListCmd command, int) const {
  if (command != ListCmd::Transform) return {};
  ListQuery q;
  q.applies = true;
  q.caption = "Введите параметры преобразования";
  q.prompt = "Transform";
  q.text = Comps[kTransform].Name;
  return q;
}

// The stored name is the decoding of the encoding, so "* 10 /4 x" is stored as "*10 /4". The row
// argument is ignored.
EditResult TDevMdta::ListCommand(ListCmd command, int, const std::vector<std::string>& args) {
  if (command != ListCmd::Transform) return {};
  std::string line;
  EncodeTransform(Answer(args), line);
  std::string text = CutName(DecodeTransform(line));
  if (Comps[kTransform].Name == text) return {};
  Comps[kTransform].Name = std::move(text);
  return EditResult::Changed(static_cast<int>(kTransform));
}

std::string TDevMdta::XmlCompName(size_t comp) const {
  // The element of the transform (the first one bearing its name) is named DebugValue.
  int t = FindOutput(12);
  if (t >= 0 && FindComp(Comps[static_cast<size_t>(t)].Name) == static_cast<int>(comp)) return "DebugValue";
  return Comps[comp].Name;
}

}  // namespace mv
