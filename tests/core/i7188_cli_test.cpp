// The I-7188 commands of morvantis-cli: exit codes, output and questions.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include <filesystem>

#include "LoaderHome.h"
#include "TestUtil.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Process.h"

namespace mv {
namespace {

using test::LoaderHome;
using test::U8;

// The code stays -1 until a process result is copied in.
struct CliRun {
  int code = -1;
  std::string out;
};

CliRun Cli(const LoaderHome& h, std::vector<std::string> args) {
  // The binary path and "--home" are put in front of the caller's arguments, so each run works in
  // the test's own home folder. Output is captured and the run is limited to 60 seconds.
  args.insert(args.begin(), {mv::test::BuildProgram("morvantis-cli"), "--home", h.path()});
  ProcessOptions o;
  o.capture = true;
  o.timeoutMs = 60000;
  ProcessResult r = RunProcess(args, o);
  return {r.exitCode, r.output};
}

class LoaderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    h.InstallBatches();
    h.MakeProject(p);
    file = p.FileName;
  }
  LoaderHome h;
  TProject p;
  std::string file;
};

TEST_F(LoaderCli, BuildForAPlatform) {
  CliRun r = Cli(h, {"build-i7188", file, "--platform", "i7188ex"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, U8(u8"Подготовка данных к загрузке...\n - ок\n"));
  EXPECT_TRUE(h.Exists("Progs/i7188ex/go.log"));

  // With both the runtime and the device list gone, the build cannot go on. That gives exit code 1
  // and the list's error followed by the general failure line.
  std::filesystem::remove(h / "DiskPLC/ziv.exe");
  std::filesystem::remove(h / "Progs/devices/_devlist.dat");
  r = Cli(h, {"build-i7188", file, "--platform", "i7188"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, U8(u8"Подготовка данных к загрузке...\nНе могу открыть файл: ") + (h / "Progs/devices/_devlist.dat") +
                       U8(u8"\nОшибка создания управляющей программы ПЛК!\n"));

  // An unknown platform name or a missing project file is a usage failure, code 2, unlike code 1
  // for a build that failed.
  EXPECT_EQ(Cli(h, {"build-i7188", file, "--platform", "vx30"}).code, 2);
  EXPECT_EQ(Cli(h, {"build-i7188", h / "none.ziv", "--platform", "i7188"}).code, 2);
}

TEST_F(LoaderCli, ApplyingATableAsksAndSavesOnlyWhenAgreed) {
  // The counter's limit and time keep their values in the project file.
  h.Write("t.stb", "CNT;0000;02;0000\r\nCNT;0000;03;0000\r\n");
  // Both counter values are set to 5 so that the table's two zeros count as zeroing every accepted
  // value, which triggers the question checked below.
  for (unsigned n : {2u, 3u}) p.Edit(0)->Comps[p.Edit(0)->FindOutput(n)].Value = "5";
  SaveProject(p, file);
  const std::string before = h.Read("Projects/line1.ziv");
  // Without --yes, and with no terminal to ask, the answer is Cancel.
  for (const char* answer : {"--no", ""}) {
    std::vector<std::string> args = {"save-values", "apply", file, h / "t.stb"};
    // The empty answer adds no argument, so that run relies on the default answer.
    if (*answer) args.push_back(answer);
    CliRun r = Cli(h, args);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(U8(u8"Все принятые сохраняемые значения обнулены! Вы уверены, что хотите продолжить?\n")),
              std::string::npos);
    EXPECT_NE(r.out.find(U8(u8"Загрузка сохраняемых значений отменена.\n")), std::string::npos);
    EXPECT_EQ(h.Read("Projects/line1.ziv"), before);
  }

  CliRun r = Cli(h, {"save-values", "apply", file, h / "t.stb", "--yes"});
  EXPECT_EQ(r.code, 0) << r.out;
  TProject q;
  ASSERT_TRUE(OpenProject(q, file).ok);
  EXPECT_EQ(q.Dev(0)->Comps[q.Dev(0)->FindOutput(2)].Value, "0");
  EXPECT_EQ(q.Dev(0)->Comps[q.Dev(0)->FindOutput(3)].Value, "0");
  // The COM platform's window keeps a log file of the changes in Temp.
  bool logged = false;
  // Only the extension is checked, since the log's file name is not fixed by the test.
  for (auto& e : std::filesystem::directory_iterator(h / "Temp")) logged = logged || e.path().extension() == ".log";
  EXPECT_TRUE(logged);

  // A table file that does not exist is reported as a usage failure, code 2.
  EXPECT_EQ(Cli(h, {"save-values", "apply", file, h / "missing.stb"}).code, 2);
}

TEST_F(LoaderCli, UsageErrors) {
  // Each of these command lines is rejected with code 2, which sets it apart from code 1 for an
  // operation that ran and failed.
  EXPECT_EQ(Cli(h, {"load", file, "--loader", "LOAD_I7188XA"}).code, 2);
  EXPECT_EQ(Cli(h, {"load", file, "--loader", "LOAD_VX30", "--port", "3"}).code, 2);
  EXPECT_EQ(Cli(h, {"load", file, "--loader", "LOAD_I7188XA", "--port", "3", "--mode", "later"}).code, 2);
  EXPECT_EQ(Cli(h, {"plc", "restart", file, "--tcp"}).code, 2);
  EXPECT_EQ(Cli(h, {"save-values", "get", file, "--out", h / "x.stb"}).code, 2);
  EXPECT_EQ(Cli(h, {"oper-data", "read", file}).code, 2);
}

TEST_F(LoaderCli, WritingOperationalDataNeedsARead) {
  CliRun r = Cli(h, {"oper-data", "write", file, "--port", h / "no-tty"});
  EXPECT_EQ(r.code, 1);
  // Without an earlier read the command stops with only this message, so the nonexistent port
  // given is never reported.
  EXPECT_EQ(r.out, U8(u8"Не выполнено чтение оперативных данных из ПЛК!\n"));
}

}  // namespace
}  // namespace mv
