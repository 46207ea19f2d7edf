/*
 * Connects project files to git. GitSetup writes the repository's diff and merge-driver settings
 * and its .gitattributes section, and GitTextconv gives git a line-wise view to diff.
 * GitMergeDriver merges one project file: it identifies the base, ours and theirs commits from the
 * blob ids of the files git hands it, rebuilds each side's whole file set in a temporary folder,
 * merges the three projects, and writes the merged file over ours.
 */
#include "GitProject.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../platform/Process.h"
#include "../project/ProjectFile.h"
#include "../text/Str.h"
#include "ProjectFileSet.h"
#include "ProjectMerge.h"

extern char** environ;

namespace mv {
namespace {

// Lines between these two markers in .gitattributes belong to GitSetup and are replaced on each
// run.
const char kAttrBegin[] = "# Morvantis projects (morvantis-cli git-setup)";
const char kAttrEnd[] = "# end of Morvantis projects";
const char kDriverName[] = "morvantis";
const char kCli[] = "morvantis-cli";

struct Git {
  std::string dir;  // the folder git runs in
  ProcessResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions o;
    o.workDir = dir;
    o.capture = true;
    return RunProcess(argv, o);
  }
  // The first line of a command's output, empty when it failed.
  std::string Line(const std::vector<std::string>& args) const {
    ProcessResult r = Run(args);
    // A git that did not start or that failed gives an empty line, which callers treat as not
    // found.
    if (!r.started || r.exitCode != 0) return {};
    std::string s = r.output;
    size_t e = s.find('\n');
    return Trim(e == std::string::npos ? s : s.substr(0, e));
  }
  std::string Blob(const std::string& commit, const std::string& path) const {
    // The object id of a file at a commit, given as "commit:path". It is empty when the commit
    // lacks the file, since -q --verify then fails quietly.
    return Line({"rev-parse", "-q", "--verify", commit + ":" + path});
  }
  bool Show(const std::string& commit, const std::string& path, std::string& out) const {
    ProcessResult r = Run({"cat-file", "blob", commit + ":" + path});
    if (!r.started || r.exitCode != 0) return false;
    out = std::move(r.output);
    return true;
  }
};

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  // An empty PATH entry stands for the current folder, and a file counts when it is executable for
  // this process.
  for (auto dir : SplitAll(path, ':')) {
    std::string f = PathJoin(dir.empty() ? "." : dir, program);
    if (::access(f.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string LowerExt(const std::string& path) {
  std::string e = ExtOf(path);
  for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// The commit of theirs: git names it only in some of its operations, so
// every hint is tried and the one whose file is the version git gave wins.
std::vector<std::string> TheirCandidates(const Git& git, const std::string& gitDir) {
  std::vector<std::string> c;
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    if (!StartsWith(v, "GITHEAD_")) continue;
    size_t eq = v.find('=');
    // The text after "GITHEAD_" up to "=" is taken as a commit; 8 is the length of that prefix.
    if (eq != std::string_view::npos) c.emplace_back(v.substr(8, eq - 8));
  }
  std::string text;
  auto lastPick = [&](const std::string& file, bool last) {
    if (!ReadWholeFile(file, text)) return;
    auto lines = SplitLines(text);
    std::vector<std::string_view> picks;
    for (auto l : lines) {
      auto w = SplitWords(l, ' ');
      if (w.size() >= 2 && !StartsWith(w[0], "#")) picks.push_back(w[1]);
    }
    if (!picks.empty()) c.emplace_back(last ? picks.back() : picks.front());
  };
  lastPick(PathJoin(gitDir, "rebase-merge/done"), true);
  lastPick(PathJoin(gitDir, "sequencer/todo"), false);
  if (ReadWholeFile(PathJoin(gitDir, "rebase-apply/original-commit"), text)) c.push_back(Trim(text));
  // Symbolic names go last. Those absent from the current operation fail to resolve in FindSides,
  // where the first candidate whose file matches wins.
  for (const char* ref : {"MERGE_HEAD", "CHERRY_PICK_HEAD", "REBASE_HEAD", "REVERT_HEAD"}) c.push_back(ref);
  (void)git;
  return c;
}

// The commit that changed the file from the base's version to theirs (a
// single cherry-pick names its commit nowhere else).
std::string CommitByChange(const Git& git, const std::string& path, const std::string& from, const std::string& to) {
  // --raw prints, after each commit's full id, lines of the form ":mode mode oldblob newblob
  // status path"; --no-abbrev keeps blob ids whole so they compare with hash-object's.
  ProcessResult r = git.Run({"log", "--all", "--format=%H", "--raw", "--no-abbrev", "--", path});
  if (!r.started || r.exitCode != 0) return {};
  std::string commit;
  for (auto line : SplitLines(r.output)) {
    // A 40-character line without spaces is a commit id, and the raw lines after it belong to that
    // commit.
    if (line.size() == 40 && line.find(' ') == std::string_view::npos) {
      commit = std::string(line);
      continue;
    }
    if (!StartsWith(line, ":")) continue;
    auto w = SplitWords(line, ' ');
    // Words 2 and 3 of a raw line are the old and new blob ids; git log lists newest first, so the
    // newest matching commit is returned.
    if (w.size() >= 4 && w[2] == from && w[3] == to) return commit;
  }
  return {};
}

struct Sides {
  std::string base, ours, theirs;  // commits; base may be empty (no common version)
};

bool FindSides(const Git& git, const std::string& path, const std::string& hb, const std::string& ho,
               const std::string& ht, Sides& s, std::string& why) {
  s.ours = git.Line({"rev-parse", "HEAD"});
  // Our file must be HEAD's version, or the driver gives up.
  if (s.ours.empty() || git.Blob(s.ours, path) != ho) {
    why = "версия нашей стороны не совпадает с HEAD";
    return false;
  }
  std::string gitDir = git.Line({"rev-parse", "--absolute-git-dir"});
  for (const auto& cand : TheirCandidates(git, gitDir)) {
    std::string c = git.Line({"rev-parse", "-q", "--verify", cand + "^{commit}"});
    if (!c.empty() && git.Blob(c, path) == ht) {
      s.theirs = c;
      break;
    }
  }
  // When no hint names a commit that holds theirs' file, the commit that made exactly the
  // base-to-theirs change is searched for.
  if (s.theirs.empty()) s.theirs = CommitByChange(git, path, hb, ht);
  if (s.theirs.empty()) {
    why = "не найден коммит другой стороны";
    return false;
  }
  // Theirs' parent comes first, because a cherry-pick or rebase uses it rather than a merge base
  // as the common version.
  std::vector<std::string> bases{s.theirs + "^"};
  ProcessResult mb = git.Run({"merge-base", "--all", s.ours, s.theirs});
  for (auto l : SplitLines(mb.output))
    if (!Trim(l).empty()) bases.push_back(Trim(l));
  for (const auto& cand : bases) {
    std::string c = git.Line({"rev-parse", "-q", "--verify", cand + "^{commit}"});
    if (c.empty()) continue;
    std::string blob = git.Blob(c, path);
    // A base commit that lacks the file is accepted when the base git gave is empty content, whose
    // id is that of /dev/null.
    if (blob == hb || (blob.empty() && hb == git.Line({"hash-object", "/dev/null"}))) {
      s.base = c;
      return true;
    }
  }
  why = "не найдена общая версия проекта";
  return false;
}

struct TempDir {
  std::string path;
  // mkdtemp replaces the Xs with a unique name and creates the folder; on failure path stays
  // empty, which callers check.
  TempDir() {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/morvantis-merge-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::vector<std::string>& ProjectExtensions() {
  // The same list drives the .gitattributes section and the driver's file loops.
  static const std::vector<std::string> e{".ziv", ".flt", ".sch", ".atg", ".ams", ".mvp"};
  return e;
}

GitSetupResult GitSetup(const std::string& dir) {
  GitSetupResult r;
  Git git{dir};
  std::string top = git.Line({"rev-parse", "--show-toplevel"});
  if (top.empty()) {
    r.message = "Не репозиторий git: " + dir;
    return r;
  }
  git.dir = top;
  // Git replaces %O, %A, %B and %P with the base, ours and theirs temporary files and the file's
  // path in the repository.
  const std::string driver = std::string(kCli) + " git-merge-driver %O %A %B %P";
  const std::vector<std::pair<std::string, std::string>> config{
      {"diff.morvantis.textconv", std::string(kCli) + " git-textconv"},
      {"merge.morvantis.name", "Morvantis project merge"},
      {"merge.morvantis.driver", driver},
  };
  for (const auto& [key, value] : config) {
    ProcessResult p = git.Run({"config", "--local", key, value});
    if (!p.started || p.exitCode != 0) {
      r.message = "git config " + key + ": " + (p.started ? p.output : p.error);
      return r;
    }
  }
  // .gitattributes: our block replaced, everything else kept.
  std::string attrPath = PathJoin(top, ".gitattributes");
  std::string old, kept;
  ReadWholeFile(attrPath, old);
  bool inside = false;
  // Lines outside the markers are kept in order, now with LF line ends. The markers and everything
  // between them are dropped and written anew at the end.
  for (auto line : SplitLines(old)) {
    if (line == kAttrBegin) inside = true;
    if (!inside) {
      kept += line;
      kept += '\n';
    }
    if (line == kAttrEnd) inside = false;
  }
  std::string block = std::string(kAttrBegin) + "\n";
  for (const auto& ext : ProjectExtensions()) {
    // Bytes as they are (Windows-1251 with CR LF); the XML copy is generated.
    if (ext == ".mvp")
      block += "*" + ext + " -text -diff merge=" + kDriverName + " linguist-generated\n";
    else
      block += "*" + ext + " -text diff=" + kDriverName + " merge=" + kDriverName + "\n";
  }
  block += std::string(kAttrEnd) + "\n";
  if (!WriteFileAtomic(attrPath, kept + block)) {
    r.message = "Ошибка записи в файл данных:\r\n" + attrPath;
    return r;
  }
  r.ok = true;
  r.message = "Репозиторий настроен: " + top;
  // A program missing from PATH is only a warning, and the setup itself still succeeds.
  if (!OnPath(kCli))
    r.message += "\r\nВнимание: " + std::string(kCli) +
                 " не найден в PATH; git вызывает его по имени, добавьте его папку в PATH.";
  return r;
}

std::string GitTextconv(const std::string& text, const std::string& ext) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  if (ext == ".sch" || ext == ".mvp") {
    for (size_t i = 0; i < text.size(); ++i) {
      out += text[i];
      // For XML files a line break between adjacent tags puts each element on its own line:
      // "<a><b>" diffs as "<a>" and "<b>".
      if (text[i] == '>' && i + 1 < text.size() && text[i + 1] == '<') out += "\r\n";
    }
    return out;
  }
  // Other files are joined again with CR LF after every line, the last one included, so
  // differences in line ends vanish.
  for (auto line : SplitLines(text)) {
    // Every save writes a new program id: no difference of content.
    if (ext == ".ziv" && StartsWith(line, "%PROGID=")) continue;
    out += line;
    out += "\r\n";
  }
  return out;
}

GitDriverResult GitMergeDriver(const std::string& basePath, const std::string& oursPath,
                               const std::string& theirsPath, const std::string& repoPath) {
  GitDriverResult res;
  const std::string ext = LowerExt(repoPath);
  const bool generated = ext == ".mvp";
  // A project file that hits a problem gets exit code 2, with a message that names its repository
  // path.
  auto trouble = [&](const std::string& why) {
    res.message = repoPath + ": " + why;
    // The XML copy never conflicts: ours stays until the next save remakes it.
    res.exitCode = generated ? 0 : 2;
    return res;
  };
  Git git{"."};
  std::string hb = git.Line({"hash-object", "--", basePath});
  std::string ho = git.Line({"hash-object", "--", oursPath});
  std::string ht = git.Line({"hash-object", "--", theirsPath});
  if (ho.empty() || ht.empty()) return trouble("git не отвечает");
  Sides sides;
  std::string why;
  if (!FindSides(git, repoPath, hb, ho, ht, sides, why)) return trouble(why);

  TempDir tmp;
  if (tmp.path.empty()) return trouble("нет временной папки");
  // Sibling files are found as stem plus extension: "proj/plant.sch" gives "proj/plant" here and
  // the name "plant" below.
  const std::string stemRepo = repoPath.substr(0, repoPath.size() - ExtOf(repoPath).size());
  const std::string name = StemName(repoPath);
  struct Side {
    const char* label;
    std::string commit, given, dir;
    TProject project;
  };
  Side sideB{"base", sides.base, basePath, {}, {}}, sideO{"ours", sides.ours, oursPath, {}, {}},
      sideT{"theirs", sides.theirs, theirsPath, {}, {}};
  std::map<std::string, std::string> blobs[3];
  Side* all[3] = {&sideB, &sideO, &sideT};
  // Each side's folder gets the full file set: the file being merged as git gave it, and the
  // others as that side's commit holds them. Files a commit lacks are left out.
  for (int k = 0; k < 3; ++k) {
    Side& s = *all[k];
    s.dir = PathJoin(tmp.path, s.label);
    MakeDirs(s.dir);
    for (const auto& e : ProjectExtensions()) {
      std::string text;
      std::string file = PathJoin(s.dir, name + e);
      if (e == ext) {
        if (!ReadWholeFile(s.given, text)) return trouble("не читается " + s.given);
        // Blob ids are recorded for every extension so that the choice below can tell which side
        // git takes each file from.
        blobs[k][e] = k == 0 ? hb : k == 1 ? ho : ht;
      } else {
        blobs[k][e] = git.Blob(s.commit, stemRepo + e);
        if (blobs[k][e].empty() || !git.Show(s.commit, stemRepo + e, text)) continue;
      }
      if (!WriteFileAtomic(file, text)) return trouble("нет места во временной папке");
    }
    std::string ziv = PathJoin(s.dir, name + ".ziv");
    if (!FileExists(ziv)) {
      if (k == 0) continue;  // both sides added the project: an empty base
      return trouble("нет файла проекта у стороны " + std::string(s.label));
    }
    FileResult fr = OpenProject(s.project, ziv);
    if (!fr.ok) return trouble(fr.message);
  }

  // The files git takes from one side without asking the driver.
  enum class Taken { Driver, Ours, Theirs };
  std::map<std::string, Taken> taken;
  for (const auto& e : ProjectExtensions()) {
    const std::string &b = blobs[0][e], &o = blobs[1][e], &t = blobs[2][e];
    // The same on both sides gives Ours, unchanged in ours gives Theirs, unchanged in theirs gives
    // Ours, and otherwise git calls the driver for that file too. For example, base X, ours X and
    // theirs Y give Theirs; a file absent on a side counts by its empty id.
    taken[e] = o == t ? Taken::Ours : b == o ? Taken::Theirs : b == t ? Taken::Ours : Taken::Driver;
  }
  MergeOptions opt;
  std::string prefer = git.Line({"config", "--get", "morvantis.prefer"});
  if (prefer == "ours") opt.prefer = Prefer::Ours;
  if (prefer == "theirs") opt.prefer = Prefer::Theirs;
  // Theirs' schemas, archives or messages kept as they are: theirs' numbers stay.
  opt.oursMove = taken[".sch"] == Taken::Theirs || taken[".atg"] == Taken::Theirs || taken[".ams"] == Taken::Theirs;

  TProject merged;
  MergeResult mr = MergeProjects(sideB.project, sideO.project, sideT.project, merged, opt);
  if (!mr.ok) {
    res.exitCode = generated ? 0 : 1;
    // Only the .ziv run lists the conflicts, and the other files point to it, so the list appears
    // once.
    res.message = ext == ".ziv" ? "Конфликты слияния проекта " + repoPath + ":\r\n" + ConflictText(mr.conflicts)
                                : repoPath + ": конфликты слияния, см. " + stemRepo + ".ziv";
    return res;
  }
  ProjectFileSet files = RenderProject(merged, PathJoin(sideO.dir, name + ".ziv"));
  for (const auto& e : ProjectExtensions()) {
    // A file git takes unmerged from one side must equal what the merge would write, otherwise the
    // repository would hold a mix of versions.
    if (e == ".mvp" || taken[e] == Taken::Driver) continue;
    const std::string* made = files.Find(e);
    std::string kept;
    Side& from = taken[e] == Taken::Ours ? sideO : sideT;
    bool has = ReadWholeFile(PathJoin(from.dir, name + e), kept);
    if (!made && !has) continue;
    // The .ziv is compared through GitTextconv, so line ends and the program id line do not count.
    auto clean = [&](const std::string& t) { return e == ".ziv" ? GitTextconv(t, e) : t; };
    if (!made || !has || clean(*made) != clean(kept)) {
      res.exitCode = generated ? 0 : 1;
      res.message = repoPath + ": git берёт " + stemRepo + e + " " +
                    (taken[e] == Taken::Ours ? "нашей" : "другой") +
                    " стороны как есть, а слияние проекта его меняет; слейте проект командой morvantis-cli merge";
      return res;
    }
  }
  const std::string* mine = files.Find(ext);
  if (!mine) return trouble("слияние не дало файла " + ext);
  // Git takes the file at ours' path as the merge result, so the merged text goes there.
  if (!WriteFileAtomic(oursPath, *mine)) return trouble("Ошибка записи в файл данных:\r\n" + oursPath);
  res.exitCode = 0;
  if (ext == ".ziv") {
    res.message = "Проект " + repoPath + " слит";
    for (const auto& n : mr.notes) res.message += "\r\n  " + n;
  }
  return res;
}

}  // namespace mv
