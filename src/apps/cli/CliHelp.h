#pragma once
// The help of morvantis-cli, made from the commands' registrations: the
// command list of --help, a command's own help, the manual page, and the
// answers of shell completion.
#include <string>
#include <vector>

#include "CliCommon.h"
#include "ProgramHelp.h"

namespace mv::cli {

const CommandInfo* FindCommand(const std::string& name);
// The command's help: its own, else one registered for it by name.
const CommandHelp& HelpOf(const CommandInfo& c);

// The options a command takes: with a value, and at all. A command without
// help (registered in the older form) takes any "--" option as a flag.
bool TakesValue(const CommandInfo& c, const std::string& option);
bool TakesOption(const CommandInfo& c, const std::string& option);

// --help: the commands by theme, one line each; full (the manual page):
// every command with its arguments, options, exit codes and example.
apphelp::ProgramHelp MainHelp(bool full);
// COMMAND --help, help COMMAND.
apphelp::ProgramHelp CommandHelpPage(const CommandInfo& c);

// What completes word `cword` of a command line (words[0] is the program):
// candidates one a line, or "@files EXT..." (files of those extensions, any
// file without one) or "@dirs", which the completion script expands.
std::vector<std::string> Complete(const std::vector<std::string>& words, size_t cword);

}  // namespace mv::cli
