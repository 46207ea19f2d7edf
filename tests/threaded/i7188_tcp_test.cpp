// The TCP loader of the I-7188EX against a controller stand-in.
#include <gtest/gtest.h>

#include <filesystem>

#include "I7188StandIn.h"
#include "LoaderHome.h"
#include "LoaderTestUtil.h"
#include "load_i7188/BuildFiles.h"
#include "load_i7188/TcpLoader.h"
#include "text/Str.h"
#include "model/Project.h"

namespace mv {
namespace {

using test::LoaderHome;
using test::RunOff;
using test::TcpController;

class TcpLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    h.InstallBatches();
    h.MakeProject(p);
    p.Settings.IpAddr = "127.0.0.1";
  }
  // The loader for a stand-in; its own address is the same stand-in.
  std::unique_ptr<TLoaderBTcp7188ex> For(TcpController& plc, OperationSink& s) {
    p.Settings.IpPort = plc.Port();
    auto l = std::make_unique<TLoaderBTcp7188ex>(h.folder(), p, s);
    l->OwnHost = "127.0.0.1";
    l->OwnPort = plc.Port();
    return l;
  }
  // Builds the full path under DiskPLC, the same form the loader prints in its "Загрузка файла"
  // lines.
  std::string DiskFile(const char* name) const { return h / (std::string("DiskPLC/") + name); }
  void ExpectReleased(TcpController& plc) {
    EXPECT_TRUE(test::Eventually([&] { return !plc.ClientConnected(); }));
    test::ExpectQuietAfter(plc);
  }
  LoaderHome h;
  TProject p;
  test::AgreeingSink sink;
};

// Without the installed build files the controller is not even looked for;
// a stop after the search ends the load before anything is uploaded.
TEST_F(TcpLoader, MissingBuildFilesAndAStopEndTheLoadEarly) {
  TcpController plc;
  plc.Start();
  // Removing ldr.exe leaves the build inputs incomplete for the Ethernet platform.
  std::filesystem::remove(h / "DiskPLC/ldr.exe");
  auto loader = For(plc, sink);
  // Starting from Loaded makes the later check for Failed prove that RunTcpLoad really assigned a
  // result.
  TcpLoadResult r = TcpLoadResult::Loaded;
  RunOff([&] { r = RunTcpLoad(*loader, {}); });
  EXPECT_EQ(r, TcpLoadResult::Failed);
  // The only question asked is the MissingBuildInputs text plus a newline, and that text names the
  // removed file.
  EXPECT_EQ(sink.questions, MissingBuildInputs(h.folder(), I7188Platform::Ethernet) + "\n");
  EXPECT_NE(sink.questions.find(DiskFile("ldr.exe")), std::string::npos);
  EXPECT_EQ(sink.lines, "Загрузка не начата: не установлены средства сборки программы ПЛК.\n");
  // No connection at all shows that the controller was not searched for.
  EXPECT_EQ(plc.Connections(), 0);

  // Any content restores the file, which is enough for the second run to get past the build-file
  // check.
  h.Write("DiskPLC/ldr.exe", "MZ");
  class StopAfterSearch : public test::AgreeingSink {
    void Log(const std::string& line) override {
      AgreeingSink::Log(line);
      // rfind at position 0 is a prefix test, so the cancel is requested at the first "PLC найден"
      // line, right after the search.
      if (line.rfind("PLC найден", 0) == 0) RequestCancel();
    }
  } stopping;
  auto again = For(plc, stopping);
  RunOff([&] { r = RunTcpLoad(*again, {}); });
  EXPECT_EQ(r, TcpLoadResult::Failed);
  // The log must end with the search result followed directly by the abort line, with no upload
  // line in between.
  EXPECT_TRUE(EndsWith(stopping.lines, "PLC найден: LDR/I7188EX 1.02\nЗагрузка прервана.\n")) << stopping.lines;
  EXPECT_EQ(stopping.questions, "");
  EXPECT_TRUE(plc.Files().empty());
  ExpectReleased(plc);
}

