#pragma once
// Shared pieces of the command-line front end.
#include <map>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"

namespace mv {
class TProject;
class TslGlobalPinFilter;
}

namespace mv::cli {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--name" -> value
  std::map<std::string, bool> flags;           // "--yes"
  bool Has(const std::string& opt) const { return options.count(opt) > 0; }
  std::string Get(const std::string& opt, const std::string& def = {}) const {
    auto it = options.find(opt);
    return it == options.end() ? def : it->second;
  }
  bool Flag(const std::string& f) const { return flags.count(f) > 0; }
};

struct Context {
  ProgramFolder home;
};

// Prints Windows-1251 text as UTF-8 lines (CR LF in the text become line ends).
void Out(const std::string& cp1251Text);
void Err(const std::string& cp1251Text);
// Command-line arguments arrive as UTF-8; the core keeps Windows-1251.
std::string FromArg(const std::string& utf8);
// Opens a project for a command; false (after printing why) when it cannot be
// read whole, so nothing is ever saved or loaded from half a project. Its
// schemas are read with the program folder's global pin filters.
bool OpenForCommand(TProject& p, const std::string& file);
// The global pin filters (cfg/mv_sl_gpf.dat), read once before a command runs.
void LoadPinFilters(const ProgramFolder& home);
const TslGlobalPinFilter& PinFilters();
// Saves the project a command changed: kOk, or kFailed after printing why.
int SaveForCommand(TProject& p, const std::string& file);

using Command = int (*)(const Context&, const Args&);
struct CommandInfo {
  const char* name;
  Command run;
  const char* usage;
  std::vector<std::string> valueOptions;  // options that take a value
};
// Every command; each commands file adds its own with a Registrar.
std::vector<CommandInfo>& Commands();
struct Registrar {
  explicit Registrar(std::initializer_list<CommandInfo> cmds) {
    for (const auto& c : cmds) Commands().push_back(c);
  }
};

}  // namespace mv::cli
