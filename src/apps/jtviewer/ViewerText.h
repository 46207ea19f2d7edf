#pragma once
// The viewer's text rules that need no window: the local filter and the
// command-line options.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mv::viewer {

// A ";"-separated list of wildcard patterns ("*", "?", "#" digit, "$"
// letter or digit, "@" letter, "~" neither letter, digit nor blank). A name
// is kept when any pattern covers it from its first character (a trailing
// "*" covers the rest); an empty pattern keeps every name. An empty filter
// counts as "*".
bool LocalFilterMatch(std::string_view name, std::string_view filter);

// The command-line options: each argument trimmed and split at its first
// "="; names compared in capitals. Known names map to their value; "-START"
// only sets `start`.
struct CommandLine {
  std::map<std::string, std::string> values;  // "-HOST" -> "plc1"
  bool start = false;
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace mv::viewer
