// Projects in a real git repository (Debian's git): git-setup, git merge
// through the project merge driver, a true conflict, readable diffs.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "BuildPaths.h"
#include "CliRun.h"
#include "VcsFixture.h"
#include "model/Order.h"
#include "platform/Fs.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::TempDir;

struct Shell {
  int code = -1;
  std::string out;
};

// A command in the repository, with the build's programs first on PATH (git
// calls the drivers by name).
Shell InRepo(const std::string& repo, const std::string& cmd) {
  // The repository path and build home are shell-quoted but cmd is not, so callers pass ready
  // shell text. GIT_CONFIG_GLOBAL=/dev/null and GIT_CONFIG_NOSYSTEM=1 keep the user's and the
  // system's git config out, so only the repository's own config applies. Stdin from /dev/null
  // means a command that prompts gets end of input instead of waiting.
  std::string full = "cd " + test::ShellQuote(repo) + " && PATH=" + test::ShellQuote(test::BuildHomeDir()) +
                     ":\"$PATH\" GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 " + cmd + " 2>&1 </dev/null";
  Shell s;
  FILE* f = ::popen(full.c_str(), "r");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.out.append(buf, n);
  // pclose returns the shell's wait status. Code stays -1 when popen fails or the shell did not
  // exit normally, and out then holds whatever was read.
  int st = ::pclose(f);
  s.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return s;
}

// A block added as the dialog adds it, reading the TRIG, with its brick on group 1's schema.
void AddReader(TProject& p, const std::string& name, int x) {
  // The dialog-style block comes first. Its first input is then wired to block 0, and RefNum takes
  // the Num of block 0's first output component, not that component's index in Comps.
  TBaseDevice* d = test::Add(p, "AND", name, "R");
  auto& in = d->Comps[static_cast<size_t>(test::FirstInput(*d))];
  in.RefAddr = 0;
  in.RefNum = p.Dev(0)->Comps[static_cast<size_t>(test::FirstOutput(*p.Dev(0)))].Num;
  // The brick is placed at Top 200 and the caller's Left. Callers give the two sides different
  // Left values (40 and 300), so the merged position shows which block each brick followed.
  TslBrick b;
  b.Addr = d->Addr;
  b.Left = x;
  b.Top = 200;
  p.Schemas.Items[0].Bricks.push_back(b);
}

class VcsGit : public ::testing::Test {
 protected:
  // Order matters. Git needs the repository and an identity before any commit, and git-setup must
  // write its settings into this repository's config before the first project save is merged.
  // Every test branches from the single "base" commit made here.
  void SetUp() override {
    // -b main fixes the branch name that the tests later check out by name.
    ASSERT_EQ(Git("init -q -b main .").code, 0);
    Git("config user.email dev@example.org");
    Git("config user.name dev");
    // Runs inside the repository through InRepo, so morvantis-cli is found on the build home
    // placed first on PATH.
    Shell s = InRepo(repo(), "morvantis-cli git-setup");
    ASSERT_EQ(s.code, 0) << s.out;
    TProject p;
    test::BuildVcsBase(p);
    ASSERT_TRUE(SaveProject(p, project()).ok);
    Commit("base");
  }
  const std::string& repo() const { return dir_.path(); }
  std::string project() const { return dir_ / "st.ziv"; }
  Shell Git(const std::string& args) { return InRepo(repo(), "git " + args); }
  void Commit(const std::string& msg) {
    Shell s = Git("add -A");
    ASSERT_EQ(s.code, 0) << s.out;
    // The message is not quoted, so callers pass single words.
    s = Git("commit -q -m " + msg);
    ASSERT_EQ(s.code, 0) << s.out;
  }
  // Opens the project of the work tree, changes it, saves and commits it.
  void Change(const std::string& msg, const test::Change& change) {
    // The project is read from disk each time, so the change applies to whatever the current
    // checkout holds.
    TProject p;
    ASSERT_TRUE(OpenProject(p, project()).ok);
    change(p);
    ASSERT_TRUE(SaveProject(p, project()).ok);
    Commit(msg);
  }
  TempDir dir_;
};

