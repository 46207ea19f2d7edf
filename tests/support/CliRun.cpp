/*
 * Runs the built morvantis-cli through the shell with popen, passing the quoted home folder,
 * merging standard error into the output and giving /dev/null as input, then collects all the
 * output and the exit status.
 */
#include "CliRun.h"
#include "BuildPaths.h"

#include <sys/wait.h>

#include <cstdio>

namespace mv::test {

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // Each embedded single quote closes the quoting, adds an escaped quote and reopens it, so it's
  // becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CliRun RunCli(const std::string& home, const std::string& args) {
  std::string cmd = mv::test::BuildProgram("morvantis-cli") + " --home " + ShellQuote(home) + " " + args + " 2>&1 </dev/null";
  CliRun r;
  FILE* f = popen(cmd.c_str(), "r");
  // If popen fails, the result keeps code -1 and empty output.
  if (!f) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
  int st = pclose(f);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

CliRun RunCli(const std::string& home, const std::vector<std::string>& args) {
  std::string line;
  // Each argument gets a leading space, so the line can follow the home option directly.
  for (const auto& a : args) line += " " + ShellQuote(a);
  return RunCli(home, line);
}

}  // namespace mv::test
