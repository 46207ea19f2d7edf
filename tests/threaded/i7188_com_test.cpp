// The COM loaders against controller stand-ins on pseudo-terminals.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "I7188StandIn.h"
#include "LoaderHome.h"
#include "LoaderTestUtil.h"
#include "load_i7188/BuildFiles.h"
#include "load_i7188/ComLoad.h"
#include "load_i7188/SaveValues.h"
#include "model/Project.h"

namespace mv {
namespace {

using test::ExpectInOrder;
using test::LoaderHome;
using test::PtyController;
using test::RunOff;

// Each test gets a loader home with the installed batch files, a project made in it, and a console
// that logs to a sink answering Ok.
class ComLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.InstallBatches();
    h.MakeProject(p);
  }
  // Gives the full path under the home's DiskPLC folder, as the loader writes it in its "Загрузка
  // файла" lines.
  std::string DiskFile(const char* name) const { return h / (std::string("DiskPLC/") + name); }
  // Both ends must be closed, and ExpectQuietAfter then checks that the controller receives
  // nothing further.
  void ExpectReleased(PtyController& c) {
    EXPECT_FALSE(console.IsOpen());
    EXPECT_FALSE(c.PortOpen());
    test::ExpectQuietAfter(c);
  }
  LoaderHome h;
  TProject p;
  RecordingSink sink{Answer::Ok};
  // Declared last because its constructor takes h, p and sink; members are built in declaration
  // order, so moving it above them would hand it unconstructed objects.
  LoaderConsole console{h.folder(), p, sink};
};

TEST_F(ComLoaderTest, FullLoadIntoMiniOs7WithoutARunningProgram) {
  // No second argument, so no program is running, matching the test's name; the four old files
  // include old.dat, and only three files remain afterwards, which shows the disk was cleared
  // first.
  PtyController plc(PtyController::Os::MiniOs7v1);
  for (const char* f : {"ziv.exe", "device.ziv", "autoexec.bat", "old.dat"}) plc.PutFile(f, "previous program");
  plc.Start();
  console.SetPort(plc.Device());
  TLoaderA7188xa loader(console);
  ComLoadOptions opt;
  opt.monitorLimitMs = 20000;
  std::vector<bool> stop;
  // Records each show or hide of the stop button; the expected sequence is shown, shown, hidden.
  opt.stopButton = [&](bool shown) { stop.push_back(shown); };
  ComLoadResult r = ComLoadResult::Failed;
  RunOff([&] { r = RunComLoad(loader, opt); });

  EXPECT_EQ(r, ComLoadResult::Loaded);
  auto disk = plc.Disk();
  EXPECT_EQ(disk.size(), 3u);
  for (const char* f : {"device.ziv", "ziv.exe", "autoexec.bat"}) EXPECT_EQ(disk[f], h.Read(std::string("DiskPLC/") + f)) << f;
  EXPECT_EQ(sink.questions, "Выполнить запись программы в контроллер?\n");
  ExpectInOrder(sink.lines, {"Поиск работающего модуля...", " - нет", "Подготовка данных к загрузке...", " - ок",
                             "Останов программы...", "Идентификация платформы ICPCON I-7188XA MiniOS7 ver 1.xx...",
                             " - ок", "Очистка диска...", " - ок", "Загрузка файла " + DiskFile("device.ziv") + "...",
                             " - ок", "Загрузка файла " + DiskFile("ziv.exe") + "...", " - ок",
                             "Загрузка файла " + DiskFile("autoexec.bat") + "...", " - ок",
                             "Перезагрузка контроллера...", " - ок", "Ожидание запуска упр. программы...", "",
                             "Morvantis runtime", "Platform detected: I-7188XA", "", "Контроль работы упр. программы...",
                             "Загрузка выполнена!"});
  EXPECT_EQ(stop, (std::vector<bool>{true, true, false}));
  ExpectReleased(plc);
}

