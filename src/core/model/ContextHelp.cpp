#include "ContextHelp.h"

#include "../platform/Fs.h"
#include "../text/Str.h"

namespace mv {

bool ContextHelp::Load(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return false;
  Parse(text);
  return true;
}

void ContextHelp::Parse(std::string_view text) {
  entries_.clear();
  for (auto line : SplitLines(text)) {
    if (IsBlank(line)) continue;
    auto sp = line.find(' ');
    if (sp == std::string_view::npos) continue;
    Entry e;
    e.key = std::string(line.substr(0, std::min<size_t>(sp, 40)));
    // After the key: two hexadecimal numbers, then the character that follows
    // the second number, then the text.
    LineScanner s(line, sp + 1);
    s.NextHex();
    s.NextHex();
    e.text = s.pos + 1 <= line.size() ? std::string(line.substr(std::min(line.size(), s.pos + 1))) : std::string();
    entries_.push_back(std::move(e));
  }
}

std::string ContextHelp::Lookup(std::string_view key) const {
  // The first entry in file order wins.
  for (const auto& e : entries_)
    if (key.substr(0, e.key.size()) == e.key) return e.text;
  return {};
}

}  // namespace mv
