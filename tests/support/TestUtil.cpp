/*
 * Gives tests a temporary folder that lives as long as the object, and whole-file binary reading
 * and writing. A folder that mkdtemp cannot create keeps the unfilled template as its path.
 */
#include "TestUtil.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mv::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "mvtest.XXXXXX").string();
  char* p = ::mkdtemp(tmpl.data());
  path_ = p ? p : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, std::string_view data) {
  // Truncates the file and writes the data; a failure is not reported.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace mv::test