TEST_F(ComLoaderTest, FullLoadIntoRomDos) {
  PtyController plc(PtyController::Os::RomDos);
  plc.Start();
  console.SetPort(plc.Device());
  TLoaderA7188 loader(console);
  ComLoadResult r = ComLoadResult::Failed;
  ComLoadOptions opt;
  opt.monitorLimitMs = 20000;
  RunOff([&] { r = RunComLoad(loader, opt); });

  EXPECT_EQ(r, ComLoadResult::Loaded);
  // QuitSent is polled with Eventually rather than checked once.
  EXPECT_TRUE(test::Eventually([&] { return plc.QuitSent(); }));
  // The ROM image is the three files concatenated in this order, and the temporary ROM-DISK.IMG
  // must be gone from the home afterwards.
  EXPECT_EQ(plc.RomImage(), h.Read("DiskPLC/device.ziv") + h.Read("DiskPLC/ziv.exe") + h.Read("DiskPLC/autoexec.bat"));
  EXPECT_FALSE(h.Exists("ROM-DISK.IMG"));
  ExpectInOrder(sink.lines, {"Идентификация платформы ICPCON I-7188 ROMDOS...", " - ок", "",
                             "Выполняется загрузка данных в контроллер...", " - ок", "", "Перезагрузка контроллера...",
                             " - ок", "Ожидание запуска упр. программы...", "Загрузка выполнена!"});
  ExpectReleased(plc);
}

TEST_F(ComLoaderTest, HotLoadCarriesTheRunTimeStateOver) {
  h.Write("DiskPLC/autoexec.bat", "");  // an empty file is uploaded too
  PtyController plc(PtyController::Os::MiniOs7v1, true);
  // The length 10 is given explicitly so the embedded '\x00' and the bytes after it stay in the
  // string; without it the constructor would stop at the NUL and keep only 3 characters.
  const std::string state("\x0D\xDC\xF0\x00 state", 10);
  // Block 0 holds the state to carry over; block 2 is given a status character.
  plc.operData = {{0, state}};
  plc.operStatus = {{2, '~'}};
  plc.Start();
  // This sink and console shadow the fixture's, so the later IsOpen check concerns this local
  // console.
  RecordingSink sink(Answer::Cancel);  // no saved values
  LoaderConsole console(h.folder(), p, sink);
  console.SetPort(plc.Device());
  TLoaderA7188xa loader(console);
  ComLoadOptions opt;
  opt.monitorLimitMs = 20000;
  // Picks a hot load whenever one is offered and cancels otherwise, so the test fails if hot
  // loading is not allowed.
  opt.choose = [](bool hotAllowed) { return hotAllowed ? LoadChoice::Hot : LoadChoice::Cancel; };
  ComLoadResult r = ComLoadResult::Failed;
  RunOff([&] { r = RunComLoad(loader, opt); });

  EXPECT_EQ(r, ComLoadResult::Loaded);
  auto files = plc.HotFiles();
  ASSERT_EQ(files.size(), 3u);
  for (const char* f : {"device.ziv", "ziv.exe", "autoexec.bat"}) EXPECT_EQ(files[f], h.Read(std::string("DiskPLC/") + f)) << f;
  // The data written back after the restart must equal what was read before it: block 0 with the
  // same 10 bytes.
  EXPECT_EQ(plc.WrittenOperData(), (std::map<uint16_t, std::string>{{0, state}}));
  // Because the values question was answered Cancel, neither the project's device nor the console
  // marks operating data as read.
  EXPECT_FALSE(p.Dev(0)->OperDataValid);
  EXPECT_FALSE(console.operDataRead);
  ExpectInOrder(sink.lines,
                {"Модуль найден с работающей программой от 01-02-2024 10:11:12 123", "Подготовка данных к загрузке...",
                 " - ок", "Очистка диска...", " - ок", "Загрузка файла " + DiskFile("device.ziv") + "...", " - ок",
                 "Загрузка файла " + DiskFile("ziv.exe") + "...", " - ок",
                 "Загрузка файла " + DiskFile("autoexec.bat") + "...", " - ок", "Загрузка данных выполнена",
                 "Приостановка ПЛК...", " - ок", "Чтение оперативных данных из ПЛК...", " - ок",
                 "Старт перезагрузки ПЛК...", " - ок", "Ожидание запуска ПЛК...", " - ок",
                 "Запись оперативных данных в ПЛК...", " - ок", "Запуск ПЛК...", " - ок",
                 "Загрузка на ходу выполнена успешно!", "", "", "Контроль работы упр. программы...",
                 "Загрузка выполнена!"});
  // The run-time steps in their order, each block asked once.
  std::vector<std::string> steps;
  // Only run-time commands are kept: those starting with '#', or R and W for reading and writing
  // blocks; c[0] expects every command to be non-empty.
  for (const auto& c : plc.Commands())
    if (c[0] == '#' || c[0] == 'R' || c[0] == 'W') steps.push_back(c);
  // Gives the index of the first equal entry, or steps.size() when there is none.
  auto at = [&](const std::string& s) { return std::find(steps.begin(), steps.end(), s) - steps.begin(); };
  EXPECT_LT(at("#PREPARETOUPLOAD"), at("#PAUSE"));
  EXPECT_LT(at("#PAUSE"), at("R0000"));
  EXPECT_LT(at("R0002"), at("#RESETSUSP"));
  EXPECT_LT(at("#RESETSUSP"), at("#MODE"));
  EXPECT_LT(at("#MODE"), at("W"));
  EXPECT_LT(at("W"), at("#RUN"));
  // The operating data is written back in a single W command.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "W"), 1);
  EXPECT_FALSE(console.IsOpen());
  EXPECT_FALSE(plc.PortOpen());
  test::ExpectQuietAfter(plc);
}

