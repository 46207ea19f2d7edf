#pragma once
// Runs morvantis-cli as a shell would, for the command-line tests.
#include <string>
#include <vector>

namespace mv::test {

struct CliRun {
  int code = -1;     // the exit code, -1 when it did not exit
  std::string out;   // standard output and error together
};

// args as written on a shell command line (quote what needs it); standard
// input is /dev/null, so questions take their "no" answer.
CliRun RunCli(const std::string& home, const std::string& args);
// Each argument quoted, as UTF-8 the shell passes on unchanged.
CliRun RunCli(const std::string& home, const std::vector<std::string>& args);
std::string ShellQuote(const std::string& s);

}  // namespace mv::test
