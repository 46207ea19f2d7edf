/*
 * Builds the program's help pages and its shell-completion answers from the registered command
 * list. Sorted gives the commands a person calls, ordered by theme and then by name. MainHelp
 * groups them into one section per theme, either one line per command or with each command's
 * arguments, options, exit codes and example. CommandHelpPage builds the page of a single command.
 * HelpOf gives a shared empty help to a command registered without a summary, so every reader goes
 * through it. Complete walks the words already typed to decide whether the word at the cursor is a
 * command, an option, an option's value or a positional argument.
 */
#include "CliHelp.h"

#include <algorithm>

#include "project/Factory.h"
#include "text/Cp1251.h"

namespace mv::cli {
namespace {

using apphelp::HelpItem;
using apphelp::HelpSection;
using apphelp::ProgramHelp;

// Indexed by the Theme enum's value, so the titles must keep the enum's order: eight titles for
// the eight enumerators.
constexpr const char* kThemes[] = {"Project files", "Editing", "Schemas", "Exchange", "Controllers",
                                   "Online",        "Version control", "Other"};

// The sources are compiled to Windows-1251: help text goes out as UTF-8.
std::string U(const char* text) { return cp1251::toUtf8(text ? text : ""); }

// What HelpOf returns for a command without a summary: theme Other, no arguments or options, and
// empty strings that callers may still dereference.
const CommandHelp kNoHelp{};

constexpr const char* kUsualExits = "0 success, 1 the operation failed (its messages printed), 2 bad usage or unreadable input";

// The commands in the order of the list: by theme, then by name.
// The commands a person calls, by theme and name.
std::vector<const CommandInfo*> Sorted() {
  std::vector<const CommandInfo*> all;
  for (const auto& c : Commands())
    if (!c.help.internal) all.push_back(&c);
  // A command without help sorts under Other, because kNoHelp's theme is Other; names compare as
  // byte strings.
  std::sort(all.begin(), all.end(), [](const CommandInfo* a, const CommandInfo* b) {
    auto ta = HelpOf(*a).theme, tb = HelpOf(*b).theme;
    return ta != tb ? ta < tb : std::string(a->name) < b->name;
  });
  return all;
}

// A flag has an empty value and gives just "--json"; an option with a value gives "--rounds N".
std::string OptionTerm(const OptionHelp& o) { return *o.value ? std::string(o.name) + " " + o.value : o.name; }

std::vector<HelpItem> OptionItems(const CommandHelp& h) {
  std::vector<HelpItem> items;
  for (const auto& o : h.options) items.push_back({U(OptionTerm(o).c_str()), U(o.text), {}});
  // One item covers both answers, since TakesOption accepts --yes and --no for every command.
  if (h.asks) items.push_back({"--yes, --no", "answer every question with OK / Yes, or with Cancel / No", {}});
  return items;
}

std::vector<HelpItem> ArgItems(const CommandHelp& h) {
  std::vector<HelpItem> items;
  for (const auto& a : h.args) items.push_back({U(a.name), U(a.text), {}});
  return items;
}

// For example "watch FILE (--port PORT | --tcp) ..."; an empty usage leaves the bare name.
std::string Synopsis(const CommandInfo& c) { return std::string(c.name) + (*c.usage ? " " + U(c.usage) : ""); }

const std::vector<HelpItem> kGlobalOptions = {
    {"--home DIR", "the program folder (before the command); else $MORVANTIS_HOME, else the program's own folder "
                   "when it holds cfg/, else ~/.local/share/morvantis",
     {}},
    {"--yes, --no", "answer the questions of an operation with OK / Yes, or with Cancel / No; without either they are "
                    "asked on a terminal and answered No elsewhere",
     {}},
    {"--help, -h", "this help; COMMAND --help or help COMMAND: the command's own", {}},
    {"--version", "the program's name and version", {}},
};

// Completion of one word by its spec.
std::string CompletionOf(const char* name, const char* complete) {
  // An explicit spec wins; otherwise the name decides. "STEPS.txt" gives "*.txt", "a|b" stays as
  // it is, and a name ending in a dot has nothing after it and gives "".
  std::string spec = complete && *complete ? complete : "";
  if (!spec.empty()) return spec;
  std::string n = name ? name : "";
  if (n == "FILE") return "*.ziv";
  if (n == "DIR") return "/";
  if (n.find('|') != std::string::npos) return n;
  auto dot = n.rfind('.');
  if (dot != std::string::npos && dot + 1 < n.size()) return "*" + n.substr(dot);
  return "";
}

// Prefix match; an empty cur matches every word.
void AddMatching(std::vector<std::string>& out, const std::vector<std::string>& words, const std::string& cur) {
  for (const auto& w : words)
    if (w.compare(0, cur.size(), cur) == 0) out.push_back(w);
}

std::vector<std::string> Expand(const std::string& spec, const std::string& cur) {
  std::vector<std::string> out;
  if (spec.empty()) return out;
  if (spec == "/") return {"@dirs"};
  if (spec == "*") return {"@files"};
  // Each space-separated pattern loses its first two characters: "*.cpy *.ziv" becomes "@files cpy
  // ziv".
  if (spec.compare(0, 2, "*.") == 0) {
    std::string line = "@files";
    for (size_t from = 0; from < spec.size();) {
      size_t end = spec.find(' ', from);
      if (end == std::string::npos) end = spec.size();
      line += " " + spec.substr(from + 2, end - from - 2);
      from = end + 1;
    }
    return {line};
  }
  if (spec == "@types") {
    AddMatching(out, TypeNames(), cur);
    return out;
  }
  std::vector<std::string> words;
  // Splits on '|': "a|b" gives the words "a" and "b", and the loop stops once from passes the end.
  for (size_t from = 0; from <= spec.size();) {
    size_t end = spec.find('|', from);
    if (end == std::string::npos) end = spec.size();
    words.push_back(spec.substr(from, end - from));
    from = end + 1;
  }
  AddMatching(out, words, cur);
  return out;
}

// Exact match on the declared options only, so --yes, --no and --help give nullptr here.
const OptionHelp* FindOption(const CommandHelp& h, const std::string& option) {
  for (const auto& o : h.options)
    if (option == o.name) return &o;
  return nullptr;
}

}  // namespace

// Scans in registration order, internal commands included, and returns the first match.
const CommandInfo* FindCommand(const std::string& name) {
  for (const auto& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

// A help counts only when its summary is non-empty; otherwise every field read through this is
// kNoHelp's default.
const CommandHelp& HelpOf(const CommandInfo& c) { return *c.help.summary ? c.help : kNoHelp; }

// Options from valueOptions are checked first; otherwise a declared option takes a value when its
// placeholder is non-empty, so a flag such as --tcp gives false.
bool TakesValue(const CommandInfo& c, const std::string& option) {
  if (std::find(c.valueOptions.begin(), c.valueOptions.end(), option) != c.valueOptions.end()) return true;
  const OptionHelp* o = FindOption(HelpOf(c), option);
  return o && *o->value;
}

bool TakesOption(const CommandInfo& c, const std::string& option) {
  const CommandHelp& h = HelpOf(c);
  // These three are accepted for every command; a command without a summary accepts any word that
  // starts with "--".
  if (option == "--yes" || option == "--no" || option == "--help") return true;
  if (!*h.summary) return option.compare(0, 2, "--") == 0;
  return TakesValue(c, option) || FindOption(h, option);
}

ProgramHelp MainHelp(bool full) {
  ProgramHelp h;
  h.name = "morvantis-cli";
  h.summary = "Morvantis PLC projects from the command line";
  h.usage = {"[--home DIR] COMMAND [ARGS...] [OPTIONS...]", "help COMMAND", "--help | --version"};
  h.description =
      "The headless front end of Morvantis, the programming system for I-7188 and VX-30 controllers: it edits "
      "project files, builds and loads controllers and debugs them online, for scripts and continuous "
      "integration. Project files stay Windows-1251; everything printed is UTF-8. Options follow the command "
      "and its arguments.";
  std::vector<HelpSection> themes;
  // Sorted keeps each theme's commands together, so a new section starts only when the title
  // changes.
  for (const CommandInfo* c : Sorted()) {
    const CommandHelp& ch = HelpOf(*c);
    const std::string title = kThemes[static_cast<int>(ch.theme)];
    if (themes.empty() || themes.back().title != title) themes.push_back({title, "", {}, {}});
    if (!full) {
      // A command without help has an empty summary through kNoHelp, so its synopsis stands in.
      themes.back().items.push_back({c->name, *ch.summary ? U(ch.summary) : Synopsis(*c), {}});
      continue;
    }
    // The full item's text is the description, else the summary; its sub-items are the arguments
    // followed by the options.
    HelpItem item{Synopsis(*c), U(*ch.description ? ch.description : ch.summary), ArgItems(ch)};
    for (auto& o : OptionItems(ch)) item.items.push_back(o);
    item.footer = "Exit status: " + U(*ch.exits ? ch.exits : kUsualExits) + ".";
    if (*ch.example) item.footer += "\n\nExample: " + U(ch.example);
    themes.back().items.push_back(std::move(item));
  }
  if (full) {
    // In the full form every theme is nested under a single "Commands" section; the short form
    // puts the themes at the top level.
    h.sections.push_back({"Commands", "Each command with its arguments and options; \"morvantis-cli COMMAND --help\" "
                                      "prints the same.",
                          {}, themes});
  } else {
    for (auto& t : themes) h.sections.push_back(std::move(t));
  }
  h.sections.push_back({"Options", "", kGlobalOptions, {}});
  h.sections.push_back({"Exit status", std::string(kUsualExits) + "; a command may say more in its help.", {}, {}});
  if (!full) {
    h.sections.push_back({"More", "morvantis-cli COMMAND --help (or help COMMAND) describes a command: its arguments, "
                                  "options, exit codes and an example. The manual page morvantis-cli(1) holds them all.",
                          {}, {}});
  } else {
    h.sections.push_back({"Environment", "", {{"MORVANTIS_HOME", "the program folder when --home is not given", {}}}, {}});
    h.sections.push_back({"Files", "", {{"cfg/mv.ini", "in the program folder: serial ports ([SerialPorts]), external "
                                                        "tools ([Tools]), the TCP debugging settings per project",
                                         {}}},
                          {}});
    h.sections.push_back({"See also", "morvantis(1), jtviewer(1), morvantis-simrt(1)", {}, {}});
  }
  return h;
}

ProgramHelp CommandHelpPage(const CommandInfo& c) {
  const CommandHelp& ch = HelpOf(c);
  ProgramHelp h;
  h.name = std::string("morvantis-cli ") + c.name;
  h.summary = U(ch.summary);
  h.usage = {U(c.usage)};
  h.description = U(*ch.description ? ch.description : ch.summary);
  if (!ch.args.empty()) h.sections.push_back({"Arguments", "", ArgItems(ch), {}});
  auto options = OptionItems(ch);
  options.push_back({"--help", "this help", {}});
  h.sections.push_back({"Options", "", options, {}});
  h.sections.push_back({"Exit status", U(*ch.exits ? ch.exits : kUsualExits), {}, {}});
  if (*ch.example) h.sections.push_back({"Example", U(ch.example), {}, {}});
  return h;
}

std::vector<std::string> Complete(const std::vector<std::string>& words, size_t cword) {
  // Past the end of words the word being completed is new, so cur is empty.
  const std::string cur = cword < words.size() ? words[cword] : "";
  std::vector<std::string> out;
  size_t i = 1;
  while (i < cword && words[i] == "--home") i += 2;
  // The cursor is on a --home value. For example, with words {prog, --home, x} and cword 2, i
  // becomes 3.
  if (i > cword) return {"@dirs"};  // the value of --home
  if (i == cword) {
    if (!cur.empty() && cur[0] == '-') {
      AddMatching(out, {"--home", "--help", "--version"}, cur);
    } else {
      std::vector<std::string> names;
      for (const CommandInfo* c : Sorted()) names.push_back(c->name);
      names.push_back("help");
      // Sorted orders by theme, so the names are sorted again alphabetically, with "help" among
      // them.
      std::sort(names.begin(), names.end());
      AddMatching(out, names, cur);
    }
    return out;
  }
  // After "help", only the next word is completed, and only with names of commands a person calls.
  if (words[i] == "help") {
    if (cword == i + 1)
      for (const CommandInfo* c : Sorted())
        if (std::string(c->name).compare(0, cur.size(), cur) == 0) out.push_back(c->name);
    return out;
  }
  const CommandInfo* c = FindCommand(words[i]);
  if (!c) return out;
  const CommandHelp& h = HelpOf(*c);
  size_t positional = 0;
  std::vector<std::string> used;
  // An option that takes a value consumes the next word, so its value is not counted as
  // positional. If the cursor is on that value, completion comes from the option's placeholder and
  // spec; an option known only through valueOptions has no OptionHelp and gets no candidates.
  for (size_t k = i + 1; k < cword; ++k) {
    const std::string& w = words[k];
    if (TakesValue(*c, w)) {
      if (k + 1 == cword) {
        const OptionHelp* o = FindOption(h, w);
        return o ? Expand(CompletionOf(o->value, o->complete), cur) : out;
      }
      used.push_back(w);
      ++k;
    } else if (w.size() > 1 && w[0] == '-' && TakesOption(*c, w)) {
      used.push_back(w);
    } else {
      ++positional;
    }
  }
  // Offers the declared options not yet used, then --yes and --no when the command asks, then
  // --help.
  if (!cur.empty() && cur[0] == '-') {
    std::vector<std::string> names;
    for (const auto& o : h.options)
      if (std::find(used.begin(), used.end(), o.name) == used.end()) names.push_back(o.name);
    if (h.asks) names.insert(names.end(), {"--yes", "--no"});
    names.push_back("--help");
    AddMatching(out, names, cur);
    return out;
  }
  // Words beyond the declared arguments get no candidates.
  if (positional < h.args.size()) return Expand(CompletionOf(h.args[positional].name, h.args[positional].complete), cur);
  return out;
}

}  // namespace mv::cli
