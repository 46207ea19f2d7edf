// Help, versions, wrong usage, completion, manual page and --json of the
// programs, as a user in a shell meets them. The window programs are run
// without a display: DISPLAY and QT_QPA_PLATFORM unset, so any attempt to
// open one would fail.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "BuildPaths.h"
#include "CliRun.h"
#include "JsonRead.h"
#include "RichProject.h"
#include "TestUtil.h"
#include "model/Project.h"
#include "project/ProjectFile.h"

namespace mv {
namespace {

using test::Json;
using test::TempDir;

struct Ran {
  int code = -1;
  std::string out, err;
};

// Runs a shell command line with standard output and error kept apart.
Ran Shell(const std::string& line) {
  TempDir dir;
  const std::string out = dir / "out", err = dir / "err";
  // Unsetting DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM leaves a window program no display to
  // reach, and reading standard input from /dev/null makes any question see end of input rather
  // than wait. The line goes to the shell unquoted, so callers quote awkward arguments themselves,
  // as the check test does with test::ShellQuote.
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + line + " >" + out + " 2>" + err +
                          " </dev/null";
  const int st = std::system(cmd.c_str());
  Ran r;
  // A command killed by a signal has no exit status, so it gets -1, which no real exit status in
  // 0..255 can equal.
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = test::ReadFile(out);
  r.err = test::ReadFile(err);
  return r;
}

std::string Program(const char* name) { return test::BuildProgram(name); }
// Every call puts --home and the build's home folder ahead of the given arguments; args is raw
// shell text, split by the shell.
Ran Cli(const std::string& args) { return Shell(Program("morvantis-cli") + " --home " + test::BuildHomeDir() + " " + args); }

// With no newline, find gives npos and substr keeps the whole string.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

// Counts newline characters, so "a\n" gives 1 but "a" gives 0; a text without a final newline
// counts one line less.
size_t Lines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// The commands the program knows, as completion offers them for an empty word.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  // Completion at word 1 with an empty word prints one candidate per line. The loop takes only
  // text that ends in '\n', so a last line without one would be dropped.
  std::string out = Cli("__complete 1 morvantis-cli ''").out;
  for (size_t from = 0, nl; (nl = out.find('\n', from)) != std::string::npos; from = nl + 1)
    if (out.substr(from, nl - from) != "help") names.push_back(out.substr(from, nl - from));
  return names;
}

TEST(ProgramHelp, EveryProgramAnswersHelpAndVersionWithoutADisplay) {
  struct Case {
    const char* program;
    const char* option;
    const char* firstLine;  // a regular expression
  } cases[] = {
      {"morvantis", "--help", "Usage: morvantis \\[DIR=FOLDER\\].*"},
      {"morvantis", "--version", "morvantis 1\\.0\\.0"},
      {"morvantis", "-h", "Usage: morvantis .*"},
      {"morvantis-cli", "--help", "Usage: morvantis-cli \\[--home DIR\\] COMMAND .*"},
      {"morvantis-cli", "--version", "morvantis-cli 1\\.0\\.0"},
      {"jtviewer", "--help", "Usage: jtviewer \\[-host=H\\].*"},
      {"jtviewer", "--version", "jtviewer 1\\.0\\.0"},
      {"morvantis-simrt", "--help", "Usage: morvantis-simrt PROJECT\\.ziv .*"},
      {"morvantis-simrt", "--version", "morvantis-simrt 1\\.0\\.0"},
  };
  // A program missing from the build fails the test but does not stop the other cases.
  for (const auto& c : cases) {
    if (!std::filesystem::exists(Program(c.program))) {
      ADD_FAILURE() << c.program << " is not built";
      continue;
    }
    Ran r = Shell(Program(c.program) + " " + c.option);
    EXPECT_EQ(r.code, 0) << c.program << " " << c.option << "\n" << r.err;
    // regex_match must cover the whole first line, which is why patterns that allow more text end
    // in ".*".
    EXPECT_TRUE(std::regex_match(FirstLine(r.out), std::regex(c.firstLine))) << c.program << " " << c.option << ": "
                                                                             << r.out;
    EXPECT_EQ(r.err, "") << c.program << " " << c.option;
  }
  // Help wins over the window programs' other forms, which would need a project.
  EXPECT_EQ(Shell(Program("morvantis") + " --export-schema x.ziv 1 out.pdf --help").code, 0);
  // Exact output: --version is honoured even after -host and -start, and prints only the version
  // line.
  EXPECT_EQ(Shell(Program("jtviewer") + " -host=plc1 -start --version").out, "jtviewer 1.0.0\n");
}

TEST(ProgramHelp, CommandListIsGroupedByThemeOneLineEach) {
  Ran r = Cli("--help");
  ASSERT_EQ(r.code, 0);
  // The themes in their order, each command under exactly one, one line each.
  const char* themes[] = {"Project files:", "Editing:", "Schemas:", "Exchange:", "Controllers:", "Online:",
                          "Version control:"};
  // Each search starts just after the previous heading, so the themes must appear in the listed
  // order, not merely somewhere.
  size_t at = 0;
  for (const char* t : themes) {
    size_t found = r.out.find(std::string("\n") + t + "\n", at);
    ASSERT_NE(found, std::string::npos) << t;
    at = found + 1;
  }
  EXPECT_EQ(r.out.find("\nOther:\n"), std::string::npos) << "a command without a theme";
  for (const std::string& name : CommandNames()) {
    // A command's entry is two spaces, its name, spaces and a lowercase description. The next line
    // must open another entry or be blank, so a description that wraps onto a second line fails.
    std::regex line("\n  " + name + " +[a-z][^\n]*\n(  [a-z]|\n)");
    EXPECT_TRUE(std::regex_search(r.out, line)) << name << " has no single line in the list";
  }
  // Without any command: the same list, on standard error, as bad usage.
  r = Cli("");
  // With no command the list counts as wrong usage: exit 2, nothing on standard output, the list
  // on standard error.
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Project files:"), std::string::npos);
}

TEST(ProgramHelp, EveryCommandHasItsOwnHelp) {
  const std::vector<std::string> names = CommandNames();
  // A lower bound on the count, so a completion that returns nothing cannot let the loop below
  // pass without checking anything.
  ASSERT_GE(names.size(), 27u);
  for (const std::string& name : names) {
    Ran own = Cli(name + " --help");
    EXPECT_EQ(own.code, 0) << name;
    // rfind with position 0 only matches at the start, making this a starts-with test.
    EXPECT_EQ(FirstLine(own.out).rfind("Usage: morvantis-cli " + name, 0), 0u) << own.out;
    for (const char* part : {"\nOptions:\n", "\nExit status:\n", "\nExample:\n  morvantis-cli " })
      EXPECT_NE(own.out.find(part), std::string::npos) << name << " lacks " << part;
    EXPECT_EQ(Cli("help " + name).out, own.out) << name;
    // --help anywhere among the arguments, even after a value option.
    EXPECT_EQ(Cli(name + " x.ziv --help").out, own.out) << name;
  }
}

TEST(ProgramHelp, WrongUsageSaysWhatInOneLineAndExitsTwo) {
  TempDir dir;
  const std::string f = dir / "p.ziv";
  ASSERT_EQ(Cli("new " + f).code, 0);
  struct Case {
    std::string args;
    const char* message;  // the whole line on standard error
  } cases[] = {
      {"nosuch", "morvantis-cli: unknown command 'nosuch'; see 'morvantis-cli --help'"},
      {"--bogus", "morvantis-cli: unknown option '--bogus'; see 'morvantis-cli --help'"},
      {"help nosuch", "morvantis-cli: unknown command 'nosuch'; see 'morvantis-cli --help'"},
      {"check " + f + " --bogus", "morvantis-cli: unknown option '--bogus' of check; see 'morvantis-cli check --help'"},
      {"resave " + f + " --as", "morvantis-cli: option '--as' of resave needs a value; see 'morvantis-cli resave --help'"},
      {"types --tcp", "morvantis-cli: unknown option '--tcp' of types; see 'morvantis-cli types --help'"},
      {"remove " + f, "morvantis-cli: wrong arguments of remove, usage: morvantis-cli remove FILE ADDR; see "
                      "'morvantis-cli remove --help'"},
      {"--home", "morvantis-cli: --home needs a folder; see 'morvantis-cli --help'"},
  };
  // Every wrong usage exits 2, prints nothing on standard output and exactly one expected line on
  // standard error.
  for (const auto& c : cases) {
    Ran r = Shell(Program("morvantis-cli") + " " + c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err, std::string(c.message) + "\n") << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // A command that says why itself gets no second line.
  Ran r = Cli("remove " + f + " zz");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  // --yes and --no answer questions wherever they are given.
  EXPECT_EQ(Cli("check " + f + " --yes").code, 0);
  // After "--" a word is an argument even when it starts with "-".
  EXPECT_EQ(Cli("check -- " + f).code, 0);
  // The other programs.
  r = Shell(Program("morvantis-simrt") + " --bogus");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "morvantis-simrt: unknown option '--bogus'; see 'morvantis-simrt --help'\n");
}

// Drives the completion script through bash as bash-completion would.
std::string Complete(const std::string& dir, const std::string& line) {
  const std::string script = test::BuildHomeDir() + "/../share/bash-completion/completions/morvantis-cli";
  TempDir scratch;
  // The line arrives as $1 and is split into COMP_WORDS. A trailing space appends an empty word so
  // the cursor sits on a new word, COMP_WORDS[0] becomes the program path given as $2, and
  // COMP_CWORD is the last index. _morvantis_cli then fills COMPREPLY, printed one per line and
  // sorted. The line is wrapped in single quotes, so it must not hold one itself.
  const std::string cmd = "cd " + dir + " && bash -c 'source " + script +
                          "; read -r -a COMP_WORDS <<< \"$1\"; [[ $1 == *\" \" ]] && COMP_WORDS+=(\"\");"
                          " COMP_WORDS[0]=\"$2\"; COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _morvantis_cli;"
                          " printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort' _ '" +
                          line + "' " + Program("morvantis-cli") + " > " + (scratch / "out");
  // The script goes through std::system, so a non-zero status here means bash or the completion
  // function failed, not that there were no matches.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::string out = test::ReadFile(scratch / "out");
  std::string joined;
  // Newlines become spaces and trailing spaces are dropped, so "hot\nstop\n" gives "hot stop" and
  // an empty reply gives "".
  for (char c : out) joined += c == '\n' ? ' ' : c;
  while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  return joined;
}

TEST(ProgramHelp, BashCompletesCommandsOptionsAndFilesByExtension) {
  TempDir dir;
  // Files of several extensions plus a folder, so each case shows which extensions a command's
  // file argument accepts. "sub" is expected in every file case, and F.ZIV is offered beside
  // a.ziv.
  for (const char* f : {"a.ziv", "b.txt", "c.stb", "d.cpy", "e.tsv", "F.ZIV"}) test::WriteFile(dir / f, "");
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"morvantis-cli ch", "check"},
      {"morvantis-cli --home /tmp lo", "load load-tcp"},
      {"morvantis-cli help sch", "schema"},
      {"morvantis-cli load a.ziv --m", "--mode"},
      {"morvantis-cli load a.ziv --mode ", "hot stop"},
      {"morvantis-cli watch a.ziv --tcp --", "--help --json --port --rounds"},
      {"morvantis-cli resave ", "F.ZIV a.ziv sub"},
      {"morvantis-cli save-values apply a.ziv ", "c.stb sub"},
      {"morvantis-cli seq a.ziv 0001 ", "b.txt sub"},
      {"morvantis-cli refa a.ziv 0001 ", "e.tsv sub"},
      {"morvantis-cli import-group a.ziv ", "d.cpy sub"},
      {"morvantis-cli add a.ziv TRI", "TRIG"},
      {"morvantis-cli schema a.ziv 1 ", "auto-order build rename show"},
      {"morvantis-cli nosuch ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Complete(dir.path(), c.line), c.expected) << c.line;
}

TEST(ProgramHelp, ManualPageHoldsEveryCommand) {
  const std::string page = test::BuildHomeDir() + "/../man/morvantis-cli.1.gz";
  Ran r = Shell("gzip -dc " + page);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(FirstLine(r.out), ".TH MORVANTIS\\-CLI 1 \"\" \"Morvantis 1.0.0\" \"User Commands\"");
  // Plain ASCII: groff reads it without knowing an input encoding.
  EXPECT_EQ(std::count_if(r.out.begin(), r.out.end(), [](char c) { return c & 0x80; }), 0);
  EXPECT_NE(r.out.find("\\[u0421]\\[u043E]\\[u0437]"), std::string::npos);  // "Создать" of add
  for (const std::string& name : CommandNames()) {
    std::string roffName;
    // A hyphen in roff source is written as "\-", so "load-tcp" is searched for as "load\-tcp".
    for (char c : name) roffName += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(r.out.find("\n.B " + roffName + " "), std::string::npos) << name;
  }
  for (const char* program : {"morvantis", "jtviewer", "morvantis-simrt"}) {
    Ran other = Shell("gzip -dc " + test::BuildHomeDir() + "/../man/" + program + ".1.gz");
    EXPECT_EQ(other.code, 0) << program;
    EXPECT_NE(other.out.find(".SH OPTIONS"), std::string::npos) << program;
  }
}

std::optional<Json> JsonOf(const Ran& r) {
  // The JSON must be a single line, one document, before it is parsed. Callers check the parsed
  // result with ASSERT_TRUE, since a failed parse leaves it empty.
  EXPECT_EQ(Lines(r.out), 1u) << r.out;
  return test::ParseJson(r.out);
}

TEST(JsonOutput, TypesAndCheck) {
  Ran r = Cli("types --json");
  ASSERT_EQ(r.code, 0);
  auto types = JsonOf(r);
  ASSERT_TRUE(types) << r.out;
  // The plain listing gives one type name per line; the JSON array must hold the same names in the
  // same order.
  const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    std::string t = Cli("types").out;
    for (size_t from = 0, nl; (nl = t.find('\n', from)) != std::string::npos; from = nl + 1)
      v.push_back(t.substr(from, nl - from));
    return v;
  }();
  const Json& list = (*types)["types"];
  ASSERT_EQ(list.Size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(list[i]["name"].string, names[i]);
    EXPECT_EQ(list[i]["class"].kind, Json::Kind::String) << names[i];
    EXPECT_TRUE(list[i].Has("category") && list[i].Has("description")) << names[i];
  }
  EXPECT_EQ(list[0]["name"].string, "MACH");

