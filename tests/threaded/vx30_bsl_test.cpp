// The bootstrap loader against a stand-in of the chip's BSL on a pseudo-terminal.
#include <gtest/gtest.h>

#include <mutex>

#include "Vx30Support.h"
#include "platform/Fs.h"
#include "platform/OperationSink.h"
#include "text/Cp1251.h"
#include "text/Str.h"
#include "vx30/TexasBsl.h"
#include "vx30/TexasProject.h"
#include "vx30/VxBuild.h"
#include "platform/OperationRunner.h"

namespace mv {
namespace {

using test::BslStandIn;

// Keeps the log lines; can ask for a stop when a given line is logged.
class LogSink : public OperationSink {
 public:
  // Logging locks because the loader may log from another thread, as in AbortDuringTheWrite.
  // Cancel is requested inside Log, so it takes effect right after the stopAt line is logged.
  void Log(const std::string& line) override {
    std::lock_guard<std::mutex> l(mu_);
    lines_.push_back(line);
    if (!stopAt.empty() && line == stopAt) RequestCancel();
  }
  // Every question is answered No.
  Answer Ask(const std::string&, Buttons) override { return Answer::No; }
  // Returns a copy, so callers can iterate without holding the lock.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> l(mu_);
    return lines_;
  }
  // The step lines and their results, without chunk and trace lines.
  std::vector<std::string> steps() {
    // Drops chunk lines, which start with a hex digit and have a colon at index 4, such as "F000:
    // 09 10 17 1E 25". It also drops trace lines starting with "(". Empty lines are kept.
    std::vector<std::string> out;
    for (const auto& s : lines())
      if (s.empty() || !IsHexDigit(s[0]) || s.size() < 5 || s[4] != ':')
        if (s.empty() || s[0] != '(') out.push_back(s);
    return out;
  }
  std::string text() {
    std::string t;
    for (const auto& s : lines()) t += s + "\n";
    // Log lines are Windows-1251, so the joined text is turned into UTF-8 for readable failure
    // messages.
    return cp1251::toUtf8(t);
  }
  std::string stopAt;

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Writes blocks in the loader's text form: an "@" line with a four-digit hex address, then bytes
// 16 to a line, with "q" at the end. A 5-byte block at F000 with seed 9 gives "@F000\n09 10 17 1E
// 25\nq\n".
std::string ImageText(const std::vector<TTexasBlock>& blocks) {
  std::string t;
  for (const auto& b : blocks) {
    t += "@" + Hex4(b.Address) + "\n";
    for (size_t i = 0; i < b.Size(); ++i) t += Hex2(b.Data[i]) + ((i % 16 == 15 || i + 1 == b.Size()) ? "\n" : " ");
  }
  return t + "q\n";
}

TTexasBlock Pattern(uint16_t addr, size_t n, uint8_t seed) {
  TTexasBlock b{addr, {}};
  // Byte i is seed + 7*i, cut to 8 bits: seed 9 gives 09 10 17 1E 25.
  for (size_t i = 0; i < n; ++i) b.Data.push_back(static_cast<uint8_t>(seed + i * 7));
  return b;
}

// Two blocks: 500 bytes at an odd address (chunks of 240, 240, 20) and a short odd one.
TTexasProject TwoBlocks() {
  TTexasProject img;
  img.LoadText(ImageText({Pattern(0x2001, 500, 3), Pattern(0xF000, 5, 9)}));
  return img;
}

// The return code and the log of one load.
struct Load {
  int rc = 0;
  LogSink sink;
};

void RunLoad(BslStandIn& bsl, const TTexasProject& img, Load& out, const std::string& patch = "", bool trace = false) {
  bsl.Start();
  TTexasBSLLoader loader;
  loader.SetPort(ProgramFolder(), bsl.device());
  loader.SetResetPauseMs(0);
  loader.SetTrace(trace);
  loader.SetPatchPath(patch);
  out.rc = loader.LoadImage(img, out.sink);
  bsl.Stop();
}

TEST(Vx30Bsl, WritesAndChecksAnImage) {
  BslStandIn bsl;
  TTexasProject img = TwoBlocks();
  Load l;
  RunLoad(bsl, img, l);
  ASSERT_EQ(l.rc, 0) << l.sink.text();
  const std::vector<std::string> steps = {
      "Очистка памяти...",  "Ok.", "Проверка пароля...", "Ok.", "Проверка версии BSL...", "Ok.",
      "BSL Ver = 01.11",    "Проверка чистоты...", "Ok.", "Ok.", "Запись программы...", "Ok.", "Ok.",
      "Проверка программы...", "Ok.", "Ok.", "Запуск программы..."};
  EXPECT_EQ(l.sink.steps(), steps) << l.sink.text();
  for (const auto& b : img.Blocks()) EXPECT_EQ(bsl.Memory(b.Address, b.Size()), b.Data);
  // The block starts at odd 0x2001, so the first write starts one byte early with 0xFF in front.
  EXPECT_EQ(bsl.Memory(0x2000, 1)[0], 0xFF);  // the fill byte in front of the odd start
  EXPECT_TRUE(bsl.PortClosed());

  // The writes: chunks of 240, 240 and 20 bytes, each aligned to whole words.
  std::vector<std::pair<unsigned, unsigned>> writes;
  // Keeps address and length of each data write. The first chunk holds 240 bytes from 0x2001, plus
  // the fill byte gives 241, rounded up to 242 from 0x2000. The next starts at 0x2001+240, so it
  // begins one byte early at 0x20F0. The 20-byte tail becomes 22 bytes at 0x21E0, and 5 bytes at
  // 0xF000 become 6.
  for (const auto& f : bsl.frames())
    if (f.cmd == kBslRxData) writes.emplace_back(f.addr, f.len);
  const std::vector<std::pair<unsigned, unsigned>> want = {{0x2000, 242}, {0x20F0, 242}, {0x21E0, 22}, {0xF000, 6}};
  EXPECT_EQ(writes, want);
  auto frames = bsl.frames();
  ASSERT_GE(frames.size(), 3u);
  // The first three frames are mass erase, password and a read from 0x0FFA, in that order.
  EXPECT_EQ(frames[0].cmd, kBslMassErase);
  EXPECT_EQ(frames[1].cmd, kBslRxPassword);
  EXPECT_EQ(frames[2].cmd, kBslTxData);
  EXPECT_EQ(frames[2].addr, 0x0FFA);
  // The chunk lines show address and bytes.
  auto lines = l.sink.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "F000:  09 10 17 1E 25"), lines.end());
}

