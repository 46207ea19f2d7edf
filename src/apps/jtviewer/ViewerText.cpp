/*
 * Holds the viewer's window-free text rules: whether a tag name passes the ";"-separated local
 * filter, and the parsing of "-NAME=value" arguments into a map.
 */
#include "ViewerText.h"

#include "text/Mask.h"
#include "text/Str.h"

namespace mv::viewer {

bool LocalFilterMatch(std::string_view name, std::string_view filter) {
  filter = TrimView(filter);
  if (filter.empty()) filter = "*";
  for (auto pattern : SplitAll(filter, ';'))
    if (pattern.empty() || MatchMask(name, pattern)) return true;
  return false;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // Arguments with other names are ignored.
  static const char* const kNames[] = {"-FILTER", "-DESCR", "-HOST", "-PORT", "-PERIOD", "-LOCALFILTER"};
  CommandLine cl;
  for (const auto& raw : args) {
    std::string a = Trim(raw);
    size_t eq = a.find('=');
    // Only the name is put in capitals; the value stays as typed. Without "=", the whole argument
    // is the name and the value is empty. For a repeated name, the last one wins.
    std::string name = UpperAscii(a.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
    if (name == "-START") {
      cl.start = true;
      continue;
    }
    for (const char* known : kNames)
      if (name == known) cl.values[name] = value;
  }
  return cl;
}

}  // namespace mv::viewer
