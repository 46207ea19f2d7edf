#pragma once
// Where the build's ready program folder and its programs are. ctest names the
// folder in MORVANTIS_HOME; a test or benchmark started by hand finds it as
// home/ beside its own folder (build/tests -> build/home). Nothing here is
// compiled in, so the same object serves every checkout of the sources.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace mv::test {

inline const std::string& BuildHomeDir() {
  static const std::string home = [] {
    if (const char* env = std::getenv("MORVANTIS_HOME"); env && *env) return std::string(env);
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "home").string();
  }();
  return home;
}

// A program of the build: "morvantis-cli", "morvantis", "morvantis-simrt".
inline std::string BuildProgram(std::string_view name) { return BuildHomeDir() + "/" + std::string(name); }

}  // namespace mv::test
