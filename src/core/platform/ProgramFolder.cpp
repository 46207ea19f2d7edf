/*
 * Locates the program folder and shares one parsed cfg/mv.ini among all copies of a handle. Copies
 * share one State through shared_ptr. Its mutex guards the lazy load in Loaded and every read,
 * change and save of the INI, so each public setting call takes the lock before it touches the
 * file's contents. Resolve picks the folder in a fixed order and fills it from default content
 * through CopyTree, which adds only files that are absent.
 */
#include "ProgramFolder.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "Fs.h"

namespace mv {

// path is absolute with no trailing "/"; loaded records that ini has been read once, even when the
// file was missing.
struct ProgramFolder::State {
  std::string path;
  mutable std::mutex lock;
  bool loaded = false;
  IniFile ini;
};

// The folder is kept absolute: tools started in other working folders get paths below it.
ProgramFolder::ProgramFolder(std::string path) : state_(std::make_shared<State>()) {
  if (!path.empty() && path[0] != '/') {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf)) path = PathJoin(buf, path);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  state_->path = std::move(path);
}

namespace {

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  // readlink does not end the text with a NUL, so the length n builds the string; a failure gives
  // an empty folder that callers test for.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return DirName(std::string(buf, static_cast<size_t>(n)));
}

void CopyTree(const std::string& from, const std::string& to) {
  MakeDirs(to);
  DIR* d = ::opendir(from.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // The target name is matched without regard to case, so an existing "Cfg" receives the files
    // of "cfg" instead of a second folder being made.
    std::string src = PathJoin(from, n), dst = FindNoCase(to, n);
    if (DirExists(src)) {
      CopyTree(src, dst);
    } else if (!FileExists(dst)) {
      std::string data;
      if (ReadWholeFile(src, data)) WriteFileAtomic(dst, data);
    }
  }
  ::closedir(d);
}

}  // namespace

std::string ProgramFolder::DefaultContent() {
  std::string exe = ExecutableFolder();
  if (exe.empty()) return {};
  // The installed layout is <prefix>/bin for the program and <prefix>/share/morvantis for the
  // content.
  std::string installed = PathJoin(DirName(exe), "share/morvantis");
  if (DirExists(PathJoin(installed, "cfg"))) return installed;
  if (DirExists(FindNoCase(exe, "cfg"))) return exe;
  return {};
}

void ProgramFolder::Seed(const std::string& folder, const std::string& from) {
  // An empty, identical or missing source does nothing.
  if (from.empty() || from == folder || !DirExists(from)) return;
  CopyTree(from, folder);
}

ProgramFolder ProgramFolder::Resolve(const std::string& homeArg, const std::string& defaults) {
  std::string home = homeArg;
  if (home.empty())
    if (const char* env = std::getenv("MORVANTIS_HOME"); env && *env) home = env;
  if (home.empty()) {
    std::string exe = ExecutableFolder();
    if (!exe.empty() && DirExists(FindNoCase(exe, "cfg"))) home = exe;
  }
  if (home.empty()) {
    const char* h = std::getenv("HOME");
    home = PathJoin(h && *h ? h : "/tmp", ".local/share/morvantis");
    // Only a folder that does not exist yet is filled in full; an existing one only gets cfg/
    // below.
    if (!DirExists(home)) Seed(home, defaults);
  }
  // A folder without its cfg/ files would start every program with errors
  // about missing help and filter files.
  if (!DirExists(FindNoCase(home, "cfg")) && !defaults.empty() && DirExists(FindNoCase(defaults, "cfg")))
    CopyTree(FindNoCase(defaults, "cfg"), PathJoin(home, "cfg"));
  return ProgramFolder(home);
}

const std::string& ProgramFolder::Path() const {
  // A default-constructed handle has no state, so a static empty string serves as the returned
  // reference.
  static const std::string none;
  return state_ ? state_->path : none;
}

std::string ProgramFolder::Find(std::string_view relative) const {
  if (!state_) return std::string(relative);
  return FindNoCase(state_->path, relative);
}

// loaded is set even when Load fails, so a missing file is not read again at each access; only
// ReloadConfig reads it again.
ProgramFolder::State& ProgramFolder::Loaded() const {
  // The caller holds the lock.
  if (!state_->loaded) {
    state_->ini.Load(Find("cfg/mv.ini"));
    state_->loaded = true;
  }
  return *state_;
}

std::string ProgramFolder::Setting(std::string_view section, std::string_view key, std::string_view def) const {
  if (!state_) return std::string(def);
  std::lock_guard<std::mutex> g(state_->lock);
  return Loaded().ini.ReadString(section, key, def);
}

int32_t ProgramFolder::SettingInt(std::string_view section, std::string_view key, int32_t def) const {
  if (!state_) return def;
  std::lock_guard<std::mutex> g(state_->lock);
  return Loaded().ini.ReadInteger(section, key, def);
}

bool ProgramFolder::SettingBool(std::string_view section, std::string_view key, bool def) const {
  if (!state_) return def;
  std::lock_guard<std::mutex> g(state_->lock);
  return Loaded().ini.ReadBool(section, key, def);
}

void ProgramFolder::SetSetting(std::string_view section, std::string_view key, std::string_view value) {
  UpdateConfig([&](IniFile& ini) { ini.WriteString(section, key, value); });
}

void ProgramFolder::SetSettingInt(std::string_view section, std::string_view key, int64_t value) {
  UpdateConfig([&](IniFile& ini) { ini.WriteInteger(section, key, value); });
}

IniFile ProgramFolder::Config() const {
  if (!state_) return {};
  std::lock_guard<std::mutex> g(state_->lock);
  // The copy is made under the lock, so the caller can read it afterwards without holding the
  // lock.
  return Loaded().ini;
}

void ProgramFolder::UpdateConfig(const std::function<void(IniFile&)>& change) {
  if (!state_) return;
  std::lock_guard<std::mutex> g(state_->lock);
  change(Loaded().ini);
}

bool ProgramFolder::SaveConfig() const {
  if (!state_) return false;
  std::lock_guard<std::mutex> g(state_->lock);
  std::string path = Find("cfg/mv.ini");
  // cfg/ is created first, so saving into a fresh folder works.
  MakeDirs(DirName(path));
  return Loaded().ini.Save(path);
}

void ProgramFolder::ReloadConfig() {
  if (!state_) return;
  std::lock_guard<std::mutex> g(state_->lock);
  // Reads regardless of loaded, so changes another program made to the file replace the shared
  // copy.
  state_->ini.Load(Find("cfg/mv.ini"));
  state_->loaded = true;
}

}  // namespace mv
