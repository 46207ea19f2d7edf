// External tool commands: the runner of cfg/mv.ini in front of the tool;
// programs started for the user and left running.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "TestUtil.h"
#include "platform/Fs.h"
#include "platform/HugePageHeap.h"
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

// The program started again by UseHugePageHeap: this test, run alone, tells
// what setting it was started with.
TEST(HugePageHeap, ReportsItsSetting) {
  const char* report = std::getenv("MV_HEAP_REPORT");
  if (!report) GTEST_SKIP() << "runs only when started again";
  const char* t = std::getenv("GLIBC_TUNABLES");
  WriteFileAtomic(report, t ? t : "");
}

TEST(HugePageHeap, StartsAgainOnceKeepingTheUsersSettings) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer keeps its own heap";
#endif
  std::string thp;
  if (!ReadWholeFile("/sys/kernel/mm/transparent_hugepage/enabled", thp) || thp.find("[madvise]") == std::string::npos)
    GTEST_SKIP() << "huge pages are not given on request here";
  test::TempDir dir;
  struct Case {
    const char* given;  // GLIBC_TUNABLES before; nullptr: not set
    bool smallPages;    // MV_SMALL_PAGES set
    std::string started;  // what the program was started again with; "-": not started again
  } cases[] = {
      {nullptr, false, "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.check=0", false, "glibc.malloc.check=0:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=0", false, "-"},
      {nullptr, true, "-"},
  };
  for (const Case& c : cases) {
    std::string report = dir / "report";
    std::remove(report.c_str());
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("MV_HEAP_REPORT", report.c_str(), 1);
      if (c.given) ::setenv("GLIBC_TUNABLES", c.given, 1); else ::unsetenv("GLIBC_TUNABLES");
      if (c.smallPages) ::setenv("MV_SMALL_PAGES", "1", 1); else ::unsetenv("MV_SMALL_PAGES");
      char filter[] = "--gtest_filter=HugePageHeap.ReportsItsSetting";
      char self[] = "/proc/self/exe";
      char* argv[] = {self, filter, nullptr};
      UseHugePageHeap(argv);
      WriteFileAtomic(report, "-");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::ReadFile(report), c.started) << (c.given ? c.given : "(none)");
  }
}

}  // namespace
}  // namespace mv
