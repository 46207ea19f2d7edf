#include "TokenReader.h"

#include <algorithm>

namespace mv {

bool TokenReader::AtBodyEnd() {
  if (ended_) return true;
  if (pos_ >= text_.size() || (lineStart_ && text_[pos_] == '.')) {
    ended_ = true;
    return true;
  }
  return false;
}

std::string_view TokenReader::Next() {
  while (!AtBodyEnd()) {
    char c = text_[pos_];
    if (IsTokenChar(c)) {
      size_t b = pos_;
      while (pos_ < text_.size() && IsTokenChar(text_[pos_])) ++pos_;
      std::string_view tok = text_.substr(b, pos_ - b);
      if (pos_ < text_.size()) {  // the character that ends a token is consumed
        char t = text_[pos_++];
        lineStart_ = t == '\n' || t == '\r';
        if (t == '\r' && pos_ < text_.size() && text_[pos_] == '\n') lineStart_ = false;
      }
      return tok;
    }
    if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      // A comment: skip to the line end, which is then read as a separator.
      while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
      lineStart_ = false;
      continue;
    }
    ++pos_;
    lineStart_ = c == '\n' || (c == '\r' && !(pos_ < text_.size() && text_[pos_] == '\n'));
  }
  return {};
}

size_t TokenReader::CountWithinBody(size_t count) const {
  if (ended_) return 0;
  // Lines are counted up to the line that ends the body (or the next block's
  // header, when the end is missing, or its command list), and no further
  // than the count needs, so a body without an end costs no more than its count.
  size_t lines = 1;
  for (size_t i = pos_; i < text_.size() && lines < count; ++i) {
    char c = text_[i];
    if (c != '\r' && c != '\n') continue;
    if (c == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
    if (i + 1 < text_.size() && (text_[i + 1] == '.' || text_[i + 1] == '~')) break;
    if (text_.substr(i + 1).starts_with(kCmdListLine)) break;
    ++lines;
  }
  return std::min(count, lines);
}

std::string_view TokenReader::RestOfLine() {
  if (ended_ || lineStart_) return {};
  size_t b = pos_;
  while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
  return text_.substr(b, pos_ - b);
}

std::string_view TokenReader::NextLine() {
  if (ended_) return {};
  if (!lineStart_) {
    while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    lineStart_ = true;
  }
  if (AtBodyEnd()) return {};
  // A line that begins with "~" is the next block's header for the project
  // reader, whatever the body that lacks its "." says: it is no line of text
  // of this block (written back, it would be a header in the middle of one).
  // Nor is the block's command list.
  if (text_[pos_] == '~' || text_.substr(pos_).starts_with(kCmdListLine)) {
    ended_ = true;
    return {};
  }
  size_t b = pos_;
  while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
  std::string_view line = text_.substr(b, pos_ - b);
  lineStart_ = false;  // positioned at the line end
  return line;
}

}  // namespace mv
