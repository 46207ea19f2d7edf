// Saved values and operational data over the serial console.
#include <gtest/gtest.h>

#include "I7188StandIn.h"
#include "LoaderHome.h"
#include "LoaderTestUtil.h"
#include "load_i7188/LoaderConsole.h"
#include "load_i7188/SaveValues.h"
#include "model/Project.h"

namespace mv {
namespace {

using test::LoaderHome;
using test::PtyController;
using test::RunOff;

class SerialValues : public ::testing::Test {
 protected:
  void SetUp() override {
    h.MakeProject(p);
    // Two CNT values in block 0 with indices 0 and 1, and one ODV value in block 2.
    plc.stored = {{"CNT", 0, 0, 0x10}, {"CNT", 0, 1, 0x20}, {"ODV", 2, 0, 0xFFFF}};
  }
  void Start(const test::Faults& f = {}) {
    // Faults must be set before Start so that they apply from the first answer; the console is
    // pointed at the pty device once it exists.
    plc.SetFaults(f);
    plc.Start();
    console.SetPort(plc.Device());
  }
  LoaderHome h;
  TProject p;
  PtyController plc{PtyController::Os::MiniOs7v1, true};
  RecordingSink sink;
  // Members are initialized in declaration order, so h, p and sink exist before the console is
  // built from them.
  LoaderConsole console{h.folder(), p, sink};
};

TEST_F(SerialValues, TheTableOfTheRunningProgram) {
  Start();
  const std::string file = h / "values.stb";
  int r = -1;
  RunOff([&] { r = GetSaveValuesSerial(console, file); });
  EXPECT_EQ(r, 0);
  // Each line holds the name, the block as four hex digits, the index as two and the value as
  // four, ended by CRLF.
  EXPECT_EQ(h.Read("values.stb"), "CNT;0000;00;0010\r\nCNT;0000;01;0020\r\nODV;0002;00;FFFF\r\n");
  EXPECT_EQ(sink.lines, "Получение сохраняемых значений в файл: \n    " + file +
                            "\n - Сохраняемые значения получены.\n\n");
  // The type name is asked once per block.
  auto cmds = plc.Commands();
  // The values span two blocks, 0 and 2, so exactly two 'N' commands are expected.
  EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const std::string& c) { return c[0] == 'N'; }), 2);
  // The console is closed again after the table is read.
  EXPECT_FALSE(console.IsOpen());
  test::ExpectQuietAfter(plc);
}

TEST_F(SerialValues, WrongAnswersAreAskedAgain) {
  // One bad CRC and one wrong key each cost one repeat, which appears in the log as "rpt 1".
  Start({.badCrcAnswers = 1, .wrongKey = 1});
  int r = -1;
  RunOff([&] { r = GetSaveValuesSerial(console, h / "values.stb"); });
  EXPECT_EQ(r, 0);
  EXPECT_NE(sink.lines.find("rpt 1: L0000\nrpt 1: S0000\n"), std::string::npos);
  EXPECT_EQ(h.Read("values.stb"), "CNT;0000;00;0010\r\nCNT;0000;01;0020\r\nODV;0002;00;FFFF\r\n");
}

TEST_F(SerialValues, ASilentControllerEndsTheTable) {
  Start({.mute = true});
  // The 0.02 time scale shortens each of the 40 waits.
  console.SetTimeScale(0.02);
  int r = -1;
  RunOff([&] { r = GetSaveValuesSerial(console, h / "values.stb"); });
  // A return of 2 comes with the "неправильный ответ" abort, after 20 repeats each of L0000 and
  // S0000.
  EXPECT_EQ(r, 2);
  std::string expected = "Получение сохраняемых значений в файл: \n    " + (h / "values.stb") + "\n";
  for (int i = 1; i <= 20; ++i) expected += "rpt " + std::to_string(i) + ": L0000\n";
  for (int i = 1; i <= 20; ++i) expected += "rpt " + std::to_string(i) + ": S0000\n";
  expected += "Прервано - неправильный ответ!\n\n";
  EXPECT_EQ(sink.lines, expected);
  EXPECT_FALSE(plc.PortOpen());
}

TEST_F(SerialValues, OperationalDataRoundTrip) {
  // The length argument keeps the embedded zero byte that a plain C string would cut off.
  const std::string state("\x0D\xDC\xF0\x0D\x00\x01", 6);
  plc.operData = {{0, state}, {2, "xyz"}};
  plc.operStatus = {{1, '~'}};
  // Each fault is logged once during the read, which still succeeds.
  Start({.badCrcAnswers = 1, .wrongAddress = 1});
  bool read = false, written = false;
  RunOff([&] {
    read = ReadOperData(console);
    written = WriteOperData(console);
  });
  EXPECT_TRUE(read);
  EXPECT_TRUE(written);
  EXPECT_EQ(sink.lines,
            "Чтение оперативных данных из ПЛК...\n"
            "- неправильный ответ!\n"
            "- неправильный адрес: 0000!=0001\n"
            " - ок\n"
            "Запись оперативных данных в ПЛК...\n"
            " - ок\n");
  // The data read back is exactly what gets written; block 1, which has only a status, is not
  // written.
  EXPECT_EQ(plc.WrittenOperData(), (std::map<uint16_t, std::string>{{0, state}, {2, "xyz"}}));
  // After the write, the read flag is cleared, so a new read is needed before the next write.
  EXPECT_FALSE(console.operDataRead);
  test::ExpectQuietAfter(plc);
}

TEST_F(SerialValues, WritingWithoutReadingSendsNothing) {
  Start();
  // Data marked valid in the project does not count as read; only a read through the console does.
  p.Dev(0)->OperData = "abc";
  p.Dev(0)->OperDataValid = true;
  bool ok = true;
  RunOff([&] { ok = WriteOperData(console); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(sink.lines, "Не выполнено чтение оперативных данных из ПЛК!\n");
  test::ExpectQuietAfter(plc);
  // The refusal comes before anything is sent on the port.
  EXPECT_EQ(plc.BytesReceived(), 0u);
}

TEST_F(SerialValues, AnUnknownStatusFailsTheReadAfterTwentyTries) {
  // 'X' is not a status the reader accepts, so every answer for block 1 fails.
  plc.operStatus = {{1, 'X'}};
  Start();
  bool ok = true;
  RunOff([&] { ok = ReadOperData(console); });
  EXPECT_FALSE(ok);
  size_t n = 0;
  for (size_t at = 0; (at = sink.lines.find("- ошибка запроса данных: X0001\n", at)) != std::string::npos; ++at) ++n;
  EXPECT_EQ(n, 20u);
  EXPECT_NE(sink.lines.find(" - Чтение оперативных данных из ПЛК не выполнено!\n"), std::string::npos);
  EXPECT_FALSE(console.operDataRead);
  // The pass ended at block 1: block 2 was never asked.
  auto cmds = plc.Commands();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "R0002"), 0);
}

}  // namespace
}  // namespace mv
