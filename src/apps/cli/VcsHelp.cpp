// Help of the version control commands (diff, merge, git-setup), kept apart
// from their registration: a command registered without help gets it here
// by name.
#include "CliCommon.h"

namespace mv::cli {
namespace {

// Each entry pairs a command name with a help page made of the same fields the registrations use:
// theme, summary, description, arguments, options, exits and example. Run falls back to these
// pages only for a command registered without help of its own. The wording differs from the
// registrations in places: exit code 2 is called trouble here, and the git-setup DIR argument has
// no completion pattern.
const HelpRegistrar kHelp{
    {"diff",
     {.theme = Theme::Vcs,
      .summary = "compare two projects with their companion files by content",
      .description = "Compares two projects with their companion files by content: blocks with components and "
                     "command lists, groups, schemas (layout included), archives, messages, settings and COM "
                     "threads. The XML copy, %PROGID, line ends and the order of equal items in a file are not "
                     "differences. The text output is for people and may change; --json is the stable form.",
      .args = {{"OLD", "the first project (.ziv)", "*.ziv"}, {"NEW", "the second project (.ziv)", "*.ziv"}},
      .options = {{"--stat", "", "only how much differs, per kind"},
                  {"--json", "", "one JSON document (see \"JSON output\" in the README)"}},
      .exits = "0 equal, 1 different, 2 trouble (bad usage or unreadable input)",
      .example = "morvantis-cli diff line1-old.ziv line1.ziv --stat"}},
    {"merge",
     {.theme = Theme::Vcs,
      .summary = "three-way merge of projects",
      .description = "Merges the changes from BASE to THEIRS into OURS, the project being worked on (git's %A). The "
                     "result replaces OURS (or is written to OUT) only when the merge succeeds; conflicts are listed "
                     "as the block's address and name, what differs, then the base, ours and theirs values, one "
                     "conflict a group of lines, and nothing is written.",
      .args = {{"BASE", "the common ancestor (.ziv)", "*.ziv"},
               {"OURS", "our project, replaced by the result (.ziv)", "*.ziv"},
               {"THEIRS", "their project (.ziv)", "*.ziv"}},
      .options = {{"-o", "OUT", "write the result here instead of OURS", "*.ziv"},
                  {"--prefer", "ours|theirs", "settle conflicts by taking this side"}},
      .exits = "0 merged, 1 conflicts (listed, nothing written), 2 trouble",
      .example = "morvantis-cli merge base.ziv line1.ziv theirs.ziv -o merged.ziv"}},
    {"git-setup",
     {.theme = Theme::Vcs,
      .summary = "configure a git repository for project diffs and merges",
      .description = "Configures the git repository in DIR (default the current folder) so that git diffs and "
                     "merges projects with morvantis-cli: it writes only into that repository (.git/config, "
                     ".gitattributes); the driver commands call morvantis-cli by the path found on PATH.",
      .args = {{"DIR", "the repository (default the current folder)"}},
      .example = "morvantis-cli git-setup ."}},
};

}  // namespace
}  // namespace mv::cli