TEST(Vx30Bsl, OldVersionsLoadThePatchFirst) {
  test::TempDir dir;
  std::string patch = dir / "patch.txt";
  WriteFileAtomic(patch, "@0220\n31 40 20 02 B0 12\nq\n");
  BslStandIn bsl;
  bsl.versionLo = 0x10;
  TTexasProject img = TwoBlocks();
  Load l;
  RunLoad(bsl, img, l, patch);
  ASSERT_EQ(l.rc, 0) << l.sink.text();
  const std::vector<std::string> head = {"Очистка памяти...", "Ok.", "Проверка пароля...", "Ok.",
                                         "Проверка версии BSL...", "Ok.", "BSL Ver = 01.10", "Необходим патч.",
                                         "Старт с $C22...", "Ok.", "Проверка пароля...", "Ok.", "Загрузка патча...",
                                         "Ok.", "Проверка патча...", "Ok.", "Проверка чистоты..."};
  auto steps = l.sink.steps();
  ASSERT_GE(steps.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  auto lines = l.sink.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0220:  31 40 20 02 B0 12"), lines.end());
  EXPECT_EQ(bsl.Memory(0x0220, 6), (std::vector<uint8_t>{0x31, 0x40, 0x20, 0x02, 0xB0, 0x12}));
  for (const auto& b : img.Blocks()) EXPECT_EQ(bsl.Memory(b.Address, b.Size()), b.Data);
  // Every read or write of the program starts the patch first.
  auto frames = bsl.frames();
  int program = 0;
  // Every data read or write at 0x1100 or above must come straight after a LoadPc to 0x0220, where
  // the patch was written.
  for (size_t i = 0; i < frames.size(); ++i)
    if ((frames[i].cmd == kBslRxData || frames[i].cmd == kBslTxData) && frames[i].addr >= 0x1100) {
      ++program;
      ASSERT_GT(i, 0u);
      EXPECT_EQ(frames[i - 1].cmd, kBslLoadPc);
      EXPECT_EQ(frames[i - 1].addr, 0x0220);
    }
  // The 4 chunks are three from the first block and one from the second.
  EXPECT_EQ(program, 12);  // 4 chunks read blank, written, read back
}

TEST(Vx30Bsl, FailuresEndWithTheirMessageAndAClosedPort) {
  struct Case {
    const char* name;
    std::function<void(BslStandIn&)> fault;
    std::vector<std::string> tail;  // the last step lines
  };
  const Case cases[] = {
      {"erase refused", [](BslStandIn& b) { b.nakCommand = kBslMassErase; }, {"Очистка памяти...", "Ошибка!"}},
      {"password refused", [](BslStandIn& b) { b.nakCommand = kBslRxPassword; }, {"Проверка пароля...", "Ошибка!"}},
      {"silence", [](BslStandIn& b) { b.silentAfterFrames = 2; },
       {"Проверка версии BSL...", "Ошибка! Нет ответа от BSL.", "Ошибка!"}},
      {"bad answer checksum", [](BslStandIn& b) { b.badReadChecksum = true; }, {"Проверка версии BSL...", "Ошибка!"}},
      {"not blank", [](BslStandIn& b) { b.stuckAddr = 0x2104; }, {"Проверка чистоты...", "Ошибка!"}},
      {"write refused", [](BslStandIn& b) { b.nakCommand = kBslRxData; }, {"Запись программы...", "Ошибка!"}},
      {"read-back differs", [](BslStandIn& b) { b.corruptWrites = true; },
       {"Проверка программы...", "Ошибка!"}},
      {"old version without a patch file", [](BslStandIn& b) { b.versionLo = 0x10; },
       {"Загрузка патча...", "Патч не найден или ошибка целостности файла."}},
  };
  for (const auto& c : cases) {
    BslStandIn bsl;
    c.fault(bsl);
    Load l;
    // The patch path never exists, which matters only to the old-version case.
    RunLoad(bsl, TwoBlocks(), l, "/nonexistent/patch.txt");
    EXPECT_EQ(l.rc, -1) << c.name;
    auto steps = l.sink.steps();
    ASSERT_GE(steps.size(), c.tail.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(steps.end() - static_cast<std::ptrdiff_t>(c.tail.size()), steps.end()), c.tail)
        << c.name << "\n" << l.sink.text();
    EXPECT_TRUE(bsl.PortClosed()) << c.name;
  }
}

// A device that cannot be opened gives -1 and one log line, with no steps attempted.
TEST(Vx30Bsl, PortThatCannotBeOpened) {
  LogSink sink;
  TTexasBSLLoader loader;
  loader.SetPort(ProgramFolder(), "/nonexistent/ttyX");
  EXPECT_EQ(loader.LoadImage(TwoBlocks(), sink), -1);
  EXPECT_EQ(sink.lines(), std::vector<std::string>{"Порт /nonexistent/ttyX занят или не существует!"});
}

TEST(Vx30Bsl, TraceShowsEveryFrameBothWays) {
  BslStandIn bsl;
  bsl.nakCommand = kBslRxPassword;
  Load l;
  RunLoad(bsl, TwoBlocks(), l, "", true);
  // Trace lines show bytes sent after "->" and bytes received after "<-", with the number of bytes
  // in parentheses. The password is refused here, so the run stops early.
  const std::vector<std::string> want = {"Очистка памяти...",
                                         "(10)-> 80 18 04 04 FE FF 06 A5 83 B9 ",
                                         "(1)<- 90 ",
                                         "Ok.",
                                         "Проверка пароля..."};
  auto lines = l.sink.lines();
  // The three extra lines are the password frame, its reply and the error.
  ASSERT_GE(lines.size(), want.size() + 3);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), want);
  // Only the start of the 42-byte password frame is compared.
  EXPECT_TRUE(StartsWith(lines[5], "(42)-> 80 10 24 24 E0 FF 20 00 FF FF")) << lines[5];
  EXPECT_EQ(lines[6], "(1)<- A0 ");
  EXPECT_EQ(lines[7], "Ошибка!");
}

