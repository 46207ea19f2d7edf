// The emulator started, reloaded and stopped against a fake Java launcher:
// a script that reads the configuration the start wrote and runs the stand-in
// runtime with a console in the emulator's place; and the stand-in started
// directly when the runtime is missing.
#include <gtest/gtest.h>
#include "BuildPaths.h"
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "LoaderTestUtil.h"
#include "ModelUtil.h"
#include "OnlineTestUtil.h"
#include "emulator/Emulator.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "online/DataClients.h"
#include "platform/Fs.h"
#include "platform/Tcp.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::WaitFor;

std::string ReadFile(const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  return text;
}
void WriteFile(const std::string& path, const std::string& text) { ASSERT_TRUE(WriteFileAtomic(path, text)); }

// Stands in for the Java launcher: takes the configuration folder after
// -cfg, records its arguments there, reads the ports and the project from
// the configuration and runs the stand-in runtime with a console logging
// what it receives.
const char* kFakeJava = R"sh(#!/bin/sh
prev=
for a in "$@"; do
  [ "$prev" = -cfg ] && cfg=$a
  prev=$a
done
printf '%s\n' "$@" > "${cfg}args.txt"
conf=$(cat "$cfg"*.yml | tr -d '\r')
get() { printf '%s\n' "$conf" | awk -v sec="$1:" -v key="$2:" '/^  [a-z]+:$/ {s=$1} s==sec && $1==key {print $2}'; }
mvp=$(printf '%s\n' "$conf" | sed -n "s/^  file: '\(.*\)'$/\1/p")
if [ "$(get jtsvr enabled)" = on ]; then
  set -- --jtbus-port "$(get jtsvr port)" --mvsvr-port 0
else
  set -- --mvsvr-port "$(get mvsvr port)" --jtbus-port 0
fi
exec SIMRT "${mvp%.mvp}.ziv" "$@" --console-port "$(get console port)" --console-log "${cfg}console.log"
)sh";

bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool Listening(int port) {
  TcpClient c;
  return c.Connect("127.0.0.1", port, 1000);
}

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two free ports, held together so they differ.
    TcpListener a, b;
    ASSERT_TRUE(a.Listen(0) && b.Listen(0));
    dataPort = a.Port();
    consolePort = b.Port();

    std::string share = mv::test::BuildHomeDir();
    ASSERT_TRUE(MakeDirs(home.File("emulator/jar/plugin")) && MakeDirs(home.File("emulator/jar/core")) &&
                MakeDirs(home.File("cfg")));
    WriteFile(home.File("emulator/emulator.yml"), ReadFile(share + "/emulator/emulator.yml"));
    WriteFile(home.File("java"), ReplaceAll(kFakeJava, "SIMRT", share + "/morvantis-simrt"));
    ::chmod(home.File("java").c_str(), 0755);
    WriteFile(home.File("cfg/mv.ini"), "[Tools]\r\nJavaRunner=" + home.File("java") + "\r\n[emulator_M1]\r\nport_mvsvr=" +
                                       std::to_string(dataPort) + "\r\nport_console=" +
                                       std::to_string(consolePort) + "\r\ncycletime=200\r\n");

    project.Settings.ModuleName = "M1";
    TBaseDevice* pump = test::Add(project, "TRIG", "Pump", "PUMP");
    ASSERT_TRUE(pump);
    output = static_cast<size_t>(pump->FindOutput(0));
    pumpBlock = pump;
    ASSERT_TRUE(SaveProject(project, file).ok);
  }

  void WithRuntime() { WriteFile(home.File("emulator/jar/core/jtarnex.jar"), ""); }

  std::unique_ptr<TEmulator> Emulator() {
    TEmulator::Options o;
    o.programDir = mv::test::BuildHomeDir();
    return std::make_unique<TEmulator>(o);
  }

  // The project's data client, as TCP debugging starts it after the start:
  // connected, the pump's output bound, and a value written comes back
  // from the runtime.
  void ValuesFlow() {
    std::unique_ptr<TDataClient> dc;
    ConnectDataClient(dc, project, home.Folder());
    ASSERT_EQ(dc->ProtocolId(), kProtocolJtbus);
    EXPECT_EQ(dc->Offline(), 0);
    const TDevComp& out = pumpBlock->Comps[output];
    ASSERT_TRUE(out.OnlineValid);
    EXPECT_EQ(dc->TagNameAt(out.OnlineIndex), "M1.TRIG_PUMP_Output");
    dc->PutInt(out.OnlineIndex, 77);
    EXPECT_TRUE(WaitFor([&] { return dc->GetInt(out.OnlineIndex) == 77; }));
    DisconnectDataClient(dc.get());
  }

  test::ScratchFolder home;
  test::ScratchFolder projects;
  std::string file = projects.File("line1.ziv");
  TProject project;
  TBaseDevice* pumpBlock = nullptr;
  size_t output = 0;
  int dataPort = 0, consolePort = 0;
};

