// The COM debug link against a controller's debug port on a pseudo-terminal,
// in both dialects: polling, retries, writes and their refusals, a port that
// cannot be opened, a device pulled out and put back, and polling one
// selected block.
#include <gtest/gtest.h>

#include <atomic>

#include "DebugStandIn.h"
#include "ModelUtil.h"
#include "OnlineTestUtil.h"
#include "model/Project.h"
#include "online/DebugSession.h"
#include "platform/Fs.h"
#include "platform/Ini.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::DebugStandIn;

struct LinkCase {
  const char* name;
  int platform;
  const char* com4Baud;
  DebugDialect dialect;
  int speed;  // the speed the controller listens at
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

const LinkCase kLinks[] = {
    {"Text57600", 0, "57600", DebugDialect::Text, 57600},
    {"Text115200", 2, "115200", DebugDialect::Text, 115200},
    {"Binary", 1, "115200", DebugDialect::Binary, 38400},
};

// Takes the link's news into the components until the next round is complete.
std::vector<DebugEvent> NextRound(TDebugSession& s) {
  auto first = s.Refresh();
  std::vector<DebugEvent> events = first.events;
  const uint64_t before = first.comRounds;
  bool done = test::WaitFor([&] {
    s.ComLink()->WaitUpdate(20);
    auto r = s.Refresh();
    events.insert(events.end(), r.events.begin(), r.events.end());
    return r.comRounds > before;
  });
  EXPECT_TRUE(done) << "no round completed";
  return events;
}

std::vector<std::string> Texts(const std::vector<DebugEvent>& events, DebugEventKind kind) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.kind == kind) out.push_back(e.text);
  return out;
}

class DebugComTest : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    p.Settings.PlatformId = GetParam().platform;
    p.Settings.ComBaud[3] = GetParam().com4Baud;
    trig = test::Add(p, "TRIG", "t");
    odv = test::Add(p, "ODV", "o");
    ASSERT_TRUE(trig && odv);
    // TRIG: Set refers to ODV's Output, Reset is a constant; ODV's Input is empty.
    trig->Comps[0].RefAddr = odv->Addr;
    trig->Comps[0].RefNum = 0;
    trig->Comps[1].RefAddr = kRefConst;
    plc.Set(odv->Addr, 0, 1);
    plc.Set(odv->Addr, 1, 500);
    plc.Set(odv->Addr, 2, 0xBEEF);
    plc.Set(trig->Addr, 0, 0);
    plc.Start();
    // A silent try costs 200 ms in both dialects instead of the text
    // dialect's second and the binary dialect's 100 ms: a busy machine
    // answers late, but not that late.
    s.comTimeScale = GetParam().dialect == DebugDialect::Text ? 0.2 : 2.0;
  }
  void StartLink(int periodMs = 20) { s.StartCom(DebugComSettings{plc.Device(), periodMs}); }
  std::string Request(uint16_t addr, uint8_t num) const {
    std::string r = DebugPollRequest(GetParam().dialect, addr, num);
    return GetParam().dialect == DebugDialect::Text ? r.substr(0, r.size() - 1) : r;  // the stand-in keeps lines without CR
  }

  test::ScratchFolder home;
  TProject p;
  TBaseDevice* trig = nullptr;
  TBaseDevice* odv = nullptr;
  DebugStandIn plc{GetParam().dialect, GetParam().speed};
  TDebugSession s{p, home.Folder()};
};

