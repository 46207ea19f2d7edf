/*
 * Implements the TDevpTbl block, whose added inputs each carry a reference and a text of up to
 * four digits, together with the conversion of text to segment codes and back. Encoding looks each
 * character up in kSegments, folds a point into the digit before it, and writes the codes as hex
 * bytes. A stored name is "Text: " plus the decoding of that encoding, so it shows what the codes
 * give back. CheckDisplayText and DisplayTextNotes report characters the table lacks and
 * characters past the fourth digit.
 */
#include "DevPtbl.h"

#include "../model/Project.h"
#include "../text/Str.h"
#include "EditRules.h"

namespace mv {
namespace {

struct Seg {
  unsigned char ch;
  unsigned char code;
};

// Looked up in this order; a code turns back into the first character that has it.
const Seg kSegments[] = {
    {'0', 0x3F}, {'1', 0x06}, {'2', 0x5B}, {'3', 0x4F}, {'4', 0x66}, {'5', 0x6D}, {'6', 0x7D}, {'7', 0x07},
    {'8', 0x7F}, {'9', 0x6F}, {' ', 0x00}, {'-', 0x40}, {'P', 0x73}, {0xD0, 0x73}, {0xCE, 0x3F}, {'O', 0x3F},
    {'A', 0x77}, {0xC0, 0x77}, {'=', 0x48}, {'E', 0x79}, {0xC5, 0x79}, {'Y', 0x6E}, {0xD3, 0x6E}, {'U', 0x3E},
    {0xC8, 0x3E}, {'F', 0x71}, {0xC3, 0x31}, {'L', 0x38}, {0xDD, 0x4F}, {0xD1, 0x39}, {'C', 0x39}, {'.', 0x80},
    {'_', 0x08}, {'T', 0x78}, {'t', 0x78}, {0xD2, 0x78}, {'^', 0x01}, {'|', 0x30}, {'?', 0x53}, {0xB9, 0x63},
    {0xCF, 0x37}, {'S', 0x6D}, {'B', 0x7C}, {'b', 0x7C}, {'H', 0x76}, {0xCD, 0x76}, {'h', 0x74}, {0xC1, 0x7D},
};

// The first entry with the character wins; the result is -1 when the table lacks it.
int CodeOf(unsigned char ch) {
  for (const auto& s : kSegments)
    if (s.ch == ch) return s.code;
  return -1;
}

// This is the reverse lookup. A code shared by several characters comes back as the earliest of
// them; the result is -1 when no entry has the code.
int CharOf(unsigned char code) {
  for (const auto& s : kSegments)
    if (s.code == code) return s.ch;
  return -1;
}

}  // namespace

// Characters missing from the table pass through as their own byte. A code of 0x80 is not written
// by itself but added to the code before it, so a leading one is lost. Fewer than four codes are
// padded with "00 " in front, and the result is cut to 11 characters, which is four two-digit
// bytes with spaces.
std::string EncodeDisplayText(std::string_view text) {
  std::vector<unsigned> codes;
  for (unsigned char c : text) {
    int code = CodeOf(c);
    codes.push_back(code >= 0 ? static_cast<unsigned>(code) : c);
  }
  std::string out;
  size_t written = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == 0x80) continue;
    unsigned v = codes[i];
    if (i + 1 < codes.size() && codes[i + 1] == 0x80) v += 0x80;
    out += Hex2(v & 0xFF) + " ";
    ++written;
  }
  std::string pad;
  for (size_t k = written; k < 4; ++k) pad += "00 ";
  return Trim(pad + out).substr(0, 11);
}

// Each hex byte becomes one character, and a byte with the high bit set becomes its low 7 bits
// followed by '.'. Each character that is a table code then turns into that code's first
// character; points stay as they are.
std::string DecodeDisplayText(std::string_view codes) {
  std::string out;
  for (auto piece : SplitWords(TrimView(codes), ' ')) {
    unsigned v = HexToWord(piece) & 0xFF;
    if (v & 0x80) {
      out += static_cast<char>(v & 0x7F);
      out += '.';
    } else {
      out += static_cast<char>(v);
    }
  }
  for (char& c : out) {
    // Characters that are codes of the table become the table's first character for them.
    if (c == '.') continue;
    int ch = CharOf(static_cast<unsigned char>(c));
    if (ch >= 0) c = static_cast<char>(ch);
  }
  return out;
}

// Digits are counted as the encoding counts them, skipping characters whose code is 0x80. From the
// fifth digit on, the rest of the text is reported as dropped. Each character before that which is
// absent from the table is listed once.
DisplayTextCheck CheckDisplayText(std::string_view text) {
  DisplayTextCheck c;
  c.codes = EncodeDisplayText(text);
  c.shown = DecodeDisplayText(c.codes);
  // The digits as the encoding counts them: a point belongs to the digit before it.
  size_t digits = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    const int code = CodeOf(ch);
    if (code == 0x80) continue;
    if (++digits > 4) {
      c.dropped = std::string(text.substr(i));
      break;
    }
    if (code < 0 && c.lacking.find(static_cast<char>(ch)) == std::string::npos) c.lacking += static_cast<char>(ch);
  }
  return c;
}