// The ROM-DOS loader is pointed at a MiniOS7 controller; a time scale of 0.1 shortens its waits so
// the failed tries finish quickly.
TEST_F(ComLoaderTest, ThePlatformsOwnFailuresEndTheSequence) {
  // A MiniOS7 controller is no ROM-DOS: its prompt never comes.
  PtyController plc(PtyController::Os::MiniOs7v1);
  plc.Start();
  console.SetPort(plc.Device());
  console.SetTimeScale(0.1);
  TLoaderA7188 loader(console);
  ComLoadResult r = ComLoadResult::Loaded;
  RunOff([&] { r = RunComLoad(loader, {}); });
  EXPECT_EQ(r, ComLoadResult::Failed);
  ExpectInOrder(sink.lines, {"Идентификация платформы ICPCON I-7188 ROMDOS...", " - платформа не найдена!"});
  // Five tries at three asterisks each give 15.
  EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), '*'), 5 * 3);  // "***" per failed try
  ExpectReleased(plc);

  // A second console on a path that does not exist fails at the first step with the "port busy or
  // missing" line.
  RecordingSink s2;
  LoaderConsole missing(h.folder(), p, s2);
  missing.SetPort(h / "no-such-tty");
  TLoaderA7188xa xa(missing);
  RunOff([&] { r = RunComLoad(xa, {}); });
  EXPECT_EQ(r, ComLoadResult::Failed);
  EXPECT_EQ(s2.lines, "Поиск работающего модуля...\nПорт " + (h / "no-such-tty") + " занят или не существует!\n");
}

// "Прервать" pressed when the log reaches a line.
class StopAtSink : public RecordingSink {
 public:
  // Answers Ok to every question and requests the cancel when the logged line equals at_.
  explicit StopAtSink(std::string at) : RecordingSink(Answer::Ok), at_(std::move(at)) {}
  void Log(const std::string& line) override {
    // The line is recorded before the cancel, so the matched step itself appears in the log.
    RecordingSink::Log(line);
    if (line == at_) RequestCancel();
  }

 private:
  std::string at_;
};