// "Записать" on a thread of its own; the cancel request ("Прервать") makes the
// next exchange fail.
TEST(Vx30Bsl, AbortDuringTheWrite) {
  test::TempDir dir;
  std::string image = dir / "auto.txt";
  // The image file has a Name header in front of 2000 bytes at 0x4000, and RunBslWrite logs that
  // name as "Название: Линия".
  WriteFileAtomic(image, "Name: Линия\n" + ImageText({Pattern(0x4000, 2000, 1)}));
  BslStandIn bsl;
  bsl.Start();
  LogSink sink;
  sink.stopAt = "Запись программы...";
  BslWriteOptions opt;
  opt.imageFile = image;
  opt.port = bsl.device();
  opt.resetPauseMs = 0;
  int rc = -1;
  OperationRunner runner;
  // The write runs on the runner's thread. rc is captured by reference and read only after Join.
  ASSERT_TRUE(runner.Start([&] { rc = RunBslWrite(opt, sink); }));
  runner.Join();
  // A cancelled write returns 1, not the -1 that LoadImage failures give.
  EXPECT_EQ(rc, 1);
  bsl.Stop();
  auto steps = sink.steps();
  EXPECT_EQ(steps.front(), "Название: Линия");
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()),
            (std::vector<std::string>{"Запись программы...", "Ошибка!"}));
  for (const auto& f : bsl.frames()) EXPECT_NE(f.cmd, kBslRxData);
  EXPECT_TRUE(bsl.PortClosed());
}

}  // namespace
}  // namespace mv