  // A broken reference: the block, its input and the reference it holds.
  TempDir dir;
  const std::string f = dir / "p.ziv";
  ASSERT_EQ(Cli("new " + f).code, 0);
  // The name holds a space and double quotes, so it is shell-quoted before Shell hands the line to
  // sh.
  ASSERT_EQ(Cli("add " + f + " TRIG " + test::ShellQuote(test::U8(u8"Насос \"1\""))).code, 0);
  r = Cli("check " + f + " --json");
  EXPECT_EQ(r.code, 0);
  auto ok = JsonOf(r);
  ASSERT_TRUE(ok) << r.out;
  EXPECT_TRUE((*ok)["ok"].boolean);
  EXPECT_TRUE((*ok)["problem"].IsNull());
  EXPECT_EQ((*ok)["file"].string, f);
  TProject p;
  ASSERT_TRUE(OpenProject(p, f).ok);
  // Input 0 of block 0000 is pointed at block 0000, component 3, reported below as "0000.03". With
  // that reference check exits 1 instead of 0.
  p.Edit(0)->Comps[0].RefAddr = 0;
  p.Edit(0)->Comps[0].RefNum = 3;
  ASSERT_TRUE(SaveProject(p, f).ok);
  r = Cli("check " + f + " --json");
  EXPECT_EQ(r.code, 1);
  auto broken = JsonOf(r);
  ASSERT_TRUE(broken) << r.out;
  EXPECT_FALSE((*broken)["ok"].boolean);
  // The message names the faulty input as type, block name and input joined by backslashes, with
  // the name's quotes kept as they are.
  EXPECT_EQ((*broken)["message"].string, test::U8(u8"Нарушение ссылочной целостности:\nTRIG\\Насос \"1\"\\Set"));
  const Json& problem = (*broken)["problem"];
  EXPECT_EQ(problem["block"].string, "0000");
  EXPECT_EQ(problem["type"].string, "TRIG");
  EXPECT_EQ(problem["name"].string, test::U8(u8"Насос \"1\""));
  EXPECT_EQ(problem["input"].string, "Set");
  EXPECT_EQ(problem["reference"].string, "0000.03");
}

