/*
 * Checks the files a build needs below the program folder and turns each that is absent, empty or
 * not startable into a message line. MissingInstalledFiles resolves every path through
 * ProgramFolder::Find and tests it by its kind: existence for files, HoldsOtherFiles for source
 * folders, and ToolCommand plus the execute bit for tools. MissingInstalledMessage then wraps
 * those lines in one text that ends with the folder's path.
 */
#include "InstalledFiles.h"

#include <dirent.h>
#include <unistd.h>

#include "../text/Str.h"
#include "Fs.h"
#include "Process.h"

namespace mv {
namespace {

// True when the folder holds at least one entry whose name matches none of the generated names,
// compared without letter case. A folder that cannot be opened counts as holding nothing. Example:
// with generated {"rt.lst"} and entries "RT.LST" and "a.c", the loop skips "RT.LST" and stops at
// "a.c" with true.
bool HoldsOtherFiles(const std::string& dir, const std::vector<std::string>& generated) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool ours = false;
    for (const std::string& g : generated) ours = ours || EqualNoCase(g, name);
    if (!ours) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::vector<std::string> MissingInstalledFiles(const ProgramFolder& home, const std::vector<InstalledFile>& files) {
  std::vector<std::string> out;
  for (const InstalledFile& f : files) {
    const std::string path = home.Find(f.path);
    const std::string line = path + " - " + f.role;
    switch (f.kind) {
      case InstalledFile::Kind::File:
        if (!FileExists(path)) out.push_back(line);
        break;
      case InstalledFile::Kind::Sources:
        // A folder that holds only what the build writes there itself counts as missing.
        if (!DirExists(path) || !HoldsOtherFiles(path, f.generated)) out.push_back(line);
        break;
      case InstalledFile::Kind::Tool: {
        if (!FileExists(path)) {
          out.push_back(line);
          break;
        }
        // Without a runner the file itself is started: it must be executable.
        const std::vector<std::string> cmd = ToolCommand(home, path);
        // A command longer than one word means a runner starts the file, so the file's own execute
        // bit does not matter then.
        if (cmd.size() == 1 && ::access(path.c_str(), X_OK) != 0) {
          const char* key = EqualNoCase(ExtOf(path), ".bat") ? "BatchRunner" : "ExeRunner";
          out.push_back(line + ": не запускается - файл не исполняемый, а в cfg/mv.ini, раздел [Tools], не задан " + key);
        }
        break;
      }
    }
  }
  return out;
}

std::string MissingInstalledMessage(const std::string& what, const ProgramFolder& home,
                                    const std::vector<std::string>& lines) {
  std::string text = "Не установлены средства сборки (" + what + "):" + kCrLf;
  for (const std::string& l : lines) text += "  " + l + kCrLf;
  text += "Они не входят в Morvantis: их устанавливают в папку программы " + home.Path() +
          " (README, раздел \"Controller tools\").";
  return text;
}

}  // namespace mv