// A stop ends the load at the step it comes to, says so, sends nothing of
// the steps after it and releases the port.
TEST_F(ComLoaderTest, StopEndsTheLoadAtEveryStep) {
  const struct {
    std::string at;
    const char* neverLogged;  // the step after the stop
    const char* neverSent;    // what the controller must not receive
  } cases[] = {
      {"Подготовка данных к загрузке...", "Останов программы...", "del"},
      {"Идентификация платформы ICPCON I-7188XA MiniOS7 ver 1.xx...", "Очистка диска...", "del"},
      {"Загрузка файла " + DiskFile("ziv.exe") + "...", "Перезагрузка контроллера...", "reset"},
  };
  // A fresh controller, sink and console are built for each case so that each stop starts from an
  // untouched line.
  for (const auto& c : cases) {
    PtyController plc(PtyController::Os::MiniOs7v1);
    plc.Start();
    StopAtSink s(c.at);
    LoaderConsole con(h.folder(), p, s);
    con.SetPort(plc.Device());
    con.SetTimeScale(0.25);
    TLoaderA7188xa loader(con);
    ComLoadResult r = ComLoadResult::Loaded;
    RunOff([&] { r = RunComLoad(loader, {}); });
    EXPECT_EQ(r, ComLoadResult::Failed) << c.at;
    // Whatever the step, the log ends with the "load interrupted" line.
    EXPECT_TRUE(EndsWith(s.lines, "Загрузка прервана.\n")) << s.lines;
    EXPECT_EQ(s.lines.find(c.neverLogged), std::string::npos) << c.at << "\n" << s.lines;
    // Every command the controller received is compared whole with the forbidden one.
    for (const auto& cmd : plc.Commands()) EXPECT_NE(cmd, c.neverSent) << c.at;
    EXPECT_FALSE(con.IsOpen());
    EXPECT_FALSE(plc.PortOpen());
    test::ExpectQuietAfter(plc);
  }
}

// The search for a running program on a line where nothing answers (five
// questions of a second each, and as long again to clear the line) ends when
// "Прервать" is pressed during it.
TEST_F(ComLoaderTest, StopEndsTheSearchOnASilentLine) {
  PtyController plc(PtyController::Os::MiniOs7v1);
  // With the mute fault the controller answers nothing; the stopper thread waits for its first
  // received byte and only then requests the cancel, so the stop lands during the search.
  plc.SetFaults({.mute = true});
  plc.Start();
  console.SetPort(plc.Device());
  TLoaderA7188xa loader(console);
  ComLoadResult r = ComLoadResult::Loaded;
  std::thread stopper([&] {
    test::Eventually([&] { return plc.BytesReceived() > 0; });
    sink.RequestCancel();
  });
  RunOff([&] { r = RunComLoad(loader, {}); });
  stopper.join();
  EXPECT_EQ(r, ComLoadResult::Failed);
  EXPECT_EQ(sink.lines, "Поиск работающего модуля...\nЗагрузка прервана.\n");
  // At 8 bytes per question, 40 bytes would be all five; receiving fewer shows the search ended
  // early.
  EXPECT_LT(plc.BytesReceived(), 5u * 8);  // fewer than the five "#PROGID" questions
  ExpectReleased(plc);
}