TEST(JsonOutput, SchemaShowCarriesWhatTheListingDoes) {
  TempDir dir;
  // The demo files are copied into a scratch folder, so the build's own demo project is never
  // touched.
  for (const char* ext : {".ziv", ".sch", ".flt", ".atg", ".ams"})
    std::filesystem::copy_file(test::BuildHomeDir() + "/Projects/demo" + ext, dir / (std::string("demo") + ext));
  const std::string f = dir / "demo.ziv";
  Ran text = Cli("schema " + f + " 2 show");
  Ran json = Cli("schema " + f + " 2 show --json");
  ASSERT_EQ(text.code, 0);
  ASSERT_EQ(json.code, 0);
  auto j = JsonOf(json);
  ASSERT_TRUE(j) << json.out;
  // Every line of the listing has its element, field by field.
  std::map<std::string, size_t> seen;
  for (size_t from = 0, nl; (nl = text.out.find('\n', from)) != std::string::npos; from = nl + 1) {
    std::vector<std::string> f;
    std::string line = text.out.substr(from, nl - from);
    // Fields are split on tabs. The text after the last tab, or the whole line when there is none,
    // is pushed before the loop ends.
    for (size_t a = 0, tab;; a = tab + 1) {
      tab = line.find('\t', a);
      f.push_back(line.substr(a, tab == std::string::npos ? std::string::npos : tab - a));
      if (tab == std::string::npos) break;
    }
    auto num = [](const Json& v) { return std::to_string(static_cast<long>(v.number)); };
    if (f[0] == "schema") {
      const Json& s = (*j)["schema"];
      EXPECT_EQ(s["alias"].string, f[1]);
      EXPECT_EQ(num(s["width"]) + " " + num(s["height"]), f[2] + " " + f[3]);
      continue;
    }
    // The row kind plus "s" names the JSON array, and seen counts rows of that kind so far. So the
    // third "line" row is compared with lines[2].
    const Json& e = (*j)[f[0] + "s"][seen[f[0]]++];
    if (f[0] == "brick") {
      EXPECT_EQ(e["block"].string + " " + num(e["x"]) + " " + num(e["y"]) + " " + num(e["width"]) + " " +
                    num(e["height"]),
                f[1] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[5]);
    } else if (f[0] == "line") {
      std::string points;
      for (const Json& pt : e["points"].items) points += (points.empty() ? "" : " ") + num(pt[0]) + "," + num(pt[1]);
      EXPECT_EQ(e["from"]["block"].string + "." + e["from"]["pin"].string, f[1]);
      EXPECT_EQ(e["to"]["block"].string + "." + e["to"]["pin"].string, f[2]);
      EXPECT_EQ(points, f[3]);
    } else if (f[0] == "mark") {
      EXPECT_EQ(e["direction"].string + " " + e["block"].string + "." + e["pin"].string + " " + e["text"].string,
                f[1] + " " + f[2] + " " + f[3]);
    } else if (f[0] == "comment") {
      EXPECT_EQ(num(e["x"]) + " " + num(e["y"]) + " " + e["text"].string, f[1] + " " + f[2] + " " + f[3]);
    }
  }
  EXPECT_GT(seen["brick"], 0u);
  EXPECT_GT(seen["line"], 0u);
  for (const char* kind : {"bricks", "lines", "marks", "comments"})
    EXPECT_EQ((*j)[kind].Size(), seen[std::string(kind, strlen(kind) - 1)]) << kind;
}

