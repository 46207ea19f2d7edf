// morvantis-cli loads into controller stand-ins end to end.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include "I7188StandIn.h"
#include "LoaderHome.h"
#include "LoaderTestUtil.h"
#include "TestUtil.h"
#include "model/Project.h"
#include "platform/Process.h"

namespace mv {
namespace {

using test::LoaderHome;
using test::U8;

// Prepends the built morvantis-cli and "--home" with the scratch home to the caller's arguments,
// so each test passes only the subcommand and its options; output is captured and the run is given
// 180000 ms, three minutes.
ProcessResult Cli(const LoaderHome& h, std::vector<std::string> args) {
  args.insert(args.begin(), {mv::test::BuildProgram("morvantis-cli"), "--home", h.path()});
  ProcessOptions o;
  o.capture = true;
  o.timeoutMs = 180000;
  return RunProcess(args, o);
}

TEST(LoaderCliEndToEnd, LoadIntoARunningMiniOs7) {
  LoaderHome h;
  h.InstallBatches();
  TProject p;
  h.MakeProject(p);
  test::PtyController plc(test::PtyController::Os::MiniOs7v2, true);
  plc.stored = {{"CNT", 0, 0, 3}, {"TRIG", 1, 0, 1}};
  plc.PutFile("ziv.exe", "old");
  plc.Start();
  ProcessResult r = Cli(h, {"load", p.FileName, "--loader", "load_i7188xa2", "--port", plc.Device(), "--mode", "stop",
                            "--yes", "--wait", "30"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(U8(u8"Модуль найден с работающей программой от 01-02-2024 10:11:12 123\n")),
            std::string::npos);
  EXPECT_NE(r.output.find(U8(u8" - Сохраняемые значения получены.\n")), std::string::npos);
  EXPECT_NE(r.output.find(U8(u8"Идентификация платформы ICPCON I-7188XA MiniOS7 ver 2.xx...\n - ок\n")),
            std::string::npos);
  const std::string last = U8(u8"\nЗагрузка выполнена!\n");
  // The min keeps the start position within the output: a 5-byte output gives substr(0), and the
  // comparison fails instead of substr throwing.
  EXPECT_EQ(r.output.substr(r.output.size() - std::min(r.output.size(), last.size())), last);
  auto disk = plc.Disk();
  // Exactly the three built files remain on the controller's disk.
  EXPECT_EQ(disk.size(), 3u);
  for (const char* f : {"device.ziv", "ziv.exe", "autoexec.bat"}) EXPECT_EQ(disk[f], h.Read(std::string("DiskPLC/") + f));
  EXPECT_FALSE(plc.PortOpen());
  test::ExpectQuietAfter(plc);
}

TEST(LoaderCliEndToEnd, LoadOverTcp) {
  LoaderHome h;
  h.InstallBatches();
  TProject p;
  h.MakeProject(p);
  test::TcpController plc;
  plc.Start();
  ProcessResult r =
      Cli(h, {"load-tcp", p.FileName, "--host", "127.0.0.1", "--port", std::to_string(plc.Port()), "--yes"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  auto files = plc.Files();
  // Over TCP, ldr.exe is loaded as well, which makes four files.
  EXPECT_EQ(files.size(), 4u);
  for (const char* f : {"autoexec.bat", "ldr.exe", "device.ziv", "ziv.exe"})
    EXPECT_EQ(files[f], h.Read(std::string("DiskPLC/") + f)) << f;
  // The address given replaces the project's in the loaded copy, not in the project.
  EXPECT_NE(files["device.ziv"].find("%IPHOST=127.0.0.1:" + std::to_string(plc.Port()) + "/"), std::string::npos);
  EXPECT_EQ(h.Read("Projects/line1.ziv").find("%IPHOST=127.0.0.1"), std::string::npos);
  test::ExpectQuietAfter(plc);
}

}  // namespace
}  // namespace mv
