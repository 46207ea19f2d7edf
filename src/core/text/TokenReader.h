#pragma once
#include <cstdint>
#include <string_view>

#include "Str.h"

namespace mv {

// A body line that begins so holds one line of the block's command list
// (written after the block's own text, before the body's end).
inline constexpr std::string_view kCmdListLine = "//CMDLIST:";

// Reads a block body as a stream of tokens (runs of "0"-"9" and "A"-"Z")
// from the position right after its header line. Everything else separates
// tokens; "//" skips the rest of its line. A line that begins with "." ends
// the body: from then on every read gives an empty token.
class TokenReader {
 public:
  TokenReader(std::string_view text, size_t pos) : text_(text), pos_(pos) {}

  std::string_view Next();
  uint16_t NextWord() { return HexToWord(Next()); }

  // The rest of the current line after the last token (its line end is not
  // consumed). Empty once the body has ended.
  std::string_view RestOfLine();

  // The whole next line (line-based formats inside a body). The line that
  // ends the body is not returned: it ends the body; so does a line that
  // begins with "~" (the next block's header, in a body that lacks its end).
  std::string_view NextLine();

  // A count read from the body, bounded by the lines the body still holds:
  // every counted entry has a line of its own, so a larger count is damage
  // and must not create entries the file does not have.
  size_t CountWithinBody(size_t count) const;

  bool Ended() const { return ended_; }
  size_t Pos() const { return pos_; }

 private:
  bool AtBodyEnd();
  std::string_view text_;
  size_t pos_;
  bool lineStart_ = true;  // the next character begins a line
  bool ended_ = false;
};

}  // namespace mv