// Runs a program with a pseudo-terminal as its standard input, output and
// error, as in a terminal window; gives everything it printed.
std::string OnTerminal(const std::vector<std::string>& argv) {
  int master = -1;
  // The child gets a new pseudo-terminal as its standard input, output and error; the parent reads
  // everything through master.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> args;
    // execv takes char* const*, hence the cast. It does not search PATH, so argv[0] must be a full
    // path, as Program gives.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  std::string out;
  // fork failed: nothing ran, so the caller sees empty output.
  if (pid < 0) return out;
  char buf[4096];
  for (;;) {
    // Reading goes on until end of input or an error; a read cut short by a signal is retried.
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0)
      out.append(buf, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;  // EIO once the child has closed the terminal
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  ::close(master);
  return out;
}

TEST(ProgressLine, OnATerminalItGivesWayToTheLogAndLeavesNothingBehind) {
  TempDir dir;
  const std::string f = dir / "big.ziv";
  {
    TProject p;
    test::GenerateProject(p, 0x3000);
    ASSERT_TRUE(SaveProject(p, f).ok);
  }
  // Shown at once, however fast the machine reads.
  const std::string cli = Program("morvantis-cli");
  ::setenv("MORVANTIS_PROGRESS", "0", 1);
  // The variable is set in this process and inherited by each forked child. It is unset afterwards
  // so later tests start without it.
  std::string raw = OnTerminal({cli, "--home", test::BuildHomeDir(), "resave", f}) +
                    OnTerminal({cli, "--home", test::BuildHomeDir(), "check", f});
  ::unsetenv("MORVANTIS_PROGRESS");
  // A progress line is drawn as CR, text, erase to the end; it is taken
  // away as CR, erase. Nothing else may be printed while one stands.
  const std::string erase = "\033[K";
  std::string text;
  bool standing = false;
  size_t drawn = 0;
  for (size_t i = 0; i < raw.size();) {
    // Carriage return followed directly by erase-to-end is the removal of a standing line.
    if (raw[i] == '\r' && raw.compare(i + 1, erase.size(), erase) == 0) {
      standing = false;
      i += 1 + erase.size();
      continue;
    }
    const size_t end = raw.find(erase, i);
    // A drawing is a carriage return followed by text and erase, with no newline before the erase.
    // The pseudo-terminal turns each "\n" into "\r\n", so a carriage return that opens "\r\n" is
    // an ordinary line end and is skipped here.
    if (raw[i] == '\r' && end != std::string::npos && raw.find('\n', i) > end && raw.compare(i, 2, "\r\n") != 0) {
      EXPECT_NE(raw.substr(i, end - i).find("big."), std::string::npos) << raw.substr(i, end - i);
      standing = true;
      ++drawn;
      i = end + erase.size();
      continue;
    }
    // Any other byte while a line stands is output printed over it; scanning stops at the first
    // such byte.
    if (standing) {
      ADD_FAILURE() << "printed over a progress line: " << raw.substr(i, 40);
      break;
    }
    // The terminal's "\r\n" goes back to "\n", so text can be compared with what a pipe receives.
    if (raw.compare(i, 2, "\r\n") == 0) {
      text += '\n';
      i += 2;
    } else {
      text += raw[i++];
    }
  }
  EXPECT_FALSE(standing);
  // The log is what a pipe gets.
  EXPECT_EQ(text, test::U8(u8"Проверка ссылочной целостности выполнена успешно.\n"));
  // The log seen on the terminal must equal the piped output byte for byte.
  EXPECT_EQ(Cli("check " + f).out, text);
  EXPECT_GT(drawn, 0u);
  // Turned off, there is none.
  ::setenv("MORVANTIS_PROGRESS", "off", 1);
  raw = OnTerminal({cli, "--home", test::BuildHomeDir(), "check", f});
  ::unsetenv("MORVANTIS_PROGRESS");
  // With progress off, only the log reaches the terminal, with the line end the pseudo-terminal
  // adds.
  EXPECT_EQ(raw, test::U8(u8"Проверка ссылочной целостности выполнена успешно.\r\n"));
}

}  // namespace
}  // namespace mv
