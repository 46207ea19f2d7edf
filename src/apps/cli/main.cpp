// morvantis-cli: the headless front end over the core.
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>

#include "CliCommon.h"
#include "platform/Heap.h"
#include "project/Workspace.h"
#include "text/Cp1251.h"
#include "text/Str.h"

namespace mv::cli {

void Out(const std::string& text) {
  std::string u = cp1251::toUtf8(text);
  u = ReplaceAll(u, "\r\n", "\n");
  std::fputs(u.c_str(), stdout);
  if (u.empty() || u.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Err(const std::string& text) {
  std::string u = ReplaceAll(cp1251::toUtf8(text), "\r\n", "\n");
  std::fputs(u.c_str(), stderr);
  if (u.empty() || u.back() != '\n') std::fputc('\n', stderr);
}

std::string FromArg(const std::string& utf8) { return cp1251::fromUtf8(utf8); }

std::vector<CommandInfo>& Commands() {
  static std::vector<CommandInfo> all;
  return all;
}

namespace {

void Usage() {
  std::fputs("usage: morvantis-cli [--home DIR] COMMAND ARGS...\n", stderr);
  for (const auto& c : Commands()) std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
}

}  // namespace
}  // namespace mv::cli

int main(int argc, char** argv) {
  mv::UseLargePageHeap();
  using namespace mv::cli;
  std::vector<std::string> argsIn(argv + 1, argv + argc);
  std::string homeArg;
  size_t i = 0;
  if (i + 1 < argsIn.size() && argsIn[i] == "--home") {
    homeArg = argsIn[i + 1];
    i += 2;
  }
  if (i >= argsIn.size()) {
    Usage();
    return kUsage;
  }
  std::string name = argsIn[i++];
  const CommandInfo* cmd = nullptr;
  for (const auto& c : Commands())
    if (name == c.name) cmd = &c;
  if (!cmd) {
    std::fprintf(stderr, "unknown command: %s\n", name.c_str());
    Usage();
    return kUsage;
  }
  Args args;
  for (; i < argsIn.size(); ++i) {
    const std::string& a = argsIn[i];
    // An option the command names as taking a value may be a short one ("-o").
    bool takesValue = false;
    for (const auto& o : cmd->valueOptions) takesValue = takesValue || o == a;
    if (takesValue || (a.size() > 2 && a.compare(0, 2, "--") == 0)) {
      if (takesValue) {
        if (i + 1 >= argsIn.size()) {
          std::fprintf(stderr, "%s needs a value\n", a.c_str());
          return kUsage;
        }
        args.options[a] = argsIn[++i];
      } else {
        args.flags[a] = true;
      }
    } else {
      args.positional.push_back(a);
    }
  }
  Context ctx;
  ctx.home = mv::ProgramFolder::Resolve(homeArg);
  LoadPinFilters(ctx.home);
  return cmd->run(ctx, args);
}