// Without the installed build files nothing reaches the controller: one
// error names them, and the log says that the load did not start.
TEST_F(ComLoaderTest, MissingBuildFilesStopTheLoadBeforeAnythingIsSent) {
  // Removing one build script and one disk file must stop the load before the port is touched.
  std::filesystem::remove(h / "Progs/i7188xa2/go.bat");
  std::filesystem::remove(h / "DiskPLC/autoexec.bat");
  PtyController plc(PtyController::Os::MiniOs7v2);
  plc.Start();
  console.SetPort(plc.Device());
  TLoaderA7188xa2 loader(console);
  ComLoadResult r = ComLoadResult::Loaded;
  RunOff([&] { r = RunComLoad(loader, {}); });
  EXPECT_EQ(r, ComLoadResult::Failed);
  // The single question is exactly the MissingBuildInputs text for this platform plus a newline,
  // and it names both removed files.
  EXPECT_EQ(sink.questions, MissingBuildInputs(h.folder(), I7188Platform::MiniOs7v2) + "\n");
  EXPECT_NE(sink.questions.find(h / "Progs/i7188xa2/go.bat"), std::string::npos);
  EXPECT_NE(sink.questions.find(h / "DiskPLC/autoexec.bat"), std::string::npos);
  EXPECT_EQ(sink.lines, "Загрузка не начата: не установлены средства сборки программы ПЛК.\n");
  // Zero bytes received and a closed port show that nothing was sent.
  EXPECT_EQ(plc.BytesReceived(), 0u);
  EXPECT_FALSE(plc.PortOpen());
}

// A block refused 4 times still gets through and one refused 5 times fails; 2 unanswered blocks
// are also recovered.
TEST_F(ComLoaderTest, MiniOsLoadBlocksAreRepeatedFiveTimesAtMost) {
  const struct {
    test::Faults faults;
    bool ok;
  } cases[] = {
      {{.nakBlocks = 4}, true},
      {{.nakBlocks = 5}, false},
      {{.silentBlocks = 2}, true},
  };
  // A 600-byte file written once is used by every case.
  h.Write("DiskPLC/f.bin", LoaderHome::ZivBinary(600));
  for (const auto& c : cases) {
    PtyController plc(PtyController::Os::MiniOs7v1);
    plc.SetFaults(c.faults);
    plc.Start();
    RecordingSink s;
    LoaderConsole con(h.folder(), p, s);
    con.SetPort(plc.Device());
    con.SetTimeScale(0.1);
    TLoaderA7188xa loader(con);
    // Starts as the opposite of the expected result, so only an actual assignment can make the
    // check pass.
    bool ok = !c.ok;
    RunOff([&] {
      // TransferFile is called alone here, so the test opens the console at 115200 itself and
      // closes it afterwards.
      con.Open(kSpeed115200);
      ok = loader.TransferFile(h / "DiskPLC/f.bin");
      con.Close();
    });
    EXPECT_EQ(ok, c.ok) << c.faults.nakBlocks << " " << c.faults.silentBlocks;
    EXPECT_EQ(s.lines.find("Ошибка передачи блока данных!") != std::string::npos, !c.ok);
    if (c.ok) {
      EXPECT_EQ(plc.Disk()["f.bin"], LoaderHome::ZivBinary(600));
    }
  }
}

// "twelve_c.txt" has 12 characters and is accepted; "thirteen_.txt" has 13 and is refused with an
// error and never reaches the disk.
TEST_F(ComLoaderTest, MiniOsFileNamesAndEmptyFiles) {
  PtyController plc(PtyController::Os::MiniOs7v2);
  plc.Start();
  console.SetPort(plc.Device());
  console.SetTimeScale(0.1);
  TLoaderA7188xa2 loader(console);
  h.Write("DiskPLC/empty.bat", "");
  h.Write("DiskPLC/twelve_c.txt", "12");
  h.Write("DiskPLC/thirteen_.txt", "13");
  // thirteen starts true, so the expected false must come from TransferFile.
  bool empty = false, twelve = false, thirteen = true;
  RunOff([&] {
    console.Open(kSpeed115200);
    empty = loader.TransferFile(h / "DiskPLC/empty.bat");
    twelve = loader.TransferFile(h / "DiskPLC/twelve_c.txt");
    thirteen = loader.TransferFile(h / "DiskPLC/thirteen_.txt");
    console.Close();
  });
  EXPECT_TRUE(empty);
  EXPECT_TRUE(twelve);
  EXPECT_FALSE(thirteen);
  auto disk = plc.Disk();
  EXPECT_EQ(disk.count("empty.bat"), 1u);
  EXPECT_EQ(disk["twelve_c.txt"], "12");
  EXPECT_EQ(disk.count("thirteen_.txt"), 0u);
  EXPECT_NE(sink.lines.find("Ошибка: имя файла больше допустимого размера - thirteen_.txt\n"), std::string::npos);
  // The empty file went as its header block alone.
  auto cmds = plc.Commands();
  // Only the header command is looked for; the next command is checked not to be a repeat of it.
  auto hdr = std::find(cmds.begin(), cmds.end(), "header empty.bat 29");
  ASSERT_NE(hdr, cmds.end());
  EXPECT_NE(*(hdr + 1), "header empty.bat 29");
  ExpectReleased(plc);
}

