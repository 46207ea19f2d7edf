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

// Returns OpenForCommand's result unchanged; every caller turns false into kUsage, exit 2.
bool OpenQuietly(TProject& p, const std::string& file) {
  // A project that cannot be read whole is no side of a comparison.
  return OpenForCommand(p, file);
}

// Follows the diff convention for every output form: kOk when the projects are equal, kFailed when
// they differ, kUsage when the arguments or an input are bad.
int Diff(const Context&, const Args& a) {
  if (a.positional.size() != 2) return kUsage;
  TProject oldP, newP;
  if (!OpenQuietly(oldP, a.positional[0]) || !OpenQuietly(newP, a.positional[1])) return kUsage;
  ProjectDiff d = DiffProjects(oldP, newP);
  if (a.Flag("--json")) {
    // --json takes precedence when both flags are given, and it prints even for equal projects.
    // --stat and the plain text print nothing when the projects are equal.
    Out(DiffJson(d, FromArg(a.positional[0]), FromArg(a.positional[1])));
  } else if (a.Flag("--stat")) {
    if (!d.Equal()) Out(DiffStat(d));
  } else if (!d.Equal()) {
    Out(DiffText(d));
  }
  // Here kFailed means "different", not an error.
  return d.Equal() ? kOk : kFailed;
}

int Merge(const Context&, const Args& a) {
  // The value is read before the Has check, so prefer is simply empty when the option is absent.
  const std::string prefer = a.Get("--prefer");
  // --prefer is validated before the positional count, so a bad value is reported even when the
  // arity is also wrong.
  if (a.Has("--prefer") && prefer != "ours" && prefer != "theirs") {
    Err("--prefer: ours or theirs");
    return kUsage;
  }
  if (a.positional.size() != 3) return kUsage;
  TProject base, ours, theirs;
  if (!OpenQuietly(base, a.positional[0]) || !OpenQuietly(ours, a.positional[1]) ||
      !OpenQuietly(theirs, a.positional[2]))
    return kUsage;
  MergeOptions opt;
  // Without --prefer, opt.prefer keeps MergeOptions' default.
  if (prefer == "ours") opt.prefer = Prefer::Ours;
  if (prefer == "theirs") opt.prefer = Prefer::Theirs;
  TProject merged;
  MergeResult r = MergeProjects(base, ours, theirs, merged, opt);
  // Conflicts are printed in both outcomes. When r.ok is true they were settled by --prefer, and
  // the header names the side. Otherwise they are only listed, and the return below writes
  // nothing.
  if (!r.conflicts.empty()) Out((r.ok ? "Конфликты решены (" + prefer + "):\r\n" : "Конфликты:\r\n") + ConflictText(r.conflicts));
  if (!r.ok) return kFailed;
  // The default target is OURS, the second positional, which is the file git's %A expects to be
  // overwritten.
  const std::string out = a.Has("-o") ? a.Get("-o") : a.positional[1];
  // The merged project is rendered for the target path and written as a set of files; a write
  // failure becomes kFailed with its message.
  FileResult w = WriteProjectFiles(RenderProject(merged, out), out);
  if (!w.ok) {
    Err(w.message);
    return kFailed;
  }
  // Merge notes are printed only after a successful write.
  for (const auto& n : r.notes) Out(n);
  Out("Проект слит: " + FromArg(out));
  return kOk;
}

int GitSetupCmd(const Context&, const Args& a) {
  if (a.positional.size() > 1) return kUsage;
  // Without an argument, the repository is the current folder ".".
  GitSetupResult r = GitSetup(a.positional.empty() ? "." : a.positional[0]);
  (r.ok ? Out : Err)(r.message);
  return r.ok ? kOk : kFailed;
}

int GitTextconvCmd(const Context&, const Args& a) {
  if (a.positional.size() != 1) return kUsage;
  std::string text;
  // An unreadable file is treated as bad usage, exit 2.
  if (!ReadWholeFile(a.positional[0], text)) {
    Err("Ошибка открытия файла данных:\r\n" + FromArg(a.positional[0]));
    return kUsage;
  }
  std::string ext = ExtOf(a.positional[0]);
  // Converts each byte through unsigned char so that tolower stays defined for bytes above 127.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // git hands a temporary file: the extension may be gone, the content tells.
  if (ext.empty() || ext.find("merge") != std::string::npos) ext = text.rfind("<?xml", 0) == 0 ? ".sch" : ".ziv";
  // The text is converted from CP1251 to UTF-8 and written raw with fwrite instead of Out, so line
  // ends are kept and no newline is added.
  std::string u = cp1251::toUtf8(GitTextconv(text, ext));
  std::fwrite(u.data(), 1, u.size(), stdout);
  return kOk;
}

