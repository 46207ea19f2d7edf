// morvantis-cli watch, write-value and take-values end to end: over the COM
// debug link into a debug-port stand-in, and over TCP into the stand-in
// runtime's tag bus.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include <algorithm>
#include <mutex>

#include "DebugStandIn.h"
#include "JsonRead.h"
#include "ModelUtil.h"
#include "OnlineTestUtil.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "online/DataClients.h"
#include "standin/JtbusServer.h"
#include "platform/Fs.h"
#include "platform/Process.h"
#include "platform/Ini.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::DebugStandIn;

// Output of the command line is UTF-8; narrow literals here are Windows-1251.
std::string U8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

class DebugCliTest : public ::testing::Test {
 protected:
  // TRIG "t" at 0000, ODV "o" at 0001 with the saved tag Time (value 100):
  // the block tree puts ODV first.
  void MakeProject(int platform) {
    TProject p;
    p.Settings.ModuleName = "M";
    p.Settings.PlatformId = platform;
    // Returns the added block; the assert pins the addresses the expected output relies on, TRIG
    // at 0 and ODV at 1.
    TBaseDevice* t = test::Add(p, "TRIG", "t");
    TBaseDevice* o = test::Add(p, "ODV", "o", "PUMP");
    ASSERT_TRUE(t && o && t->Addr == 0 && o->Addr == 1);
    // Component 2 of ODV, its Time, becomes a saved tag with initial value "100", which
    // take-values later reads and replaces.
    o->EnableTag(2, 0, 3, 0);
    o->Comps[2].Initiated = 1;
    o->Comps[2].Value = "100";
    file = home.File("line.ziv");
    ASSERT_TRUE(SaveProject(p, file).ok);
  }
  // Reopens the file instead of keeping a TProject, so it shows only what the command line wrote
  // to disk; block 1 is ODV and component 2 its Time.
  std::string SavedTime() {
    TProject p;
    EXPECT_TRUE(OpenProject(p, file).ok);
    return p.Dev(1)->Comps[2].Value;
  }
  // Prepends the built morvantis-cli and --home so each run reads cfg/mv.ini from the scratch
  // folder, captures its output, and stops it after 120000 ms; ProcessResult then carries exitCode
  // and output.
  ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {mv::test::BuildProgram("morvantis-cli"), "--home", home.Path()});
    ProcessOptions o;
    o.capture = true;
    o.timeoutMs = 120000;
    return RunProcess(args, o);
  }

  // Every test calls MakeProject first, since file stays empty until then.
  test::ScratchFolder home;
  std::string file;
};