TEST_F(TcpLoader, FullLoadIntoTheWaitingLoader) {
  TcpController plc;
  plc.Start();
  auto loader = For(plc, sink);
  // Starting from Failed makes the check for Loaded prove that the result was assigned.
  TcpLoadResult r = TcpLoadResult::Failed;
  RunOff([&] { r = RunTcpLoad(*loader, {}); });

  EXPECT_EQ(r, TcpLoadResult::Loaded);
  auto files = plc.Files();
  // Exactly the four build files arrive, and each must match its disk copy byte for byte.
  ASSERT_EQ(files.size(), 4u);
  for (const char* f : {"autoexec.bat", "ldr.exe", "device.ziv", "ziv.exe"})
    EXPECT_EQ(files[f], h.Read(std::string("DiskPLC/") + f)) << f;
  // With the agreeing sink, the confirmation to write is the only question asked in a full load.
  EXPECT_EQ(sink.questions, "Выполнить запись программы в PLC?\n");
  test::ExpectInOrder(sink.lines, {"Начинаем загрузку программы в PLC.", "Поиск PLC...", "PLC найден: LDR/I7188EX 1.02",
                                   "Загрузка файла " + DiskFile("autoexec.bat") + "...", " - ок",
                                   "Загрузка файла " + DiskFile("ldr.exe") + "...", " - ок",
                                   "Загрузка файла " + DiskFile("device.ziv") + "...", " - ок",
                                   "Загрузка файла " + DiskFile("ziv.exe") + "...", " - ок", "Перезагрузка PLC...",
                                   "Ожидаем начала работы ПЛК...",
                                   "PLC найден: 01-02-2024 10:11:12.123 RUN/I7188EX"});
  // ziv.exe (5000 bytes) goes in pieces of 2000.
  std::vector<std::string> data;
  // Keeps only the data commands, which begin with "07 " followed by an offset.
  for (const auto& c : plc.Commands())
    if (c.rfind("07 ", 0) == 0) data.push_back(c);
  // ziv.exe is uploaded last, so its pieces are the last three: 5000 bytes give offsets 0, 2000
  // and 4000, the last piece holding 1000 bytes.
  EXPECT_EQ(std::vector<std::string>(data.end() - 3, data.end()),
            (std::vector<std::string>{"07 0", "07 2000", "07 4000"}));
  EXPECT_EQ(plc.BadFrames(), 0);
  ExpectReleased(plc);
}

TEST_F(TcpLoader, ARunningProgramGivesItsSavedValuesFirst) {
  TcpController plc(true);
  // The second field selects the device and the third its output: 0x10 becomes "16" on device 0,
  // and 0x300 becomes "768" on device 2.
  plc.stored = {{"CNT", 0, 0, 0x10}, {"ODV", 2, 0, 0x300}};
  plc.Start();
  auto loader = For(plc, sink);
  TcpLoadOptions opt;
  bool asked = false;
  opt.chooseLoad = [&] {
    asked = true;
    return false;  // the choice dialog cancels
  };
  TcpLoadResult r = TcpLoadResult::Failed;
  RunOff([&] { r = RunTcpLoad(*loader, opt); });
  // Cancelling the choice ends the load with NothingLoaded, yet the saved values were already read
  // into the project.
  EXPECT_EQ(r, TcpLoadResult::NothingLoaded);
  EXPECT_TRUE(asked);
  EXPECT_EQ(p.Dev(0)->Comps[p.Dev(0)->FindOutput(0)].Value, "16");
  EXPECT_EQ(p.Dev(2)->Comps[p.Dev(2)->FindOutput(0)].Value, "768");
  EXPECT_NE(sink.lines.find("PLC найден: 01-02-2024 10:11:12.123 RUN/I7188EX\n"), std::string::npos);
  EXPECT_NE(sink.lines.find(" - Сохраняемые значения загружены:\n"), std::string::npos);
  // Nothing is uploaded after the choice is cancelled.
  EXPECT_EQ(plc.Files().size(), 0u);
  ExpectReleased(plc);
}

TEST_F(TcpLoader, AControllerWithoutTheMarkIsNotFound) {
  TcpController plc;
  // The greeting lacks the "LDR/I7188EX" and "RUN/I7188EX" marks that the other tests' greetings
  // carry.
  plc.greeting = "SomeOtherDevice ready";
  plc.Start();
  auto loader = For(plc, sink);
  int found = -1;
  RunOff([&] { found = loader->FindModule(); });
  // FindModule returns 0 when neither address gives a recognised greeting.
  EXPECT_EQ(found, 0);
  EXPECT_EQ(sink.lines, "PLC не найден\n");
  EXPECT_EQ(plc.Connections(), 2);  // the project's address, then the own one
  // The loader ends on its own address after the project's address failed.
  EXPECT_TRUE(loader->UseOwnAddress);
  // Without a recognised greeting, no command is sent on either connection.
  EXPECT_TRUE(plc.Commands().empty());
  ExpectReleased(plc);
}