TEST_F(EmulatorTest, StartReloadStopThroughTheConsole) {
  WithRuntime();
  auto emulator = Emulator();
  EmulatorPlan plan = emulator->Prepare(ProgramFolder(home.Path()), file, "M1");
  ASSERT_EQ(plan.error, "");
  ASSERT_FALSE(plan.runtimeMissing);

  test::AgreeingSink sink;
  EmulatorStartResult r = emulator->StartEmulator(plan, MissingRuntimeChoice::Cancel, sink);
  ASSERT_TRUE(r.connected) << sink.questions;
  EXPECT_TRUE(r.restartTcpDebug);
  EXPECT_EQ(sink.questions, "Изменить настройки отладочного подключения для работы с эмулятором?\n");
  EmulatorButtons b = emulator->Buttons();
  EXPECT_TRUE(!b.start && b.stop && b.reload);
  pid_t pid = emulator->Pid();
  ASSERT_NE(pid, 0);

  ValuesFlow();
  EXPECT_TRUE(emulator->ReloadEmulator(sink));
  std::string cfg = projects.File("emulator.M1/");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(cfg + "console.log").find("reload M1\n") != std::string::npos; }));

  emulator->StopEmulator();
  EXPECT_FALSE(emulator->Connected());
  EXPECT_EQ(emulator->Pid(), 0);
  EXPECT_TRUE(Gone(pid));
  EXPECT_FALSE(Listening(dataPort));
  EXPECT_FALSE(Listening(consolePort));
  // The console saw the commands in order (blank lines between them).
  const std::string log = ReadFile(cfg + "console.log");
  std::string seen;
  for (auto line : SplitWords(log, '\n')) seen += std::string(line) + "|";
  EXPECT_EQ(seen, "ansi off|reload M1|quit|");
  // The launcher got one argument each, the -cmd text whole.
  EXPECT_EQ(ReadFile(cfg + "args.txt"), "-jar\n" + plan.files.jar + "\n-plg\n" + plan.files.pluginDir + "\n-cfg\n" +
                                            cfg + "\n-cmd\nansi off|start\n");

  // A second start finds the debug settings in place and asks nothing.
  sink.questions.clear();
  plan = emulator->Prepare(ProgramFolder(home.Path()), file, "M1");
  r = emulator->StartEmulator(plan, MissingRuntimeChoice::Cancel, sink);
  EXPECT_TRUE(r.connected && r.restartTcpDebug);
  EXPECT_EQ(sink.questions, "");
  pid = emulator->Pid();
  emulator.reset();  // the program ends: the emulator is stopped
  EXPECT_TRUE(Gone(pid));
}

TEST_F(EmulatorTest, WithoutTheRuntimeTheStandInTakesItsPlace) {
  auto emulator = Emulator();
  EmulatorPlan plan = emulator->Prepare(ProgramFolder(home.Path()), file, "M1");
  ASSERT_TRUE(plan.runtimeMissing);
  ASSERT_FALSE(plan.standInCommand.empty());
  test::AgreeingSink sink;
  // No earlier start in this run: declining starts nothing.
  EmulatorStartResult r = emulator->StartEmulator(plan, MissingRuntimeChoice::Cancel, sink);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(emulator->Pid(), 0);

  r = emulator->StartEmulator(plan, MissingRuntimeChoice::StandIn, sink);
  ASSERT_TRUE(r.connected) << ReadFile(plan.files.errorLog);
  EXPECT_EQ(emulator->Name(), "M1");
  pid_t pid = emulator->Pid();
  ValuesFlow();
  EXPECT_TRUE(emulator->ReloadEmulator(sink));
  emulator->StopEmulator();
  EXPECT_TRUE(Gone(pid));
  EXPECT_FALSE(Listening(dataPort));
}

TEST_F(EmulatorTest, ARuntimeWithoutConsoleIsEndedAndTheLogOffered) {
  WithRuntime();
  struct Case {
    const char* java;
    ConsoleTiming timing;
    const char* questions;
  } cases[] = {
      // Ends at once: the attempts stop, nobody is asked to wait.
      {"#!/bin/sh\nexit 3\n", {}, ""},
      // Runs without a console, ignoring SIGTERM: asked to wait, then ended.
      {"#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n", {200, 0, 2, 50},
       "Нет соединения с эмулятором. Подождать?\n"},
  };
  for (const auto& c : cases) {
    WriteFile(home.File("java"), c.java);
    TEmulator::Options o;
    o.console = c.timing;
    o.termGraceMs = 200;
    TEmulator emulator(o);
    EmulatorPlan plan = emulator.Prepare(ProgramFolder(home.Path()), file, "M1");
    RecordingSink sink;  // answers Cancel
    EmulatorStartResult r = emulator.StartEmulator(plan, MissingRuntimeChoice::Cancel, sink);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.connected);
    EXPECT_FALSE(r.restartTcpDebug || r.openErrorLog);
    EXPECT_EQ(sink.questions, std::string(c.questions) + "Ошибка при запуске эмулятора!\rПодробности в log-файле: " +
                                  projects.File("emulator.M1/log/emulator.M1/error") + ". Открыть?\n");
    EXPECT_EQ(emulator.Pid(), 0);
    EXPECT_TRUE(emulator.Buttons().start);
  }
}

}  // namespace
}  // namespace mv