// Both branches add a block at the same next address and edit different existing blocks and
// bricks. The merge must finish without stopping, and a clean porcelain status shows nothing was
// left unresolved.
TEST_F(VcsGit, BranchesMergeAsOneProject) {
  Git("branch feature");
  Change("ours", [](TProject& p) {
    AddReader(p, "Наш", 40);
    p.Edit(2)->Name = "Клапан наш";
    p.Schemas.Items[0].Bricks[0].Top = 400;
  });
  Git("checkout -q feature");
  Change("theirs", [](TProject& p) {
    AddReader(p, "Их", 300);
    p.Edit(1)->Name = "Насос их";
    p.Schemas.Items[0].Bricks[2].Left = 600;
  });
  Git("checkout -q main");
  Shell m = Git("merge --no-edit feature");
  ASSERT_EQ(m.code, 0) << m.out;
  EXPECT_EQ(Git("status --porcelain").out, "");
  EXPECT_EQ(InRepo(repo(), "morvantis-cli check st.ziv").code, 0);
  TProject r;
  ASSERT_TRUE(OpenProject(r, project()).ok);
  // The base has three blocks (0–2) and each side adds one. Ours keeps address 3, theirs is
  // renumbered to 4, giving 5.
  ASSERT_EQ(r.BlockCount(), 5u);
  EXPECT_EQ(r.Dev(3)->Name, "Наш");
  EXPECT_EQ(r.Dev(4)->Name, "Их");  // theirs' new block moved to a free address
  EXPECT_EQ(r.Dev(1)->Name, "Насос их");
  EXPECT_EQ(r.Dev(2)->Name, "Клапан наш");
  const TslSchema& s = r.Schemas.Items[0];
  ASSERT_EQ(s.Bricks.size(), 5u);
  // BrickOf finds a brick by block address, so these checks hold whatever the brick order in the
  // merged schema.
  EXPECT_EQ(s.Bricks[static_cast<size_t>(s.BrickOf(0))].Top, 400);
  EXPECT_EQ(s.Bricks[static_cast<size_t>(s.BrickOf(2))].Left, 600);
  EXPECT_EQ(s.Bricks[static_cast<size_t>(s.BrickOf(4))].Left, 300);  // theirs' brick followed its block
  EXPECT_EQ(s.Bricks[static_cast<size_t>(s.BrickOf(3))].Left, 40);

  // git shows the project readable: UTF-8, without the program id.
  Shell d = Git("diff HEAD~1 HEAD -- st.ziv");
  // HEAD~1 is ours' commit, the merge's first parent, so the diff shows theirs' block added at
  // 0004.
  EXPECT_NE(d.out.find(test::U8(u8"+~0004:0004 AND [R_0]Их")), std::string::npos) << d.out;
  EXPECT_EQ(d.out.find("PROGID"), std::string::npos) << d.out;
}

TEST_F(VcsGit, TrueConflictStopsTheMergeAndAbortRestoresOurs) {
  Git("branch feature");
  Change("ours", [](TProject& p) { p.Edit(2)->Name = "Клапан А"; });
  const std::string ours = test::ReadFile(project());
  Git("checkout -q feature");
  Change("theirs", [](TProject& p) { p.Edit(2)->Name = "Клапан Б"; });
  Git("checkout -q main");
  Shell m = Git("merge --no-edit feature");
  EXPECT_NE(m.code, 0);
  EXPECT_NE(m.out.find(test::U8(u8"наши: Клапан А")), std::string::npos) << m.out;
  EXPECT_NE(m.out.find(test::U8(u8"их:   Клапан Б")), std::string::npos) << m.out;
  ASSERT_EQ(Git("merge --abort").code, 0);
  // After --abort, ours' file must be byte for byte what ours committed.
  EXPECT_EQ(test::ReadFile(project()), ours);
  EXPECT_EQ(Git("status --porcelain").out, "");
  // The preference settles it.
  m = Git("-c morvantis.prefer=theirs merge --no-edit feature");
  ASSERT_EQ(m.code, 0) << m.out;
  TProject r;
  ASSERT_TRUE(OpenProject(r, project()).ok);
  EXPECT_EQ(r.Dev(2)->Name, "Клапан Б");
}

// The rebase replays theirs' commit onto main, and the cherry-pick applies feature's tip onto
// main. Each must combine both added blocks: three base blocks plus one per side.
TEST_F(VcsGit, CherryPickAndRebaseFindTheOtherSide) {
  Git("branch feature");
  Change("ours", [](TProject& p) { AddReader(p, "Наш", 40); });
  Git("checkout -q feature");
  Change("theirs", [](TProject& p) { AddReader(p, "Их", 300); });
  Shell r = Git("rebase -q main");
  ASSERT_EQ(r.code, 0) << r.out;
  TProject rebased;
  ASSERT_TRUE(OpenProject(rebased, project()).ok);
  EXPECT_EQ(rebased.BlockCount(), 5u);
  Git("checkout -q main");
  // Puts the work tree back to main's commit before the pick.
  Git("reset -q --hard HEAD");
  Shell c = Git("cherry-pick feature");
  ASSERT_EQ(c.code, 0) << c.out;
  TProject picked;
  ASSERT_TRUE(OpenProject(picked, project()).ok);
  EXPECT_EQ(picked.BlockCount(), 5u);
  EXPECT_EQ(InRepo(repo(), "morvantis-cli check st.ziv").code, 0);
}

}  // namespace
}  // namespace mv
