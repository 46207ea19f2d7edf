/*
 * Parses a TI-TXT program image into a TTexasProject. The header texts come from lines starting
 * "Name: ", "Ver: " and "Info: ", and each block is opened by an "@addr" line and filled by the
 * lines of hex byte pairs after it, until a "q" line marks the image as loaded. Load reads the
 * file and hands the text to LoadText, which clears everything except the file name. The first
 * line that fits none of these forms ends the parse and leaves Loaded false. TotalBytes and
 * Describe summarize the blocks for the loader window.
 */
#include "TexasProject.h"

#include "../platform/Fs.h"
#include "../text/Str.h"
#include "VxTranslators.h"

namespace mv {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "@" and one to four hex digits: the start of a block.
bool ParseAddress(std::string_view s, uint16_t& addr) {
  // A length of 2 to 5 means "@" plus one to four digits, so the value always fits 16 bits:
  // "@1100" gives 0x1100, while "@" and "@12345" are rejected.
  if (s.size() < 2 || s.size() > 5 || s[0] != '@') return false;
  unsigned v = 0;
  for (char c : s.substr(1)) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  addr = static_cast<uint16_t>(v);
  return true;
}

// Hex bytes separated by blanks; false when the line is anything else.
bool ParseDataLine(std::string_view s, std::vector<uint8_t>& out) {
  // LoadText reuses one buffer for every line, so each call starts empty. A line with no hex words
  // returns false.
  out.clear();
  for (auto w : SplitWords(s, ' ')) {
    // Each word must be exactly two digits: "AB CD" gives {0xAB, 0xCD}, while "ABC" rejects the
    // whole line.
    if (w.size() != 2) return false;
    int hi = HexDigit(w[0]), lo = HexDigit(w[1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return !out.empty();
}

}  // namespace

void TTexasProject::Clear() {
  Name.clear();
  Version.clear();
  Info.clear();
  FileName.clear();
  Loaded = false;
  blocks_.clear();
}

bool TTexasProject::Load(const std::string& file) {
  Clear();
  FileName = file;
  std::string text;
  // An unreadable file returns false with FileName already set and Loaded false.
  if (!ReadWholeFile(file, text)) return false;
  bool ok = LoadText(text);
  FileName = file;
  return ok;
}

bool TTexasProject::LoadText(std::string_view text) {
  // Clear also wipes FileName, so the name is kept across it. This lets LoadText parse text that
  // was not read by Load.
  std::string file = FileName;
  Clear();
  FileName = file;
  TTexasBlock* current = nullptr;
  std::vector<uint8_t> bytes;
  for (auto raw : SplitLines(text)) {
    // For CRLF files the trailing CR is dropped before any matching.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // The texts keep their blanks; the records are taken without them.
    std::string_view line = TrimView(raw);
    if (line == "q") {
      Loaded = true;
      break;
    }
    uint16_t addr = 0;
    // Header keys are tested on the untrimmed line, so a leading blank makes such a line fall
    // through to the record tests and, failing those, end the parse.
    if (StartsWith(raw, "Name: ")) {
      Name = std::string(raw.substr(6));
    } else if (StartsWith(raw, "Ver: ")) {
      Version = std::string(raw.substr(5));
    } else if (StartsWith(raw, "Info: ")) {
      // Several Info lines are joined with CR LF in file order.
      if (!Info.empty()) Info += kCrLf;
      Info += raw.substr(6);
    } else if (ParseAddress(line, addr)) {
      blocks_.push_back({addr, {}});
      current = &blocks_.back();
    } else if (current && ParseDataLine(line, bytes)) {
      // A block ends at the top of the 16-bit address space.
      if (current->Address + current->Data.size() + bytes.size() > 0x10000) break;
      // Bytes join the latest block. A block at 0xFFF0 holds at most 16 bytes, and one more data
      // line stops the parse. Data before any "@" line ends it too.
      current->Data.insert(current->Data.end(), bytes.begin(), bytes.end());
    } else {
      // Any other line ends the parse; Loaded stays false because "q" was never reached.
      break;
    }
  }
  return Loaded;
}

size_t TTexasProject::TotalBytes() const {
  size_t n = 0;
  for (const auto& b : blocks_) n += b.Size();
  return n;
}

std::vector<std::string> TTexasProject::Describe() const {
  std::vector<std::string> out{"Название: " + Name, "Версия: " + Version, "Информация: " + Info, ""};
  // One line per block in file order, with the address through Hex4 and the size through HexMin
  // with 4.
  for (const auto& b : blocks_) out.push_back("Адрес: $" + Hex4(b.Address) + " Размер: $" + HexMin(static_cast<int64_t>(b.Size()), 4));
  return out;
}

}  // namespace mv
