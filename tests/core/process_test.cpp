// External tool commands: the runner of cfg/mv.ini in front of the tool;
// programs started for the user and left running.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "TestUtil.h"
#include "platform/Fs.h"
#include "platform/Process.h"

namespace mv {
namespace {

TEST(ToolCommand, TheRunnerWordsComeFirst) {
  test::TempDir home;
  ASSERT_TRUE(MakeDirs(home / "cfg"));
  test::WriteFile(home / "cfg/mv.ini", "[Tools]\r\nBatchRunner=wine cmd /c\r\nExeRunner=/usr/lib/wine/wine64\r\n");
  struct Case {
    const char* file;
    std::vector<std::string> cmd;
  } cases[] = {
      {"go.bat", {"wine", "cmd", "/c", "go.bat"}},
      {"A430.EXE", {"/usr/lib/wine/wine64", "A430.EXE"}},
      {"tool.sh", {"tool.sh"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ToolCommand(ProgramFolder(home.path()), c.file), c.cmd) << c.file;
}

TEST(StartDetached, TheProgramRunsWithItsArgumentsUntouched) {
  test::TempDir dir;
  std::string target = dir / "a b; $(x)";
  ASSERT_TRUE(StartDetached({"touch", target}));
  for (int i = 0; i < 500 && !FileExists(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(FileExists(target));

  ::setenv("MV_TEST_VIEWER", "my viewer -x", 1);
  EXPECT_EQ(OpenWithCommand("/f", "MV_TEST_VIEWER"), (std::vector<std::string>{"my", "viewer", "-x", "/f"}));
  ::unsetenv("MV_TEST_VIEWER");
  EXPECT_EQ(OpenWithCommand("/f", "MV_TEST_VIEWER"), (std::vector<std::string>{"xdg-open", "/f"}));
}

}  // namespace
}  // namespace mv