TEST_P(DebugComTest, PollsEveryComponentAndWritesValues) {
  std::atomic<int> notified{0};
  s.comNotify = [&] { ++notified; };
  s.SetComPollBlocks({trig->Addr, odv->Addr}, false);
  StartLink();
  auto events = NextRound(s);
  EXPECT_GT(notified.load(), 0);

  const TDevComp &set = trig->Comps[0], &reset = trig->Comps[1], &input = odv->Comps[0];
  const TDevComp &out = odv->Comps[1], &time = odv->Comps[2], &cnt = odv->Comps[3];
  EXPECT_EQ(s.InputCell(set, false), "1");
  EXPECT_EQ(s.InputCell(reset, false), "");  // a constant is not polled
  EXPECT_EQ(s.InputCell(input, false), "");  // the empty input: 0x7000 is refused
  EXPECT_EQ(s.OutputCell(out, false), "1");
  EXPECT_EQ(s.OutputCell(time, false), "500");
  EXPECT_EQ(s.OutputCell(cnt, false), "48879");  // unsigned 16 bits
  EXPECT_EQ(s.OutputCell(cnt, true), "BEEF");
  EXPECT_EQ(s.OutputCell(trig->Comps[2], false), "0");

  // The round in tree order; a refused request is tried 15 times.
  std::vector<std::string> want{Request(odv->Addr, 0), Request(trig->Addr, 0)};
  want.insert(want.end(), 15, Request(kRefEmpty, 0));
  for (uint8_t n : {0, 1, 2}) want.push_back(Request(odv->Addr, n));
  auto got = plc.Received();
  ASSERT_GE(got.size(), want.size());
  got.resize(want.size());
  EXPECT_EQ(got, want);

  auto status = Texts(events, DebugEventKind::Status);
  ASSERT_GE(status.size(), 1u);
  EXPECT_EQ(status[0], "Режим отладки через " + plc.Device() + " включен");
  events = NextRound(s);
  status = Texts(events, DebugEventKind::Status);
  ASSERT_FALSE(status.empty());
  EXPECT_TRUE(StartsWith(status.back(), "Время опроса 6 тегов схемы = ")) << status.back();
  EXPECT_TRUE(EndsWith(status.back(), ", c")) << status.back();

  // Decimal and hexadecimal entry; the controller checks each command's sum.
  struct Write {
    int comp;
    const char* text;
    bool hex;
    uint8_t num;
    uint16_t value;
  } writes[] = {{1, "255", false, 0, 255}, {2, "1F", true, 1, 31}, {3, "-1", false, 2, 0xFFFF}};
  for (const auto& w : writes) {
    ASSERT_TRUE(s.CanWrite(odv->Addr, w.comp));
    auto req = s.Write(odv->Addr, w.comp, w.text, w.hex);
    ASSERT_TRUE(req.ok) << req.message;
    std::string message;
    EXPECT_TRUE(s.WaitWrite(req, 20000, message)) << message;
    EXPECT_EQ(message, "Запись значения тэга " + Hex4(odv->Addr) + "." + Hex2(w.num) + " = " + w.text + " выполнена");
    EXPECT_EQ(plc.Get(odv->Addr, w.num), w.value);
  }
  EXPECT_EQ(plc.BadRequests(), 0);
  NextRound(s);
  EXPECT_EQ(s.OutputCell(out, true), "FF");
  EXPECT_EQ(s.OutputCell(time, false), "31");

  // Refused before anything is sent.
  auto bad = s.Write(odv->Addr, 1, "70000", false);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.message, "Значение 70000 не помещается в 16 бит");
  EXPECT_FALSE(s.Write(odv->Addr, 0, "1", false).ok);  // an input

  s.StopCom();
  EXPECT_FALSE(s.ComOn());
  EXPECT_TRUE(test::WaitFor([&] { return !plc.PortOpen(); }));
  EXPECT_EQ(plc.Writes().size(), 3u);
}

