// morvantis-cli: the headless front end over the core.
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>

#include "CliCommon.h"
#include "CliHelp.h"
#include "ProgramHelp.h"
#include "platform/Heap.h"
#include "project/Workspace.h"
#include "text/Cp1251.h"
#include "text/Str.h"

namespace mv::cli {

// Converts CP1251 to UTF-8 and turns CRLF into LF. It adds a newline when the text lacks one, so
// an empty text prints a blank line, and it flushes so stdout keeps its order relative to stderr.
void Out(const std::string& text) {
  std::string u = cp1251::toUtf8(text);
  u = ReplaceAll(u, "\r\n", "\n");
  std::fputs(u.c_str(), stdout);
  if (u.empty() || u.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

namespace {
// Whether a command said why it failed: bad usage without a word gets one.
bool gErrPrinted = false;
}  // namespace

// Setting gErrPrinted stops Run from adding its generic usage line after a kUsage return.
void Err(const std::string& text) {
  gErrPrinted = true;
  std::string u = ReplaceAll(cp1251::toUtf8(text), "\r\n", "\n");
  std::fputs(u.c_str(), stderr);
  if (u.empty() || u.back() != '\n') std::fputc('\n', stderr);
}

// Command-line arguments arrive as UTF-8 and are converted to the CP1251 the core works in.
std::string FromArg(const std::string& utf8) { return cp1251::fromUtf8(utf8); }

std::vector<CommandInfo>& Commands() {
  // A function-local static lets the registrars in other files append during static
  // initialisation, whatever order those files initialise in.
  static std::vector<CommandInfo> all;
  return all;
}

namespace {

// Returns kFailed when the flush fails, for example on a closed pipe.
int Print(const std::string& utf8, FILE* to = stdout) {
  std::fputs(utf8.c_str(), to);
  return std::fflush(to) == 0 ? kOk : kFailed;
}

// Bad usage: one line naming what is wrong and where the help is.
int Wrong(const std::string& what, const std::string& helpOf = {}) {
  // For example, helpOf "merge" gives "morvantis-cli merge --help".
  const std::string help = helpOf.empty() ? "morvantis-cli --help" : "morvantis-cli " + helpOf + " --help";
  std::fprintf(stderr, "morvantis-cli: %s; see '%s'\n", what.c_str(), help.c_str());
  return kUsage;
}

int Run(const std::vector<std::string>& argsIn) {
  std::string homeArg;
  size_t i = 0;
  // --home is recognised only as the very first argument, before the command name.
  if (i < argsIn.size() && argsIn[i] == "--home") {
    if (i + 1 >= argsIn.size()) return Wrong("--home needs a folder");
    homeArg = argsIn[i + 1];
    i += 2;
  }
  if (i >= argsIn.size()) {
    // Without a command: the command list, as a reminder, and bad usage.
    Print(apphelp::HelpText(MainHelp(false)), stderr);
    return kUsage;
  }
  std::string name = argsIn[i++];
  if (name == "--help" || name == "-h") return Print(apphelp::HelpText(MainHelp(false)));
  if (name == "--version") return Print(apphelp::VersionLine("morvantis-cli") + "\n");
  // The build writes the manual page with this; completion asks with __complete.
  if (name == "--manpage") return Print(apphelp::ManPage(MainHelp(true)));
  if (name == "__complete") {
    if (i >= argsIn.size()) return kUsage;
    auto cword = ParseInt(argsIn[i]);
    if (!cword || *cword < 0) return kUsage;
    // The words after the index are the command line being completed, and cword indexes into them.
    std::vector<std::string> words(argsIn.begin() + static_cast<std::ptrdiff_t>(i) + 1, argsIn.end());
    std::string out;
    for (const auto& w : Complete(words, static_cast<size_t>(*cword))) out += w + "\n";
    return Print(out);
  }
  if (name == "help") {
    if (i >= argsIn.size()) return Print(apphelp::HelpText(MainHelp(false)));
    const CommandInfo* c = FindCommand(argsIn[i]);
    if (!c) return Wrong("unknown command '" + argsIn[i] + "'");
    return Print(apphelp::HelpText(CommandHelpPage(*c)));
  }
  const CommandInfo* cmd = FindCommand(name);
  if (!cmd) {
    if (!name.empty() && name[0] == '-') return Wrong("unknown option '" + name + "'");
    return Wrong("unknown command '" + name + "'");
  }
  Args args;
  bool optionsEnd = false;
  // After the command name, options and positionals may come in any order.
  for (; i < argsIn.size(); ++i) {
    const std::string& a = argsIn[i];
    if (optionsEnd) {
      args.positional.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;  // what follows is arguments, even when it starts with "-"
    } else if (a == "--help" || a == "-h") {
      return Print(apphelp::HelpText(CommandHelpPage(*cmd)));
    } else if (TakesValue(*cmd, a)) {
      if (i + 1 >= argsIn.size()) return Wrong("option '" + a + "' of " + name + " needs a value", name);
      args.options[a] = argsIn[++i];
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      if (!TakesOption(*cmd, a)) return Wrong("unknown option '" + a + "' of " + name, name);
      args.flags[a] = true;
    } else {
      args.positional.push_back(a);
    }
  }
  Context ctx;
  // The home folder is resolved and the pin filters loaded only after parsing succeeded, before
  // every command runs.
  ctx.home = mv::ProgramFolder::Resolve(homeArg);
  LoadPinFilters(ctx.home);
  const int rc = cmd->run(ctx, args);
  // The generic usage line is added only when the command printed nothing through Err.
  if (rc == kUsage && !gErrPrinted)
    Wrong("wrong arguments of " + name + ", usage: morvantis-cli " + name + " " + cp1251::toUtf8(cmd->usage), name);
  return rc;
}

}  // namespace
}  // namespace mv::cli

int main(int argc, char** argv) {
  // Switches the heap before anything else allocates.
  mv::UseLargePageHeap();
  return mv::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
