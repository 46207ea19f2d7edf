#pragma once
// Shared pieces of the command-line front end.
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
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

// The themes of the command list, in the order --help shows them.
enum class Theme { Files, Editing, Schemas, Exchange, Controllers, Online, Vcs, Other };

// What a word on the command line is, for the help and for completion. The
// completion is taken from `complete`, else from the name: "FILE" is a
// project (*.ziv), "DIR" a folder, a name with an extension ("STEPS.txt")
// files of that extension, "a|b|c" one of the words. `complete` may say
// "*.cpy", "/" (a folder), "*" (any file), "a|b" or "@types" (block types).
struct ArgHelp {
  const char* name;
  const char* text;
  const char* complete = "";
};
// An option: with a value (its placeholder in `value`) or a flag (value "").
// The options declared here are the ones the command takes: any other
// exits 2 before the command runs.
struct OptionHelp {
  const char* name;
  const char* value;
  const char* text;
  const char* complete = "";
};
struct CommandHelp {
  Theme theme = Theme::Other;
  const char* summary = "";      // one line in the command list
  const char* description = "";  // paragraphs ("\n\n") for COMMAND --help and the manual page
  std::vector<ArgHelp> args;
  std::vector<OptionHelp> options;
  bool asks = false;             // asks questions: --yes / --no answer them
  const char* exits = "";        // exit codes, when they say more than the usual 0 / 1 / 2
  const char* example = "";      // one command line
  bool internal = false;         // called by other programs (git): not in the list nor in completion
};

// A command: its name, function, synopsis (the arguments after the name) and
// help. The help's options are what the parser accepts; `valueOptions` (the
// older form) names options that take a value for a command without help.
struct CommandInfo {
  const char* name;
  Command run;
  const char* usage;
  std::vector<std::string> valueOptions;
  CommandHelp help = {};
};
// Every command; each commands file adds its own with a Registrar.
std::vector<CommandInfo>& Commands();
struct Registrar {
  explicit Registrar(std::initializer_list<CommandInfo> cmds) {
    for (const auto& c : cmds) Commands().push_back(c);
  }
};
// Help for a command registered elsewhere without one, found by name.

}  // namespace mv::cli