TEST_F(DebugCliTest, WatchPrintsEveryOutputInTreeOrderEachRound) {
  MakeProject(0);
  DebugStandIn plc(DebugDialect::Text, 57600);
  plc.Set(1, 0, 1);
  plc.Set(1, 1, 250);
  // 0xFFFF checks that the value prints unsigned, as 65535.
  plc.Set(1, 2, 0xFFFF);
  plc.Start();
  auto r = Cli({"watch", file, "--port", plc.Device(), "--rounds", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string round = "0001.00\t1\n0001.01\t250\n0001.02\t65535\n0000.00\t\n";
  EXPECT_EQ(r.output, round + round);
  // Inputs are not polled.
  for (const auto& line : plc.Received()) EXPECT_TRUE(line == "&000100" || line == "&000101" || line == "&000102" || line == "&000000") << line;
  // Waits until the first run has released the port before the second run opens it again.
  EXPECT_TRUE(test::WaitFor([&] { return !plc.PortOpen(); }));

  // As JSON: one object a round, one a line, the same values.
  r = Cli({"watch", file, "--port", plc.Device(), "--rounds", "2", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  size_t nl = r.output.find('\n');
  ASSERT_NE(nl, std::string::npos);
  for (int64_t n : {1, 2}) {
    // The second object runs from after the first newline to just before the trailing one: for
    // output "A\nB\n", nl is 1 and substr(2, 4 - 1 - 2) gives "B".
    auto j = test::ParseJson(n == 1 ? r.output.substr(0, nl) : r.output.substr(nl + 1, r.output.size() - nl - 2));
    ASSERT_TRUE(j) << r.output;
    EXPECT_EQ((*j)["round"].number, n);
    const test::Json& v = (*j)["values"];
    ASSERT_EQ(v.Size(), 4u);
    std::string seen;
    for (const auto& e : v.items)
      seen += e["block"].string + "." + e["output"].string + "=" +
              (e["value"].IsNull() ? "null" : std::to_string(static_cast<long>(e["value"].number))) + " ";
    EXPECT_EQ(seen, "0001.00=1 0001.01=250 0001.02=65535 0000.00=null ");
    EXPECT_EQ(v[0]["name"].kind, test::Json::Kind::String);
  }
  EXPECT_EQ(r.output.back(), '\n');
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 2);

  r = Cli({"watch", file, "--port", home.File("no-such-device"), "--rounds", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, U8(u8"Порт ") + home.File("no-such-device") + U8(u8" занят или не существует!\n"));
  // No --port without --tcp, --port together with --tcp, and --rounds 0 are usage errors with exit
  // 2, apart from exit 1 for a link that fails.
  EXPECT_EQ(Cli({"watch", file, "--rounds", "1"}).exitCode, 2);
  EXPECT_EQ(Cli({"watch", file, "--tcp", "--port", "1"}).exitCode, 2);
  EXPECT_EQ(Cli({"watch", file, "--tcp", "--rounds", "0"}).exitCode, 2);
}

TEST_F(DebugCliTest, WriteValueExitsOneUnlessTheControllerTookIt) {
  MakeProject(1);  // the VX-30: binary dialect at 38400
  DebugStandIn plc(DebugDialect::Binary, 38400);
  plc.Set(1, 0, 1);
  plc.Start();
  auto r = Cli({"write-value", file, "--port", plc.Device(), "1", "0", "300"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, U8(u8"Запись значения тэга 0001.00 = 300 выполнена\n"));
  EXPECT_EQ(plc.Get(1, 0), 300);

  plc.SetFaults({.refuse = 1});
  // Block and output may be given zero-padded; the message prints them as 0001.00 either way.
  r = Cli({"write-value", file, "--port", plc.Device(), "0001", "00", "7"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(r.output, U8(u8"Запись значения тэга 0001.00 = 7 не выполнена: ПЛК отказал в записи\n"));
  plc.SetFaults({.badCrc = 1});
  EXPECT_EQ(Cli({"write-value", file, "--port", plc.Device(), "1", "0", "8"}).exitCode, 1);
  plc.SetFaults({.mute = true});
  EXPECT_EQ(Cli({"write-value", file, "--port", plc.Device(), "1", "0", "9"}).exitCode, 1);
  // The refused 7 was never stored and the mute run's 9 never arrived, so the bad-CRC run's 8
  // remains.
  EXPECT_EQ(plc.Get(1, 0), 8);  // taken, though its reply was broken

  // Refused before anything is sent.
  for (std::vector<std::string> args : {std::vector<std::string>{"1", "0", "70000"}, {"1", "9", "1"}, {"7", "0", "1"},
                                        {"1", "0", "0x10"}, {"1G", "0", "1"}}) {
    // After these four arguments, args[4] to args[6] are block, output and value, which the
    // failure message prints.
    args.insert(args.begin(), {"write-value", file, "--port", plc.Device()});
    EXPECT_EQ(Cli(args).exitCode, 2) << args[4] << " " << args[5] << " " << args[6];
  }
}

TEST_F(DebugCliTest, TakeValuesAsksReportsAndSaves) {
  MakeProject(0);
  DebugStandIn plc(DebugDialect::Text, 57600);
  plc.Set(1, 1, 250);
  plc.Start();
  // Without --yes nobody says OK: nothing is read or saved.
  auto r = Cli({"take-values", file, "--port", plc.Device()});
  EXPECT_EQ(r.exitCode, 1);
  // An empty Received list proves nothing reached the port before the refusal.
  EXPECT_TRUE(plc.Received().empty());
  EXPECT_EQ(SavedTime(), "100");

  r = Cli({"take-values", file, "--port", plc.Device(), "--yes"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // One saved tag, one value accepted, one changed: 100 became 250.
  EXPECT_NE(r.output.find(U8(u8"Всего сохраняемых тегов - 1\nВсего принято значений - 1\nВсего измененных значений - 1\n")),
            std::string::npos)
      << r.output;
  // The report row holds the tag name, the saved value and the value read, in fixed-width columns.
  EXPECT_NE(r.output.find("\nODV_PUMP_Time                            100                     250\n"), std::string::npos)
      << r.output;
  EXPECT_EQ(plc.Received(), std::vector<std::string>{"&000101"});  // the saved tags only
  EXPECT_EQ(SavedTime(), "250");

  // A controller that refuses every request: no value, nothing saved.
  DebugStandIn refusing(DebugDialect::Text, 57600);
  refusing.Start();
  r = Cli({"take-values", file, "--port", refusing.Device(), "--yes"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find(U8(u8"Не принято ни одного значения сохраняемого тега\n")), std::string::npos) << r.output;
  // Still 250 from the previous run, since nothing was accepted.
  EXPECT_EQ(SavedTime(), "250");
}

TEST_F(DebugCliTest, OverTheProjectsDataClient) {
  MakeProject(0);
  standin::TagStore store;
  standin::JtbusServer jtbus{store};
  {
    // Tags are added under module-qualified names, the module being M from MakeProject; Output is
    // a bool and Time an int.
    std::lock_guard<std::mutex> g(store.Mutex());
    store.Add("M.ODV_PUMP_Output", kBool, "1");
    store.Add("M.ODV_PUMP_Time", kInt, "-40");
  }
  ASSERT_TRUE(jtbus.Start(0));
  MakeDirs(home.Path() + "/cfg");
  IniFile ini;
  ini.WriteInteger("DebugTcpClient_M", "DataClientProtocol", kProtocolJtbus);
  ini.WriteString("DebugTcpClient_M", "jtcl_host", "127.0.0.1");
  ini.WriteInteger("DebugTcpClient_M", "jtcl_port", jtbus.Port());
  ini.WriteInteger("ComPort", "DebugPeriod", 50);
  ASSERT_TRUE(ini.Save(home.Path() + "/cfg/mv.ini"));

  auto r = Cli({"watch", file, "--tcp", "--rounds", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The bool prints "on"; 0001.02 (Cnt) and TRIG's output have no served tag and print empty.
  const std::string round = "0001.00\ton\n0001.01\t-40\n0001.02\t\n0000.00\t\n";
  EXPECT_EQ(r.output, round + round);

  // Output 01 of block 1 is M.ODV_PUMP_Time, which take-values later saves as -41.
  r = Cli({"write-value", file, "--tcp", "1", "1", "-41"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, U8(u8"Запись значения тэга M.ODV_PUMP_Time выполнена\n"));
  EXPECT_EQ(Cli({"write-value", file, "--tcp", "1", "1", "x"}).exitCode, 2);
  // Output 02 maps to M.ODV_PUMP_Cnt, which the store does not hold, so the write fails with exit
  // 1.
  r = Cli({"write-value", file, "--tcp", "1", "2", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, U8(u8"Тег не найден: M.ODV_PUMP_Cnt\n"));

  r = Cli({"take-values", file, "--tcp", "--yes"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(SavedTime(), "-41");

  // The port is read before Stop so the connection-failure message can be compared exactly.
  int port = jtbus.Port();
  jtbus.Stop();
  r = Cli({"watch", file, "--tcp", "--rounds", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, U8(u8"Подключения не выполнено: 127.0.0.1:") + std::to_string(port) + "\n");
}

}  // namespace
}  // namespace mv