TEST_F(ComLoaderTest, RomDosImageBlocksAndTheirRepeats) {
  const struct {
    test::Faults faults;
    bool ok;
  } cases[] = {{{}, true}, {{.nakBlocks = 10}, true}, {{.nakBlocks = 11}, false}};
  // ROM-DISK.IMG is written again in each case because the load removes it, whether it succeeds or
  // fails, as checked below.
  for (const auto& c : cases) {
    h.Write("ROM-DISK.IMG", LoaderHome::ZivBinary(256));
    PtyController plc(PtyController::Os::RomDos);
    plc.SetFaults(c.faults);
    plc.Start();
    RecordingSink s;
    LoaderConsole con(h.folder(), p, s);
    con.SetPort(plc.Device());
    TLoaderA7188 loader(con);
    bool ok = !c.ok;
    RunOff([&] { ok = loader.WriteProgram(); });
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_TRUE(test::Eventually([&] { return plc.QuitSent(); }));
    }
    EXPECT_FALSE(h.Exists("ROM-DISK.IMG"));
    EXPECT_EQ(s.lines.find("Ошибка передачи данных!") != std::string::npos, !c.ok);
    if (c.ok) {
      // 256 bytes go as 255 and 1.
      EXPECT_EQ(plc.RomImage(), LoaderHome::ZivBinary(256));
      auto cmds = plc.Commands();
      // With 256 bytes, the last two commands are a 255-byte block and a 1-byte block.
      EXPECT_EQ(std::vector<std::string>(cmds.end() - 2, cmds.end()), (std::vector<std::string>{"block 255", "block 1"}));
    }
    ExpectReleased(plc);
    // The quit command is sent only when all blocks went through.
    EXPECT_EQ(plc.QuitSent(), c.ok);  // no "Q" after a failed block
  }
}

TEST_F(ComLoaderTest, HotUploadRepeatsAndGivesUp) {
  const struct {
    test::Faults faults;
    bool ok;
    int repeats;  // "command repeat" lines
  } cases[] = {
      {{.badCrcAnswers = 3}, true, 0},  // broken answers are asked again silently
      {{.wrongStatus = 1}, true, 1},
      {{.wrongStatus = 20}, false, 20},
  };
  for (const auto& c : cases) {
    PtyController plc(PtyController::Os::MiniOs7v1, true);
    plc.SetFaults(c.faults);
    plc.Start();
    RecordingSink s;
    LoaderConsole con(h.folder(), p, s);
    con.SetPort(plc.Device());
    TLoaderA7188xa loader(con);
    bool ok = !c.ok;
    RunOff([&] {
      con.Open(kSpeed57600);
      ok = loader.UploadFile(h / "DiskPLC/ldr.exe");
      con.Close();
    });
    EXPECT_EQ(ok, c.ok) << s.lines;
    size_t repeats = 0;
    // Counts every occurrence; ++at moves past the start of each match so the same one is not
    // counted twice.
    for (size_t at = 0; (at = s.lines.find("command repeat: # pos=00000000\n", at)) != std::string::npos; ++at) ++repeats;
    EXPECT_EQ(repeats, static_cast<size_t>(c.repeats));
    EXPECT_EQ(s.lines.find(" - передача данных прервана!") != std::string::npos, !c.ok);
    if (c.ok) {
      EXPECT_EQ(plc.HotFiles()["ldr.exe"], h.Read("DiskPLC/ldr.exe"));
    }
  }

  // A silent controller: the upload command goes unanswered 20 times.
  PtyController mute(PtyController::Os::MiniOs7v1, true);
  mute.SetFaults({.mute = true});
  mute.Start();
  console.SetPort(mute.Device());
  // A time scale of 0.02 keeps the 20 unanswered waits short.
  console.SetTimeScale(0.02);
  TLoaderA7188xa loader(console);
  bool ok = true;
  RunOff([&] {
    console.Open(kSpeed57600);
    ok = loader.UploadFile(h / "DiskPLC/ldr.exe");
    console.Close();
  });
  EXPECT_FALSE(ok);
  EXPECT_NE(sink.lines.find(" - нет ответа!\n"), std::string::npos);
  // 20 tries of 38 bytes each give 760 bytes.
  EXPECT_EQ(mute.BytesReceived(), 20u * 38);  // the 37-character command and CR, 20 times
  ExpectReleased(mute);
}