TEST_P(DebugComTest, BadRepliesAreTriedAgainUntilTheFifteenthTry) {
  const bool binary = GetParam().dialect == DebugDialect::Binary;
  struct Case {
    const char* name;
    DebugStandIn::Faults faults;
    bool valid;
    size_t requests;  // 0: at least three (stray bytes may cost a try more)
  } cases[] = {
      {"refused", {.refuse = 3}, true, 4},
      {"silent", {.silent = 2}, true, 3},
      {"malformed", {.malformed = 2}, true, 3},
      {"bad CRC", {.badCrc = 2}, true, binary ? 3u : 1u},  // text replies carry no sum
      {"line noise", {.noise = 2}, true, 0},
      {"silent throughout", {.silent = 15}, false, 15},
  };
  // One round per start: the link then waits out its period.
  s.SetComPollItems({{odv->Addr, 2, odv->Addr, 1}}, false);
  StartLink(60000);
  NextRound(s);
  ASSERT_EQ(s.OutputCell(odv->Comps[2], false), "500");
  for (const auto& c : cases) {
    // A round that starts with the faults in place.
    s.StopCom();
    plc.SetFaults(c.faults);
    const size_t before = plc.Received().size();
    StartLink(60000);
    NextRound(s);
    EXPECT_EQ(odv->Comps[2].OnlineValid != 0, c.valid) << c.name;
    const size_t sent = plc.Received().size() - before;
    if (c.requests)
      EXPECT_EQ(sent, c.requests) << c.name;
    else
      EXPECT_GE(sent, 3u) << c.name;
  }
  EXPECT_EQ(s.OutputCell(odv->Comps[2], false), "");
}

