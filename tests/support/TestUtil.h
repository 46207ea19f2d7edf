#pragma once
// Helpers shared by the tests.
#include <string>
#include <string_view>

namespace mv::test {

// A UTF-8 literal: narrow literals in the tests are Windows-1251 like the core's.
inline std::string U8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view data);

}  // namespace mv::test