TEST_F(ComLoaderTest, StopTriesTheOtherSpeed) {
  // The project sets 115200 for this port while the running program listens at 57600, so the first
  // STOP goes unanswered and the loader has to switch speed.
  p.Settings.ComBaud[3] = "115200";
  PtyController plc(PtyController::Os::MiniOs7v1, true);
  plc.runtimeSpeed = 57600;
  plc.Start();
  console.SetPort(plc.Device());
  console.SetTimeScale(0.1);
  TLoaderA7188xa loader(console);
  bool ok = false;
  RunOff([&] { ok = loader.StopPLC(); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(sink.lines,
            "Останов ПЛК...\n"
            " - команда STOP не обработана... Попытка перейти на другую скорость обмена...\n"
            "Останов ПЛК...\n - ок\n\n");
  // The controller must actually stop running, which may happen after StopPLC returns.
  EXPECT_TRUE(test::Eventually([&] { return !plc.Running(); }));
  ExpectReleased(plc);
}

TEST_F(ComLoaderTest, IdentificationAsksEveryLoaderInTurn) {
  PtyController plc(PtyController::Os::MiniOs7v2);
  plc.Start();
  console.SetPort(plc.Device());
  auto loaders = MakeComLoaders(console);
  std::vector<TLoaderABase*> list;
  for (auto& l : loaders) list.push_back(l.get());
  TLoaderABase* found = nullptr;
  RunOff([&] { found = IdentifyPlatform(console, list); });
  // Every loader is asked in turn; the MiniOS7 v2 controller is recognized by the third in the
  // list, and its banner is logged between "---" lines.
  ASSERT_EQ(found, list[2]);
  EXPECT_EQ(sink.lines,
            "Определение платформы...\nПлатформа определена: ICPCON I-7188XA MiniOS7 ver 2.xx\n---\n"
            "ICP_DAS MiniOS7 for I-7188XA Ver. 2.05, build 001\r\nCommands: DIR DEL LOAD RESET RUN\r\n---\n");
  ExpectReleased(plc);

  // With a program running, no loader's question is answered, so IdentifyPlatform returns null and
  // logs advice to stop the controller first.
  PtyController none(PtyController::Os::MiniOs7v1, true);  // a running program answers no console
  none.Start();
  RecordingSink s;
  LoaderConsole con(h.folder(), p, s);
  con.SetPort(none.Device());
  con.SetTimeScale(0.2);
  auto again = MakeComLoaders(con);
  std::vector<TLoaderABase*> l2;
  for (auto& l : again) l2.push_back(l.get());
  RunOff([&] { found = IdentifyPlatform(con, l2); });
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(s.lines,
            "Определение платформы...\nПлатформа не определена. Если ПЛК работает, попробуйте выполнить "
            "\"Стоп ПЛК\", после чего снова запустить определение платформы.\n");
}

}  // namespace
}  // namespace mv