TEST_P(DebugComTest, AWriteIsDoneOnlyWhenTheControllerSaysSo) {
  const bool binary = GetParam().dialect == DebugDialect::Binary;
  struct Case {
    const char* name;
    DebugStandIn::Faults faults;
    const char* reason;
    bool taken;  // the controller took the value (only its reply went wrong)
  } cases[] = {
      {"refused", {.refuse = 1}, "ПЛК отказал в записи", false},
      {"silent", {.silent = 1}, "нет ответа ПЛК", false},
      {"malformed", {.malformed = 1}, "неверный ответ ПЛК", true},
      {"noise", {.noise = 1}, "неверный ответ ПЛК", true},
      {"bad CRC", {.badCrc = 1}, "ошибка контрольной суммы в ответе ПЛК", true},
  };
  s.SetComPollItems({}, false);
  StartLink();
  NextRound(s);
  uint16_t v = 100;
  for (const auto& c : cases) {
    if (!binary && std::string(c.name) == "bad CRC") continue;  // text replies carry no sum
    const std::string reason = c.reason;
    plc.SetFaults(c.faults);
    ++v;
    auto req = s.Write(odv->Addr, 1, std::to_string(v), false);
    ASSERT_TRUE(req.ok);
    std::string message;
    EXPECT_FALSE(s.WaitWrite(req, 20000, message)) << c.name;
    EXPECT_EQ(message, "Запись значения тэга " + Hex4(odv->Addr) + ".00 = " + std::to_string(v) + " не выполнена: " + reason)
        << c.name;
    EXPECT_EQ(plc.Get(odv->Addr, 0), c.taken ? v : 1) << c.name;
    plc.Set(odv->Addr, 0, 1);
    // The refresh still hands the outcome to the window.
    auto events = s.Refresh().events;
    auto failed = Texts(events, DebugEventKind::WriteFailed);
    EXPECT_EQ(failed, std::vector<std::string>{message}) << c.name;
    EXPECT_TRUE(Texts(events, DebugEventKind::WriteDone).empty()) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Dialects, DebugComTest, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// The device is pulled out and put back under the name the port setting
// gives (a link, as udev names a USB adapter): the values go invalid, the
// drop is told with its reason, the port is opened again after the back-off
// and polled as before.
TEST_P(DebugComTest, ADevicePulledOutAndPutBackIsPolledAgain) {
  const std::string link = home.Path() + "/ttyDEBUG";
  ASSERT_TRUE(plc.LinkAt(link));
  s.SetComPollBlocks({odv->Addr}, false);
  s.StartCom(DebugComSettings{link, 20});
  const TDevComp& time = odv->Comps[2];
  NextRound(s);
  EXPECT_EQ(s.OutputCell(time, false), "500");

  std::vector<DebugEvent> events;
  auto take = [&] {
    s.ComLink()->WaitUpdate(20);
    auto r = s.Refresh();
    events.insert(events.end(), r.events.begin(), r.events.end());
  };
  plc.Unplug();
  ASSERT_TRUE(test::WaitFor([&] {
    take();
    return !Texts(events, DebugEventKind::LinkDown).empty() && s.OutputCell(time, false).empty();
  }));
  EXPECT_EQ(Texts(events, DebugEventKind::LinkDown)[0],
            "Связь с портом " + link + " потеряна: устройство недоступно. Повтор через 0.5 с");
  plc.Set(odv->Addr, 1, 501);  // the time is the block's second value
  plc.Plug();
  ASSERT_TRUE(test::WaitFor([&] {
    take();
    return s.OutputCell(time, false) == "501";
  }));
  EXPECT_EQ(Texts(events, DebugEventKind::LinkUp), std::vector<std::string>{"Связь с портом " + link + " восстановлена"});
  EXPECT_TRUE(plc.PortOpen());
}

TEST(DebugComLink, APortThatCannotBeOpenedIsReportedAndNothingIsValid) {
  test::ScratchFolder home;
  MakeDirs(home.Path() + "/cfg");
  IniFile ini;
  ini.WriteString("SerialPorts", "COM7", home.Path() + "/no-such-device");
  ASSERT_TRUE(ini.Save(home.Path() + "/cfg/mv.ini"));
  TProject p;
  TBaseDevice* odv = test::Add(p, "ODV", "o");
  odv->Comps[1].OnlineValid = 1;  // from an earlier session
  TDebugSession s(p, home.Folder());
  s.SetComPollBlocks({odv->Addr}, false);
  s.StartCom({"7", 20});
  auto events = NextRound(s);
  EXPECT_EQ(Texts(events, DebugEventKind::Error), std::vector<std::string>{"Порт COM7 занят или не существует!"});
  for (const auto& c : odv->Comps) EXPECT_EQ(c.OnlineValid, 0) << c.Name;
  auto req = s.Write(odv->Addr, 1, "5", false);
  std::string message;
  EXPECT_FALSE(s.WaitWrite(req, 20000, message));
  EXPECT_TRUE(EndsWith(message, "не выполнена: нет ответа ПЛК")) << message;
}

TEST(DebugComLink, ASelectedBlockIsPolledOverAndOver) {
  test::ScratchFolder home;
  TProject p;
  TBaseDevice* a = test::Add(p, "ODV", "a");
  TBaseDevice* b = test::Add(p, "TRIG", "b");
  DebugStandIn plc(DebugDialect::Text, 57600);
  for (uint8_t n : {0, 1, 2}) plc.Set(a->Addr, n, n);
  plc.Set(b->Addr, 0, 9);
  plc.Start();
  TDebugSession s(p, home.Folder());
  s.SetComPollItems(DebugPollItems(p, {a->Addr}, true), true);
  s.StartCom({plc.Device(), 20});
  // Two passes over the block's outputs and no round completed.
  ASSERT_TRUE(test::WaitFor([&] { return plc.Received().size() >= 6; }));
  auto r = s.Refresh();
  EXPECT_EQ(r.comRounds, 0u);
  for (const auto& e : r.events) EXPECT_FALSE(StartsWith(e.text, "Время опроса")) << e.text;
  for (const auto& line : plc.Received()) EXPECT_EQ(line.substr(0, 5), "&" + Hex4(a->Addr));
  EXPECT_EQ(s.OutputCell(a->Comps[3], false), "2");
  // With the schema mode the whole tree is polled in rounds.
  s.SetComPollBlocks({a->Addr, b->Addr}, false);
  NextRound(s);
  EXPECT_EQ(s.OutputCell(b->Comps[2], false), "9");
}

}  // namespace
}  // namespace mv
