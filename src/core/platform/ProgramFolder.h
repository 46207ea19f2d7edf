#pragma once
// The program folder: the folder that holds cfg/ (with cfg/mv.ini), Help/,
// Projects/ and the other fixed files the programs read. Every reader and
// writer of cfg/mv.ini shares one parsed copy through this handle; access to
// it is serialised, so an operation thread may read a setting while the
// window writes another.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Ini.h"

namespace mv {

class ProgramFolder {
 public:
  ProgramFolder() = default;  // no folder: every lookup fails, settings are defaults
  // A folder as given; cfg/mv.ini is read at the first access to a setting.
  explicit ProgramFolder(std::string path);

  // The folder the programs use: --home, else $MORVANTIS_HOME, else the
  // executable's folder when it holds cfg/, else ~/.local/share/morvantis
  // (created and filled from the installed default content on first run).
  // A folder without cfg/ gets the default cfg/ files.
  static ProgramFolder Resolve(const std::string& homeArg, const std::string& defaults = DefaultContent());
  // Where the default content of a program folder is: <bin>/../share/morvantis
  // for an installed program, the executable's folder in the build tree.
  static std::string DefaultContent();
  // Copies what the folder lacks from the default content (files that exist stay).
  static void Seed(const std::string& folder, const std::string& from);

  const std::string& Path() const;
  bool Empty() const { return !state_; }
  // A relative path below the folder, found without regard to letter case
  // ("Cfg/filterA.txt" finds "cfg/FilterA.txt"); the path as given when nothing exists.
  std::string Find(std::string_view relative) const;
  std::string ConfigPath() const { return Find("cfg/mv.ini"); }

  std::string Setting(std::string_view section, std::string_view key, std::string_view def = {}) const;
  int32_t SettingInt(std::string_view section, std::string_view key, int32_t def) const;
  bool SettingBool(std::string_view section, std::string_view key, bool def) const;
  void SetSetting(std::string_view section, std::string_view key, std::string_view value);
  void SetSettingInt(std::string_view section, std::string_view key, int64_t value);
  // A copy of the whole file, and a change made under the lock.
  IniFile Config() const;
  void UpdateConfig(const std::function<void(IniFile&)>& change);
  // Writes cfg/mv.ini (atomic); false when it could not be written.
  bool SaveConfig() const;
  // Reads cfg/mv.ini again (after another program changed it).
  void ReloadConfig();

 private:
  struct State;
  State& Loaded() const;
  std::shared_ptr<State> state_;
};

}  // namespace mv