// Builds one line per kind of problem; the result is empty when there is none.
std::string DisplayTextNotes(const DisplayTextCheck& c) {
  std::string out;
  if (!c.lacking.empty()) {
    out += "Нет в таблице сегментов:";
    for (char ch : c.lacking) out += std::string(" ") + ch;
    out += " - индикатор покажет вместо них другие сегменты." + std::string(kCrLf);
  }
  if (!c.dropped.empty())
    out += "Индикатор показывает четыре знака: \"" + c.dropped + "\" не поместится." + std::string(kCrLf);
  return out;
}

// The count says how many text inputs to append, each starting with an empty text. Fixed initiated
// variables then read values, and each text input reads its reference and the text between the
// first two quotes of the rest of its line. A line with no quote keeps the default text, and a
// missing closing quote takes the rest of the line.
void TDevpTbl::ReadBody(TokenReader& r) {
  size_t count = r.CountWithinBody(r.NextWord());
  for (size_t k = 0; k < count; ++k) {
    TDevComp c;
    c.IsInp = 1;
    c.Name = "Text: " + DecodeDisplayText(EncodeDisplayText(""));
    Comps.push_back(std::move(c));
  }
  for (size_t i = 0; i < Comps.size(); ++i) {
    TDevComp& c = Comps[i];
    if (i >= kFixed) {
      ReadRef(r, c);
      auto rest = r.RestOfLine();
      auto q1 = rest.find('"');
      if (q1 != std::string_view::npos) {
        auto q2 = rest.find('"', q1 + 1);
        auto codes = rest.substr(q1 + 1, q2 == std::string_view::npos ? std::string_view::npos : q2 - q1 - 1);
        c.Name = "Text: " + DecodeDisplayText(codes);
      }
    } else if (c.IsVar && c.Initiated) {
      ReadVal(r, c);
    }
  }
}

// "Text: " is 6 characters, so substr(6) is the text alone. A name no longer than that encodes as
// an empty text.
void TDevpTbl::WriteBody(std::string& out) const {
  WriteCountLine(out, "#", Comps.size() > kFixed ? Comps.size() - kFixed : 0);
  for (size_t i = 0; i < Comps.size(); ++i) {
    const TDevComp& c = Comps[i];
    if (i >= kFixed) {
      out += RefText(i);
      out += " \"";
      out += EncodeDisplayText(c.Name.size() > 6 ? std::string_view(c.Name).substr(6) : std::string_view());
      out += "\"";
      out += kCrLf;
    } else if (c.IsVar && c.Initiated) {
      WriteValLine(out, *this, "", i);
    }
  }
}

ListContent TDevpTbl::ShowInputs() const {
  ListContent lc = TBaseDevice::ShowInputs();
  lc.tagItem = false;
  AddMenu(lc, {{"Добавить вход", "Ins", ListCmd::AddTextInput},
               {"Удалить вход", "Del", ListCmd::DeleteTextInput},
               {"Установить текст входа", "Alt+V", ListCmd::SetTextOfInput, ListAsk::DisplayText}});
  return lc;
}

// At most 255 text inputs are allowed after the fixed components.
bool TDevpTbl::AddTextInput() {
  if (Comps.size() >= kFixed + 255) return false;
  TDevComp c;
  c.IsInp = 1;
  c.Name = "Text: " + DecodeDisplayText(EncodeDisplayText(""));
  Comps.push_back(std::move(c));
  return true;
}

bool TDevpTbl::DeleteTextInput(int comp) {
  if (!IsTextInput(comp)) return false;
  // The text belongs to its reference: the whole record goes, and the later
  // ones move up with their texts.
  Comps.erase(Comps.begin() + comp);
  return true;
}

// The text is normalised through encoding and decoding, so a text with more than four digits keeps
// only the first four. The method returns false when that gives the current name.
bool TDevpTbl::SetTextOfInput(int comp, std::string_view text) {
  if (!IsTextInput(comp)) return false;
  std::string name = "Text: " + DecodeDisplayText(EncodeDisplayText(text));
  if (Comps[static_cast<size_t>(comp)].Name == name) return false;
  Comps[static_cast<size_t>(comp)].Name = std::move(name);
  return true;
}

// Prefills the dialog with the text after the "Text: " prefix.
ListQuery TDevpTbl::QueryListItem(ListCmd command, int comp) const {
  if (command != ListCmd::SetTextOfInput || !IsTextInput(comp)) return {};
  ListQuery q;
  q.applies = true;
  q.caption = "Установка текста строки индикатора";
  q.prompt = "Текст";
  const std::string& n = Comps[static_cast<size_t>(comp)].Name;
  q.text = n.size() > 6 ? n.substr(6) : std::string();
  return q;
}

// An add selects the appended row. Delete and set-text report a change only when they changed
// something.
EditResult TDevpTbl::ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) {
  if (command == ListCmd::AddTextInput) {
    if (!AddTextInput()) return EditResult::Refused(LimitMessage(*this, "не более 255 текстовых входов"));
    return EditResult::Changed(static_cast<int>(Comps.size() - 1));
  }
  if (command == ListCmd::DeleteTextInput) return DeleteTextInput(comp) ? EditResult::Changed() : EditResult{};
  if (command == ListCmd::SetTextOfInput) return SetTextOfInput(comp, Answer(args)) ? EditResult::Changed(comp) : EditResult{};
  return {};
}

}  // namespace mv
