#pragma once
// What the targets check beyond "no crash": a condition that must hold for
// every input stops the run with the input kept as a crash. And how inputs
// that hold several files are cut.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond, what)                                   \
  do {                                                           \
    if (!(cond)) {                                               \
      std::fprintf(stderr, "fuzz check failed: %s\n", what);    \
      std::abort();                                              \
    }                                                            \
  } while (0)

// Two texts that must be equal; on a difference the first differing lines
// are shown.
inline void FuzzCheckEqual(std::string_view a, std::string_view b, const char* what) {
  if (a == b) return;
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  size_t from = i;
  while (from > 0 && a[from - 1] != '\n') --from;
  auto line = [&](std::string_view s) {
    size_t e = s.find('\n', from);
    return s.substr(std::min(from, s.size()), e == std::string_view::npos ? std::string_view::npos : e - from);
  };
  auto show = [](const char* label, std::string_view s) {
    std::fputs(label, stderr);
    for (char c : s) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F)
        std::fprintf(stderr, "\\x%02X", u);
      else
        std::fputc(c, stderr);
    }
    std::fputc('\n', stderr);
  };
  show("first:  ", line(a));
  show("second: ", line(b));
  FUZZ_CHECK(false, what);
}

// Every byte of an XML file we write is one XML 1.0 allows.
inline bool XmlBytesSound(std::string_view text) {
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 ? !(b == '\t' || b == '\n' || b == '\r') : b == 0x98) return false;
  }
  return true;
}

// The first n parts of an input, each ended by two NUL bytes (fewer when
// the input has fewer); `in` keeps what follows them.
inline std::vector<std::string> TakeParts(std::string_view& in, size_t n) {
  std::vector<std::string> parts;
  while (parts.size() < n) {
    size_t cut = in.find(std::string_view("\0\0", 2));
    if (cut == std::string_view::npos) break;
    parts.emplace_back(in.substr(0, cut));
    in.remove_prefix(cut + 2);
  }
  return parts;
}

// A text the check is about, shown when it fails (the saved project that
// does not read back).
inline void FuzzShow(const char* label, std::string_view text) {
  std::fprintf(stderr, "%s (%zu bytes):\n%.*s\n", label, text.size(), static_cast<int>(text.size()), text.data());
}
