// morvantis-cli on project files: the commands, their output and exit codes.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include "CliRun.h"

#include <cstdio>
#include <sys/wait.h>

#include "TestUtil.h"
#include "model/Project.h"
#include "project/ProjectFile.h"

namespace mv {
namespace {

using test::TempDir;
using test::U8;

using test::CliRun;

// Runs the command line program with the build's home folder and returns its exit code and
// captured output; every test in this file shares that folder.
CliRun Cli(const std::string& args) { return test::RunCli(mv::test::BuildHomeDir(), args); }

// The steps share one project file, so their order matters. The two adds get addresses 0000 and
// 0001. The edit makes the check fail, and removing 0000 clears that failure. Exit codes seen here
// are 0 for success, 1 for a refused operation and 2 for unusable arguments, an unusable input
// file or an unknown command.
TEST(Cli, NewAddRemoveCheck) {
  TempDir dir;
  std::string f = dir / "p.ziv";
  // The name is quoted for the shell because of its blank; --platform 2 shows up later as
  // Settings.PlatformId.
  EXPECT_EQ(Cli("new " + f + " --name " + U8(u8"'Цех 1'") + " --module m1 --platform 2").code, 0);
  EXPECT_EQ(Cli("new " + f).code, 1);  // an existing file is not overwritten
  CliRun a = Cli("add " + f + " TRIG 'Pump 1'");
  EXPECT_EQ(a.code, 0);
  EXPECT_EQ(a.out, "0000\n");
  EXPECT_EQ(Cli("add " + f + " TRIG 'Pump 1'").out, "0001\n");
  EXPECT_EQ(Cli("add " + f + " NWES 'x'").code, 1);    // not in the catalogue
  EXPECT_EQ(Cli("add " + f + " NOSUCH 'x'").code, 1);
  EXPECT_EQ(Cli("add " + f + " TRIG 'x' --group 5").code, 1);
  TProject p;
  ASSERT_TRUE(OpenProject(p, f).ok);
  EXPECT_EQ(p.Settings.ProjectName, "Цех 1");
  EXPECT_EQ(p.Settings.PlatformId, 2);
  // Dev(1) is the block added second. Its TagName is derived by the program, not copied from the
  // entered name 'Pump 1'.
  EXPECT_EQ(p.Dev(1)->TagName, "Pump_0");
  // Pointing Set of block 0001 at output 3 of block 0000 creates a reference that check must
  // reject.
  p.Edit(1)->Comps[0].RefAddr = 0;
  p.Edit(1)->Comps[0].RefNum = 3;  // TRIG has output 0 only
  ASSERT_TRUE(SaveProject(p, f).ok);
  CliRun c = Cli("check " + f);
  EXPECT_EQ(c.code, 1);
  // Each broken input is listed as type, block name and input name, joined by backslashes, under a
  // heading line.
  EXPECT_EQ(c.out, U8(u8"Нарушение ссылочной целостности:\nTRIG\\Pump 1\\Set\n"));
  EXPECT_EQ(Cli("remove " + f + " 0").code, 0);
  c = Cli("check " + f);
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(c.out, U8(u8"Проверка ссылочной целостности выполнена успешно.\n"));
  EXPECT_EQ(Cli("remove " + f + " 0").code, 1);       // nothing there any more
  // A block number that is not a number is an argument error (2), unlike a well-formed number with
  // no block behind it (1).
  EXPECT_EQ(Cli("remove " + f + " zz").code, 2);
  // --as writes to another file, so the original is not the one rewritten.
  EXPECT_EQ(Cli("resave " + f + " --as " + (dir / "q.ziv")).code, 0);
  // Only the first 12 characters are compared: the first three type names, one per line, in
  // catalogue order.
  EXPECT_EQ(Cli("types").out.substr(0, 12), "MACH\nAND\nOR\n");
  EXPECT_EQ(Cli("nosuch").code, 2);
}

TEST(Cli, UnreadableInputIsNeverSavedOver) {
  TempDir dir;
  std::string f = dir / "bad.ziv";
  // The file stops after one component line although the header announces a device, so opening it
  // must fail.
  test::WriteFile(f, "//PROJNAME=x\r\n%DEVICES=0001\r\n~0000:0000 TRIG a\r\ns={7000.0}\r\n");  // cut short
  CliRun r = Cli("resave " + f);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, U8(u8"Ошибка открытия файла данных:\n") + f + "\n");
  // The failed resave must leave the input byte for byte as it was written.
  EXPECT_EQ(test::ReadFile(f), "//PROJNAME=x\r\n%DEVICES=0001\r\n~0000:0000 TRIG a\r\ns={7000.0}\r\n");
  // A project file that does not exist gives 2, the same code as an unreadable one.
  EXPECT_EQ(Cli("add " + dir / "missing.ziv" + " TRIG a").code, 2);
}

}  // namespace
}  // namespace mv