int GitMergeDriverCmd(const Context&, const Args& a) {
  if (a.positional.size() != 4) return kUsage;
  const auto& p = a.positional;
  // The four positionals are passed in git's order: base, ours, theirs, then the file's repository
  // path.
  GitDriverResult r = GitMergeDriver(p[0], p[1], p[2], p[3]);
  if (!r.message.empty()) Err(r.message);
  // The driver's own exit code goes straight back to git, without mapping to kOk or kFailed.
  return r.exitCode;
}

// The .internal entries are the two commands git calls through the configuration git-setup writes.
const Registrar kRegistrar{
    {"diff", Diff, "OLD NEW [--stat] [--json]", {},
     {.theme = Theme::Vcs,
      .summary = "compare two projects with their companions by content",
      .description = "Compares two projects with their companion files (.flt .sch .atg .ams) by what they hold: "
                     "blocks with components and command lists, groups, schemas (layout included), archives, "
                     "messages, project parameters and COM threads. The XML copy, %PROGID, line ends and the "
                     "order of equal items in a file are not differences. The text output is for people and may "
                     "change; --json is the stable form.",
      .args = {{"OLD", "the first project (.ziv)", "*.ziv"}, {"NEW", "the second project (.ziv)", "*.ziv"}},
      .options = {{"--stat", "", "counts of added, removed and changed items per kind"},
                  {"--json", "", "one JSON document (see \"JSON output\" in the README)"}},
      .exits = "0 equal, 1 different, 2 bad usage or an unreadable project",
      .example = "morvantis-cli diff line1-old.ziv line1.ziv --stat"}},
    {"merge", Merge, "BASE OURS THEIRS [-o OUT] [--prefer ours|theirs]", {},
     {.theme = Theme::Vcs,
      .summary = "three-way merge of projects with their companion files",
      .description = "Merges the changes from BASE to THEIRS into OURS, the project being worked on (git's %A), "
                     "on the projects' content, never on text lines. Changes to different blocks, components, "
                     "groups, bricks, archives or messages combine; theirs' new blocks move to free addresses and "
                     "every reference follows them. The result passes the integrity check and replaces OURS (or "
                     "is written to OUT), all files or none, only when the merge succeeds. Conflicts (one field "
                     "changed differently on both sides, a block removed on one side and changed on the other) "
                     "are listed with the block's address and name, what differs, then the base, ours and theirs "
                     "values, and nothing is written; --prefer settles every conflict that way.",
      .args = {{"BASE", "the common ancestor (.ziv)", "*.ziv"},
               {"OURS", "our project, replaced by the result (.ziv)", "*.ziv"},
               {"THEIRS", "their project (.ziv)", "*.ziv"}},
      .options = {{"-o", "OUT", "write the result here instead of over OURS", "*.ziv"},
                  {"--prefer", "ours|theirs", "settle every conflict by taking this side"}},
      .exits = "0 merged, 1 conflicts (listed, nothing written), 2 bad usage or an unreadable project",
      .example = "morvantis-cli merge base.ziv line1.ziv theirs.ziv -o merged.ziv"}},
    {"git-setup", GitSetupCmd, "[DIR]", {},
     {.theme = Theme::Vcs,
      .summary = "configure a git repository for project diffs and merges",
      .description = "Configures the git repository in DIR (default the current folder) so that git diff, git log "
                     "-p and git show present the project files as readable text, the XML copy .mvp counts as "
                     "generated, and git merge, rebase and cherry-pick merge projects as merge does. It writes "
                     "only into that repository (.git/config, .gitattributes); the drivers call morvantis-cli by "
                     "the name found on PATH.",
      .args = {{"DIR", "the repository (default the current folder)", "/"}},
      .example = "morvantis-cli git-setup ~/stations/line1"}},
    {"git-textconv", GitTextconvCmd, "FILE", {},
     {.theme = Theme::Vcs,
      .summary = "(called by git) a project file as readable UTF-8 text",
      .description = "The text conversion git-setup configures for git diff, git log -p and git show.",
      .args = {{"FILE", "a project file or one of its companions", "*"}},
      .internal = true}},
    {"git-merge-driver", GitMergeDriverCmd, "BASE OURS THEIRS PATH", {},
     {.theme = Theme::Vcs,
      .summary = "(called by git) merge driver of project files",
      .description = "The merge driver git-setup configures: it merges the whole project the file belongs to and "
                     "writes this file's part of the result over OURS.",
      .args = {{"BASE", "git's %O", "*"}, {"OURS", "git's %A", "*"}, {"THEIRS", "git's %B", "*"},
               {"PATH", "git's %P, the file's path in the repository", "*"}},
      .exits = "0 merged, 1 conflicts (listed), 2 trouble",
      .internal = true}},
};

}  // namespace
}  // namespace mv::cli
