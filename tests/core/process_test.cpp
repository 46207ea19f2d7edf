// External tool commands: the runner of cfg/mv.ini in front of the tool;
// programs started for the user and left running.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "platform/Fs.h"
#include "platform/Heap.h"
#include "platform/Process.h"
#include "text/Str.h"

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

// A large project is a million small heap blocks: once the programs' heap is
// set up, they land on huge pages instead of faulting in 4 KB at a time.
TEST(Heap, ManySmallBlocksLandOnHugePages) {
  if (std::string(HeapName()) == "glibc") GTEST_SKIP() << "this build keeps the C library's (or a sanitizer's) heap";
  std::string thp;
  if (!ReadWholeFile("/sys/kernel/mm/transparent_hugepage/enabled", thp) || thp.find("[never]") != std::string::npos)
    GTEST_SKIP() << "the kernel gives no huge pages here";
  if (std::getenv("MIMALLOC_LARGE_OS_PAGES")) GTEST_SKIP() << "the heap follows the user's own setting";
  ASSERT_TRUE(UseLargePageHeap());
  // 64 MB in blocks of a component's size, touched as a project's open does.
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 640000; ++i) {
    blocks.emplace_back(new char[100]);
    std::memset(blocks.back().get(), 1, 100);
  }
  // The mapping that holds a block from the middle, and its huge pages.
  const auto middle = reinterpret_cast<uintptr_t>(blocks[blocks.size() / 2].get());
  std::string smaps;
  ASSERT_TRUE(ReadWholeFile("/proc/self/smaps", smaps));
  bool inside = false;
  long hugeKb = -1;
  for (std::string_view view : SplitLines(smaps)) {
    const std::string line(view);
    uintptr_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = from <= middle && middle < to;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      hugeKb = std::atol(line.c_str() + 14);
      break;
    }
  }
  EXPECT_GT(hugeKb, 0) << "no huge pages in the heap's mapping";
}

}  // namespace
}  // namespace mv
