#pragma once
// Helpers of the online tests: waiting for a condition that a polling
// thread brings about, and temporary folders.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "platform/ProgramFolder.h"

namespace mv::test {

// Polls the condition until it holds; gives up after a generous while so a
// broken client fails the test instead of hanging it.
template <typename F>
bool WaitFor(F cond, int maxMs = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A fresh folder below the temporary folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mvtestXXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The folder as a program folder: its settings are read from cfg/mv.ini
  // (ConfigFile) when first asked for; each call reads the file anew.
  ProgramFolder Folder() const { return ProgramFolder(path_); }
  std::string ConfigFile() const {
    ::mkdir((path_ + "/cfg").c_str(), 0755);
    return path_ + "/cfg/mv.ini";
  }

 private:
  std::string path_;
};

}  // namespace mv::test
