// Every file the programs keep is written beside its place and put there in
// one step, so a writer killed in the middle leaves the old file whole. The
// kill comes from the kernel: a child process that writes may not grow any
// file beyond half the new content (RLIMIT_FSIZE) and dies of SIGXFSZ there.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "I7188StandIn.h"
#include "LoaderHome.h"
#include "ModelUtil.h"
#include "RecordingSink.h"
#include "TestUtil.h"
#include "emulator/EmulatorFiles.h"
#include "emulator/EmulatorSettings.h"
#include "exchange/GroupExchange.h"
#include "load_i7188/LoaderConsole.h"
#include "load_i7188/SaveValues.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "platform/ProgramFolder.h"
#include "project/ProjectFile.h"
#include "schema/PinFilter.h"

namespace mv {
namespace {

// One kind of write: `write(folder, large)` writes the file at `file` below
// the folder, a small content or one of some hundred kilobytes.
struct Writer {
  const char* what;
  const char* file;
  std::function<bool(const test::LoaderHome&, bool)> write;
};

std::string Big(bool large) { return std::string(large ? 300000 : 10, 'x'); }

const Writer kWriters[] = {
    {"cfg/mv.ini", "cfg/mv.ini",
     [](const test::LoaderHome& h, bool large) {
       ProgramFolder f = h.folder();
       f.SetSetting("Test", "Value", Big(large));
       return f.SaveConfig();
     }},
    {"the global pin filters", "cfg/mv_sl_gpf.dat",
     [](const test::LoaderHome& h, bool large) {
       TslGlobalPinFilter g;
       g.Edit("TRIG").PinIncl = Big(large);
       return g.Save(h.folder());
     }},
    {"an exchange set", "set.cp1",
     [](const test::LoaderHome& h, bool large) {
       TProject p;
       p.Groups.items = {{1, 0, "g", "*", ""}};
       for (int i = 0; i < (large ? 100 : 1); ++i) test::Add(p, "TRIG", "t" + std::to_string(i));
       return ExportGroup(p, 1, h / "set", nullptr).ok;
     }},
    {"the emulator's configuration", "Projects/emulator.line1/line1.yml",
     [](const test::LoaderHome& h, bool large) {
       h.Write("emulator/emulator.yml", "project: {project}\r\n# " + Big(large) + "\r\n");
       EmulatorFiles f = EmulatorPaths(h.folder(), h / "Projects/line1.ziv", "line1");
       bool kept = false;
       std::string message;
       return WriteEmulatorFiles(h.folder(), f, "line1", EmulatorSettings{}, kept, message);
     }},
    {"a save table", "values.stb",
     [](const test::LoaderHome& h, bool large) {
       TProject p;
       h.MakeProject(p);
       test::PtyController plc(test::PtyController::Os::MiniOs7v1, true);
       for (int i = 0; i < (large ? 3000 : 1); ++i)
         plc.stored.push_back({"CNT", static_cast<uint16_t>(i / 200), static_cast<uint8_t>(i % 200), 0x10});
       plc.Start();
       RecordingSink sink;
       LoaderConsole console(h.folder(), p, sink);
       console.SetPort(plc.Device());
       return GetSaveValuesSerial(console, h / "values.stb") == 0;
     }},
    {"a trend export and the other whole-file writes", "trend.csv",
     [](const test::LoaderHome& h, bool large) { return WriteFileAtomic(h / "trend.csv", Big(large)); }},
    {"the project file", "p.ziv",
     [](const test::LoaderHome& h, bool large) {
       TProject p;
       for (int i = 0; i < (large ? 2000 : 1); ++i) test::Add(p, "TRIG", "t" + std::to_string(i));
       return SaveProject(p, h / "p.ziv").ok;
     }},
};

TEST(AtomicWrite, AWriterKilledMidWayLeavesTheOldFileWhole) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.what);
    // The size of the new content, to kill the writer half way through it.
    test::LoaderHome probe;
    ASSERT_TRUE(w.write(probe, true));
    const std::string fresh = probe.Read(w.file);
    ASSERT_GT(fresh.size(), 20000u);

    test::LoaderHome h;
    ASSERT_TRUE(w.write(h, false));
    const std::string old = h.Read(w.file);
    ASSERT_FALSE(old.empty());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit lim{fresh.size() / 2, fresh.size() / 2};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      w.write(h, true);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(h.Read(w.file), old);

    // Not killed, it puts the new content in place whole.
    ASSERT_TRUE(w.write(h, true));
    EXPECT_EQ(h.Read(w.file).size(), fresh.size());
  }
}

}  // namespace
}  // namespace mv
