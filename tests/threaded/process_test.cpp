// Children started beside the caller: reaped as soon as they end, ended with
// their process group on request.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "OnlineTestUtil.h"
#include "platform/Fs.h"
#include "platform/Process.h"
#include "text/Str.h"

namespace mv {
namespace {

std::string ReadText(const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  return text;
}

// Ended: no such process, or one that only waits to be reaped by someone else.
bool Ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z';
}

TEST(ChildProcess, AChildThatEndsIsReapedWithoutBeingAsked) {
  test::ScratchFolder dir;
  std::string go = dir.File("go");
  ChildProcess c;
  // It ends once the test has taken its id.
  ASSERT_TRUE(c.Start({"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done; exit 3", go}));
  pid_t pid = c.Pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WriteFileAtomic(go, ""));
  // A zombie would still answer: the id is gone only once it is reaped.
  EXPECT_TRUE(test::WaitFor([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
  EXPECT_FALSE(c.Running());
  EXPECT_EQ(c.ExitCode(), 3);
  EXPECT_TRUE(c.Wait(0));

  EXPECT_FALSE(c.Start({"/nonexistent/program"}));
  EXPECT_FALSE(c.Error().empty());
}

TEST(ChildProcess, TerminateEndsTheGroupAndKillsWhatIgnoresTheRequest) {
  test::ScratchFolder dir;
  // The child ignores SIGTERM and has a child of its own (which inherits that).
  ChildProcess c;
  ASSERT_TRUE(c.Start({"/bin/sh", "-c", "trap '' TERM; sleep 60 & echo $! > " + dir.File("grandchild") + "; wait"}));
  pid_t pid = c.Pid();
  ASSERT_TRUE(test::WaitFor([&] { return !ReadText(dir.File("grandchild")).empty(); }));
  pid_t grandchild = IntOr(Trim(ReadText(dir.File("grandchild"))));
  ASSERT_GT(grandchild, 0);
  EXPECT_FALSE(c.Wait(50));
  c.Terminate(100);
  EXPECT_FALSE(c.Running());
  EXPECT_EQ(c.ExitCode(), -1);  // killed
  EXPECT_TRUE(Ended(pid));
  EXPECT_TRUE(test::WaitFor([&] { return Ended(grandchild); }));
  c.Terminate(100);  // nothing left to signal
}

// A tool waited for (the VX-30 assembler and linker) is ended on a stop
// request: asked first, killed when it ignores that, and reaped either way.
TEST(RunProcess, AStopRequestEndsTheToolAndReapsIt) {
  for (const char* trap : {"", "trap '' TERM; "}) {
    test::ScratchFolder dir;
    const std::string pidFile = dir.File("pid");
    ProcessOptions o;
    o.capture = true;
    o.graceMs = 100;
    o.cancelled = [&] { return !ReadText(pidFile).empty(); };
    ProcessResult r =
        RunProcess({"/bin/sh", "-c", std::string(trap) + "echo started; echo $$ > " + pidFile + "; sleep 60 & wait"}, o);
    EXPECT_TRUE(r.started) << trap;
    EXPECT_TRUE(r.cancelled) << trap;
    EXPECT_EQ(r.exitCode, -1) << trap;
    EXPECT_EQ(r.output, "started\n") << trap;
    pid_t pid = IntOr(Trim(ReadText(pidFile)));
    ASSERT_GT(pid, 0);
    // Reaped: not even a zombie answers.
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << trap;
  }
}

}  // namespace
}  // namespace mv
