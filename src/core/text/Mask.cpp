/*
 * Name matching against masks, where '*' spans any run of characters and each other mask character
 * matches one character by class or literally.
 */
#include "Mask.h"

#include "Str.h"

namespace mv {
namespace {

bool IsLatin(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool MatchOne(char m, char c) {
  switch (m) {
    case '?': return true;
    case '#': return IsDigit(c);
    case '@': return IsLatin(c);
    case '$': return IsLatin(c) || IsDigit(c);
    // '~' takes any other character, such as '_' or '-', but not a space.
    case '~': return !IsLatin(c) && !IsDigit(c) && c != ' ';
    default: return m == c;
  }
}

}  // namespace

bool MatchMask(std::string_view name, std::string_view mask) {
  // Iterative glob with single-star backtracking: linear in practice.
  size_t n = 0, m = 0;
  size_t starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && MatchOne(mask[m], name[n])) {
      ++m;
      ++n;
    } else if (starM != std::string_view::npos) {
      // The last star swallows one more name character and matching resumes after it; e.g. "AB1"
      // against "*#" retries at 'B', then at '1', and matches.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool MatchMaskList(std::string_view name, std::string_view maskList) {
  auto masks = SplitWords(TrimView(maskList), ';');
  if (masks.empty()) return true;
  for (auto mask : masks)
    if (MatchMask(name, mask)) return true;
  return false;
}

}  // namespace mv
