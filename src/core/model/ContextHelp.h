#pragma once
// Context help texts for components ("cfg/SpecHlp.dat"): one entry per line,
// a key, two hexadecimal numbers and a text.
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class ContextHelp {
 public:
  // False when the file cannot be read.
  bool Load(const std::string& path);
  void Parse(std::string_view text);
  // The text of the first entry whose key equals the same number of leading
  // characters of the wanted key ("TRIG\" serves every component of TRIG).
  std::string Lookup(std::string_view key) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string key;
    std::string text;
  };
  std::vector<Entry> entries_;
};

}  // namespace mv
