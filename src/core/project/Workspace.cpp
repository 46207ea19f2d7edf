/*
 * Finds the projects folder, matches a command-line project name to a ".ziv" file, lists projects
 * with names kept in a "_projects.ini" cache, and keeps the recent files list in the "Reopen"
 * section of an ini file. Directories are scanned with opendir and readdir.
 */
#include "Workspace.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "../platform/Fs.h"
#include "../platform/Ini.h"
#include "../text/Str.h"

namespace mv {

std::string ProjectsFolder(const ProgramFolder& home, const std::string& dirArg) {
  // An empty argument gives home.Find("Projects"); "./data" is joined to the program folder; any
  // other text is used as given.
  std::string d = Trim(dirArg);
  if (d.empty()) return home.Find("Projects");
  if (d[0] == '.') return PathJoin(home.Path(), d);
  return d;
}

std::string ResolveProjectName(const std::string& folder, const std::string& name) {
  std::string n = name;
  // A name not starting with '/' is taken relative to the projects folder; an existing path is
  // returned as it is.
  if (!n.empty() && n[0] != '/') n = PathJoin(folder, n);
  if (FileExists(n)) return n;
  std::string dir = DirName(n), base = BaseName(n);
  // "demo" and "Demo.ZIV" both look for "demo.ziv" without regard to case; the first entry readdir
  // yields that matches wins.
  std::string want = EqualNoCase(ExtOf(base), ".ziv") ? base : base + ".ziv";
  if (DIR* d = ::opendir(dir.c_str())) {
    std::string found;
    while (dirent* e = ::readdir(d))
      if (EqualNoCase(e->d_name, want)) {
        found = e->d_name;
        break;
      }
    ::closedir(d);
    if (!found.empty()) return PathJoin(dir, found);
  }
  return {};
}

std::vector<ProjectListEntry> ListProjects(const std::string& folder) {
  std::vector<ProjectListEntry> out;
  std::string cachePath = PathJoin(folder, "_projects.ini");
  IniFile cache;
  cache.Load(cachePath);
  bool changed = false;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      // A ".ziv" counts only when a ".flt" of the same stem sits beside it.
      if (EqualNoCase(ExtOf(n), ".ziv") && FileExists(PathJoin(folder, ChangeExt(n, ".flt")))) names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    std::string stem = StemName(n);
    std::string path = PathJoin(folder, n);
    // The cache entry is refreshed when the file's time in milliseconds, as decimal text, differs
    // from the stored "dt".
    std::string stamp = DecStr(FileTimeMs(path));
    if (cache.ReadString(stem, "dt") != stamp) {
      std::string text;
      ReadWholeFile(path, text);
      auto lines = SplitLines(std::string_view(text).substr(0, 4096));
      auto rest = [&](size_t i) {
        if (i >= lines.size()) return std::string();
        auto eq = lines[i].find('=');
        return eq == std::string_view::npos ? std::string() : std::string(lines[i].substr(eq + 1));
      };
      cache.WriteString(stem, "dt", stamp);
      cache.WriteString(stem, "prj_name", rest(0));
      cache.WriteString(stem, "module_name", rest(1));
      changed = true;
    }
    out.push_back({stem, cache.ReadString(stem, "module_name"), cache.ReadString(stem, "prj_name")});
  }
  // The cache file is rewritten only when an entry was refreshed.
  if (changed) cache.Save(cachePath);
  return out;
}

void RecentList::Load(const IniFile& ini) {
  files.clear();
  // File0 to File5 are read but at most 5 non-empty entries kept; empty keys are skipped, so gaps
  // close.
  for (int i = 0; i <= 5; ++i) {
    std::string f = ini.ReadString("Reopen", "File" + std::to_string(i));
    if (!f.empty() && files.size() < 5) files.push_back(f);
  }
}

void RecentList::Save(IniFile& ini) const {
  // Unused keys are written empty, which clears entries left from a longer list.
  for (int i = 0; i < 5; ++i)
    ini.WriteString("Reopen", "File" + std::to_string(i), i < static_cast<int>(files.size()) ? files[i] : "");
}

void RecentList::DropMissing() {
  files.erase(std::remove_if(files.begin(), files.end(), [](const std::string& f) { return !FileExists(f); }),
              files.end());
}

void RecentList::Opened(const std::string& file) {
  // A file already at the head changes nothing, and the missing-file check is skipped too.
  if (!files.empty() && files.front() == file) return;
  auto it = std::find(files.begin(), files.end(), file);
  if (it != files.end()) files.erase(it);
  files.insert(files.begin(), file);
  if (files.size() > 5) files.resize(5);
  // Dropping missing files after trimming can leave fewer than 5 entries.
  DropMissing();
}

}  // namespace mv