TEST_F(TcpLoader, AnswersThatAreNoAnswers) {
  TcpController plc;
  plc.SetFaults({.errorAnswers = 1});
  plc.Start();
  auto loader = For(plc, sink);
  bool stopped = true;
  RunOff([&] { stopped = loader->StopPLC(); });
  EXPECT_FALSE(stopped);  // "?" even though its two bytes are a valid CRC
  EXPECT_EQ(sink.lines, "Останов PLC...\n  - не выполнено\n");

  ExpectReleased(plc);

  // The restart must be confirmed by exactly CR "!".
  TcpController other;
  // The characters come in reversed order, so the confirmation does not match.
  other.restartAnswer = "!\r";
  other.Start();
  test::AgreeingSink s2;
  auto l2 = For(other, s2);
  bool written = true;
  RunOff([&] { written = l2->WriteProgram(); });
  EXPECT_FALSE(written);
  EXPECT_EQ(other.Files().size(), 4u);
  EXPECT_TRUE(other.Running());
  ExpectReleased(other);
}

TEST_F(TcpLoader, UploadPiecesRepeatsAndSilence) {
  // 2000 bytes fill exactly one piece, and the empty file has no data at all.
  h.Write("DiskPLC/two.bin", LoaderHome::ZivBinary(2000));
  h.Write("DiskPLC/empty.bat", "");
  TcpController plc;
  // One answer arrives with a bad CRC and one with a wrong status, both within the first upload.
  plc.SetFaults({.badCrcAnswers = 1, .wrongStatus = 1});
  plc.Start();
  auto loader = For(plc, sink);
  bool two = false, empty = false;
  RunOff([&] {
    // UploadFile is called directly, so the test opens and closes the connection around it.
    loader->Connect();
    two = loader->UploadFile(DiskFile("two.bin"));
    empty = loader->UploadFile(DiskFile("empty.bat"));
    loader->Disconnect();
  });
  EXPECT_TRUE(two);
  EXPECT_TRUE(empty);
  auto files = plc.Files();
  EXPECT_EQ(files["two.bin"], LoaderHome::ZivBinary(2000));
  // Even with no data, the empty file is created on the controller.
  EXPECT_EQ(files.count("empty.bat"), 1u);
  // The fault shows up in the log as a single "command repeat" at position 0 of two.bin, while
  // empty.bat uploads without a repeat.
  EXPECT_EQ(sink.lines, "Загрузка файла " + DiskFile("two.bin") + "...\ncommand repeat: # pos=00000000\n - ок\n" +
                            "Загрузка файла " + DiskFile("empty.bat") + "...\n - ок\n");
  auto cmds = plc.Commands();
  // The header once after its broken answer was asked again; 2000 bytes in one piece, repeated once.
  EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](auto& c) { return c.rfind("06 two.bin", 0) == 0; }), 2);
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "07 0"), 2);

  test::AgreeingSink s2;
  auto quiet = For(plc, s2);
  quiet->SetTimeScale(0.005);
  // 100 silent answers is more than this upload asks for, so the upload fails with "нет ответа!".
  plc.SetFaults({.silentAnswers = 100});
  bool ok = true;
  RunOff([&] {
    quiet->Connect();
    ok = quiet->UploadFile(DiskFile("two.bin"));
    quiet->Disconnect();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(s2.lines, "Загрузка файла " + DiskFile("two.bin") + "...\n - нет ответа!\n");
  ExpectReleased(plc);
}

TEST_F(TcpLoader, StartOnlyWhatDoesNotRun) {
  TcpController running(true);
  running.Start();
  auto loader = For(running, sink);
  // Against a running controller, StartPLC only reports that it already runs.
  RunOff([&] { loader->StartPLC(); });
  EXPECT_EQ(sink.lines, "Старт PLC...\nPLC найден: 01-02-2024 10:11:12.123 RUN/I7188EX\nPLC уже запущен\n");
  auto cmds = running.Commands();
  // The restart command is never sent to a controller that already runs.
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "0D RESETRUN"), 0);

  TcpController waiting;
  waiting.Start();
  test::AgreeingSink s2;
  auto l2 = For(waiting, s2);
  // The 0.1 time scale shortens the wait for the controller to come up after the start command.
  l2->SetTimeScale(0.1);
  RunOff([&] { l2->StartPLC(); });
  EXPECT_EQ(s2.lines,
            "Старт PLC...\nPLC найден: LDR/I7188EX 1.02\nОтправляем команду запуска...\n"
            "PLC найден: 01-02-2024 10:11:12.123 RUN/I7188EX\n  - ok. Старт PLC выполнен успешно\n");
  // The project's address answered, so the loader never switched to its own.
  EXPECT_FALSE(l2->UseOwnAddress);
  ExpectReleased(waiting);
}

}  // namespace
}  // namespace mv
