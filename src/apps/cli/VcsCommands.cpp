// Version control commands: diff, merge, git-setup, and the two commands git
// itself calls (git-textconv, git-merge-driver).
#include <cstdio>

#include "CliCommon.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"
#include "text/Cp1251.h"
#include "vcs/DiffReport.h"
#include "vcs/GitProject.h"
#include "vcs/ProjectFileSet.h"
#include "vcs/ProjectMerge.h"

namespace mv::cli {
namespace {

constexpr const char* kDiffSummary = "compare two projects with their companion files by what they hold";
constexpr const char* kDiffHelp =
    "usage: morvantis-cli diff OLD.ziv NEW.ziv [--stat] [--json]\n"
    "\n"
    "Compares two projects with their companion files (.flt .sch .atg .ams) by\n"
    "their content: blocks, components, command lists, groups, schemas, archives,\n"
    "messages, project parameters and COM threads. The XML copy and the program\n"
    "id of a save are no differences.\n"
    "\n"
    "  --stat   counts of added, removed and changed items per kind\n"
    "  --json   one JSON document (the stable machine form)\n"
    "\n"
    "Exit codes: 0 equal, 1 different, 2 bad usage or an unreadable project.\n"
    "Example: morvantis-cli diff line1-old.ziv line1.ziv --stat\n";

constexpr const char* kMergeSummary = "three-way merge of projects with their companion files";
constexpr const char* kMergeHelp =
    "usage: morvantis-cli merge BASE.ziv OURS.ziv THEIRS.ziv [-o OUT.ziv] [--prefer ours|theirs]\n"
    "\n"
    "Merges what OURS and THEIRS changed against BASE, on the projects' model.\n"
    "Theirs' new blocks, groups, archives and messages move to free addresses\n"
    "and ids when ours took them, and every reference follows. The result is\n"
    "checked for referential integrity and written all files or none to OUT\n"
    "(default: over OURS).\n"
    "\n"
    "  -o OUT.ziv              where the result goes\n"
    "  --prefer ours|theirs    settle every conflict that way\n"
    "\n"
    "Exit codes: 0 merged, 1 conflicts (listed; nothing written), 2 bad usage\n"
    "or an unreadable project.\n"
    "Example: morvantis-cli merge base/line1.ziv line1.ziv other/line1.ziv --prefer ours\n";

constexpr const char* kGitSetupSummary = "configure a git repository for project diffs and merges";
constexpr const char* kGitSetupHelp =
    "usage: morvantis-cli git-setup [DIR]\n"
    "\n"
    "Configures the git repository that holds DIR (default: the current folder):\n"
    "its own .git/config gets the diff and merge drivers, its .gitattributes the\n"
    "attributes of .ziv .flt .sch .atg .ams (readable diffs, project merges) and\n"
    ".mvp (generated, remade by a merge). The drivers call morvantis-cli found\n"
    "on PATH.\n"
    "\n"
    "Exit codes: 0 configured, 1 not a repository or git failed.\n"
    "Example: cd station && morvantis-cli git-setup\n";

constexpr const char* kTextconvSummary = "(called by git) a project file as readable text";
constexpr const char* kTextconvHelp =
    "usage: morvantis-cli git-textconv FILE\n"
    "\n"
    "Prints a project file (.ziv .flt .sch .atg .ams) as UTF-8 text for git diff,\n"
    "without the program id of the save. Configured by git-setup.\n"
    "\n"
    "Exit codes: 0 printed, 2 unreadable.\n"
    "Example: morvantis-cli git-textconv line1.ziv\n";

constexpr const char* kDriverSummary = "(called by git) merge driver of project files";
constexpr const char* kDriverHelp =
    "usage: morvantis-cli git-merge-driver BASE OURS THEIRS PATH\n"
    "\n"
    "Git's merge driver (%O %A %B %P) of the project files: merges the whole\n"
    "project the file belongs to and writes the file's part of the result into\n"
    "OURS. `git -c morvantis.prefer=ours|theirs merge ...` settles conflicts.\n"
    "Configured by git-setup.\n"
    "\n"
    "Exit codes: 0 merged, 1 conflicts (listed), 2 trouble.\n"
    "Example: git merge feature   (git calls it)\n";

bool WantsHelp(const Args& a, const char* help) {
  if (!a.Flag("--help")) return false;
  std::fputs(help, stdout);
  return true;
}

bool OpenQuietly(TProject& p, const std::string& file) {
  // A project that cannot be read whole is no side of a comparison.
  return OpenForCommand(p, file);
}

int Diff(const Context&, const Args& a) {
  if (WantsHelp(a, kDiffHelp)) return kOk;
  if (a.positional.size() != 2) {
    std::fputs(kDiffHelp, stderr);
    return kUsage;
  }
  TProject oldP, newP;
  if (!OpenQuietly(oldP, a.positional[0]) || !OpenQuietly(newP, a.positional[1])) return kUsage;
  ProjectDiff d = DiffProjects(oldP, newP);
  if (a.Flag("--json")) {
    Out(DiffJson(d, FromArg(a.positional[0]), FromArg(a.positional[1])));
  } else if (a.Flag("--stat")) {
    if (!d.Equal()) Out(DiffStat(d));
  } else if (!d.Equal()) {
    Out(DiffText(d));
  }
  return d.Equal() ? kOk : kFailed;
}

int Merge(const Context&, const Args& a) {
  if (WantsHelp(a, kMergeHelp)) return kOk;
  const std::string prefer = a.Get("--prefer");
  if (a.positional.size() != 3 || (a.Has("--prefer") && prefer != "ours" && prefer != "theirs")) {
    std::fputs(kMergeHelp, stderr);
    return kUsage;
  }
  TProject base, ours, theirs;
  if (!OpenQuietly(base, a.positional[0]) || !OpenQuietly(ours, a.positional[1]) ||
      !OpenQuietly(theirs, a.positional[2]))
    return kUsage;
  MergeOptions opt;
  if (prefer == "ours") opt.prefer = Prefer::Ours;
  if (prefer == "theirs") opt.prefer = Prefer::Theirs;
  TProject merged;
  MergeResult r = MergeProjects(base, ours, theirs, merged, opt);
  if (!r.conflicts.empty()) Out((r.ok ? "Конфликты решены (" + prefer + "):\r\n" : "Конфликты:\r\n") + ConflictText(r.conflicts));
  if (!r.ok) return kFailed;
  const std::string out = a.Has("-o") ? a.Get("-o") : a.positional[1];
  FileResult w = WriteProjectFiles(RenderProject(merged, out), out);
  if (!w.ok) {
    Err(w.message);
    return kFailed;
  }
  for (const auto& n : r.notes) Out(n);
  Out("Проект слит: " + FromArg(out));
  return kOk;
}

int GitSetupCmd(const Context&, const Args& a) {
  if (WantsHelp(a, kGitSetupHelp)) return kOk;
  if (a.positional.size() > 1) {
    std::fputs(kGitSetupHelp, stderr);
    return kUsage;
  }
  GitSetupResult r = GitSetup(a.positional.empty() ? "." : a.positional[0]);
  (r.ok ? Out : Err)(r.message);
  return r.ok ? kOk : kFailed;
}

int GitTextconvCmd(const Context&, const Args& a) {
  if (WantsHelp(a, kTextconvHelp)) return kOk;
  if (a.positional.size() != 1) return kUsage;
  std::string text;
  if (!ReadWholeFile(a.positional[0], text)) {
    Err("Ошибка открытия файла данных:\r\n" + FromArg(a.positional[0]));
    return kUsage;
  }
  std::string ext = ExtOf(a.positional[0]);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // git hands a temporary file: the extension may be gone, the content tells.
  if (ext.empty() || ext.find("merge") != std::string::npos) ext = text.rfind("<?xml", 0) == 0 ? ".sch" : ".ziv";
  std::string u = cp1251::toUtf8(GitTextconv(text, ext));
  std::fwrite(u.data(), 1, u.size(), stdout);
  return kOk;
}

int GitMergeDriverCmd(const Context&, const Args& a) {
  if (WantsHelp(a, kDriverHelp)) return kOk;
  if (a.positional.size() != 4) return kUsage;
  const auto& p = a.positional;
  GitDriverResult r = GitMergeDriver(p[0], p[1], p[2], p[3]);
  if (!r.message.empty()) Err(r.message);
  return r.exitCode;
}

const Registrar kRegistrar{
    {"diff", Diff, "OLD NEW [--stat] [--json]", {}},
    {"merge", Merge, "BASE OURS THEIRS [-o OUT] [--prefer ours|theirs]", {"-o", "--prefer"}},
    {"git-setup", GitSetupCmd, "[DIR]", {}},
    {"git-textconv", GitTextconvCmd, "FILE", {}},
    {"git-merge-driver", GitMergeDriverCmd, "BASE OURS THEIRS PATH", {}},
};

// The one-line summaries, next to the commands they name, for the help.
[[maybe_unused]] constexpr const char* kSummaries[] = {kDiffSummary, kMergeSummary, kGitSetupSummary,
                                                       kTextconvSummary, kDriverSummary};

}  // namespace
}  // namespace mv::cli
