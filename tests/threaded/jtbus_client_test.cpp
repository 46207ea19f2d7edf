// The tag-bus client against a stand-in server on 127.0.0.1: list loads,
// change pages, writes, damaged and stale frames, lying length fields, a
// server that closes, and the data client on top.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "OnlineTestUtil.h"
#include "project/Factory.h"
#include "model/Project.h"
#include "online/DataClientJtbustcp.h"
#include "online/DataClients.h"
#include "online/JtbustcpClient.h"
#include "standin/JtbusServer.h"
#include "platform/Ini.h"

namespace mv {
namespace {

using standin::JtbusServer;
using standin::TagStore;
using test::WaitFor;
using Bytes = std::vector<uint8_t>;

class JtbusTest : public ::testing::Test {
 protected:
  // Port 0 lets the server pick a free port, which Open later takes from server.Port().
  void SetUp() override { ASSERT_TRUE(server.Start(0)); }
  void TearDown() override {
    // The client disconnects before the server stops, so the polling thread never waits on a
    // server that is gone.
    client.Disconnect();
    server.Stop();
  }

  // Tags "T0000".. with types cycling through the five codes.
  void Fill(int n) {
    // The store is shared with the server's connection threads, so every access here takes its
    // mutex.
    std::lock_guard<std::mutex> g(store.Mutex());
    // The type is 1 + i % 5 and the text is the index: T00007 gets 1 + 2 = 3, which the tests
    // expect as kLong.
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "T%05d", i);
      store.Add(name, 1 + i % 5, std::to_string(i));
    }
  }
  void Set(const std::string& name, const std::string& text) {
    std::lock_guard<std::mutex> g(store.Mutex());
    store.SetText(store.Find(name), text);
  }
  std::string Served(const std::string& name) {
    std::lock_guard<std::mutex> g(store.Mutex());
    return store.Text(store.Find(name));
  }
  bool Open(bool thread = true) {
    client.host = "127.0.0.1";
    client.port = static_cast<uint16_t>(server.Port());
    // Polling every 10 ms with a 2 s timeout; with thread false, the test drives each exchange
    // itself through client.Cycle().
    client.period = 10;
    client.timeout = 2000;
    client.pollThread = thread;
    return client.Connect();
  }
  // Returns nullptr for a name that is not listed; the lookup ignores case.
  TTag* Tag(const std::string& name) { return client.Tags().Find(name); }
  void Hook(JtbusServer::Hook h) { server.SetHook(std::move(h)); }

  // What hooks record: it outlives the server's connection threads.
  std::mutex hm;
  std::vector<Bytes> writes;
  std::vector<uint32_t> numbers;
  std::atomic<int> counter{0};
  std::atomic<bool> flag{false};

  TagStore store;
  JtbusServer server{store};
  TJtbustcpClient client;
};

TEST_F(JtbusTest, ListLoadsOverSeveralPagesAndValuesArrive) {
  Fill(3000);
  {
    std::lock_guard<std::mutex> g(store.Mutex());
    store.Add("Насос.Уровень", kString, "Норма");
  }
  // The hook runs on a server thread, so the page count is atomic; 3001 entries take more than
  // three list pages.
  Hook([&](JtbusServer::Exchange& x) { counter += x.command == kJtbusListPage; });
  ASSERT_TRUE(Open());
  EXPECT_GT(counter.load(), 3);
  ASSERT_EQ(client.Tags().Count(), 3001);
  EXPECT_EQ(client.Tags().Items(0)->Name(), "T00000");
  // The first read has arrived when Connect returns.
  EXPECT_EQ(Tag("T02999")->AsString(), "2999");  // 2999 % 5 = 4: STRING
  EXPECT_EQ(Tag("T00007")->TypeCode(), kLong);
  EXPECT_EQ(Tag("T00007")->AsLong(), 7);
  EXPECT_EQ(Tag("T00003")->AsDouble(), 3.0);
  EXPECT_TRUE(Tag("T00005")->AsBool());
  // The case-insensitive lookup also covers Cyrillic letters.
  EXPECT_EQ(Tag("насос.уровень")->AsString(), "Норма");

  // A value changed in the runtime reaches the tag while the UI reads along.
  Set("T01001", "-12345");
  EXPECT_TRUE(WaitFor([&] { return Tag("T01001")->AsInt() == -12345; }));
  EXPECT_TRUE(client.Connected());
}

TEST_F(JtbusTest, ReconnectWithAnotherFilterPurgesAndEmptyListConnects) {
  Fill(20);
  // "T0001." matches the ten names T00010 to T00019 out of T00000 to T00019.
  client.filter = "T0001.";
  ASSERT_TRUE(Open());
  EXPECT_EQ(client.Tags().Count(), 10);
  TTag* kept = Tag("T00012");
  // The narrower pattern keeps T00010 to T00014, so tags outside it are removed from the table.
  client.filter = "T0001[0-4]";
  ASSERT_TRUE(Open());
  EXPECT_EQ(client.Tags().Count(), 5);
  EXPECT_EQ(Tag("T00012"), kept);  // a tag listed again keeps its object
  EXPECT_EQ(Tag("T00017"), nullptr);
  client.filter = "nothing";
  ASSERT_TRUE(Open());  // N = 0
  EXPECT_EQ(client.Tags().Count(), 0);
  EXPECT_TRUE(client.Connected());
}

TEST_F(JtbusTest, WritesReachTheServerAndComeBack) {
  Fill(50);
  ASSERT_TRUE(Open());
  // Reads and writes from this thread while the polling thread runs.
  std::atomic<bool> done{false};
  // Reads all tags from a second thread while the test writes and the polling thread updates,
  // exercising concurrent access.
  std::thread reader([&] {
    while (!done)
      for (int i = 0; i < client.Tags().Count(); ++i) client.Tags().Items(i)->AsString();
  });
  // Each tag's type comes from Fill: index i has type 1 + i % 5.
  ASSERT_TRUE(Tag("T00005")->WriteString("off"));     // BOOL
  ASSERT_TRUE(Tag("T00001")->WriteInt(-70000));       // INT
  ASSERT_TRUE(Tag("T00002")->WriteLong(1LL << 40));   // LONG
  ASSERT_TRUE(Tag("T00003")->WriteString("2.5"));     // DOUBLE
  ASSERT_TRUE(Tag("T00004")->WriteString("Привет"));  // STRING
  // The writes may leave over several cycles; each value comes back in a
  // change page after its own write was served.
  EXPECT_TRUE(WaitFor([&] { return Served("T00004") == "Привет"; }));
  EXPECT_TRUE(WaitFor([&] { return Tag("T00002")->AsLong() == (1LL << 40); }));
  EXPECT_TRUE(WaitFor([&] { return Tag("T00004")->AsString() == "Привет"; }));
  done = true;
  reader.join();
  EXPECT_EQ(Served("T00005"), "off");
  EXPECT_EQ(Served("T00001"), "-70000");
  // 1 << 40 is 1099511627776, served as decimal text.
  EXPECT_EQ(Served("T00002"), "1099511627776");
  EXPECT_EQ(Served("T00003"), "2.5");
}

TEST_F(JtbusTest, ChangePagesFollowIndexMarkers) {
  {
    std::lock_guard<std::mutex> g(store.Mutex());
    store.Add("a", kInt);
    store.Add("b", kString);
    store.Add("c", kBool);
  }
  // Without a polling thread, only the test's Cycle calls talk to the server after the list load.
  ASSERT_TRUE(Open(false));
  // Positions 0, then 2 (16-bit marker), one beyond the list (24-bit
  // marker, value dropped), then 1.
  Hook([](JtbusServer::Exchange& x) {
    if (x.command == kJtbusChangeSummary) x.answer = {0, 0, 4, 0, 0, 0, 0};
    if (x.command == kJtbusChangePage)
      x.answer = {0, 0, 0, 0, 0, 4, 0, 0, 0,  0xF2, 7,    0xFE, 0, 2,    0xF1, 0xFF, 0x01, 0x11,
                  0x70, 0xF3, 1, 0, 0xFE, 0, 1, 0xFB, 0,    2,    'h', 'i'};
  });
  ASSERT_TRUE(client.Cycle());
  EXPECT_EQ(Tag("a")->AsInt(), 7);
  EXPECT_EQ(Tag("b")->AsString(), "hi");
  EXPECT_TRUE(Tag("c")->AsBool());
}

TEST_F(JtbusTest, WritesAreBatchedWithMarkersAndSplitAtHalfTheBuffer) {
  {
    std::lock_guard<std::mutex> g(store.Mutex());
    // 70001 tags make index 70000 exist, which is beyond 65535.
    for (int i = 0; i < 70001; ++i) store.Add("I" + std::to_string(i), kInt);
    for (int i = 0; i < 40; ++i) store.Add("S" + std::to_string(i), kString);
  }
  ASSERT_TRUE(Open(false));
  // Records each write payload on the server thread under hm.
  Hook([&](JtbusServer::Exchange& x) {
    std::lock_guard<std::mutex> g(hm);
    if (x.command == kJtbusWrite) writes.push_back(x.payload);
  });
  Tag("I5")->WriteInt(300);
  Tag("I6")->WriteInt(1);
  ASSERT_TRUE(client.Cycle());
  ASSERT_EQ(writes.size(), 1u);
  // Both pending writes leave in one frame; the whole payload is compared.
  EXPECT_EQ(writes[0], (Bytes{0, 0, 5, 0, 0, 2, 0xF3, 0x01, 0x2C, 0xF1}));

  Tag("I5")->WriteInt(2);
  Tag("I70000")->WriteInt(0);
  ASSERT_TRUE(client.Cycle());
  ASSERT_EQ(writes.size(), 2u);
  // A write to index 70000 leaves in the same frame as one to a low index.
  EXPECT_EQ(writes[1], (Bytes{0, 0, 5, 0, 0, 2, 0xF2, 2, 0xFF, 0x01, 0x11, 0x70, 0xF0}));

  // 40 texts of 1000 bytes do not fit one frame.
  writes.clear();
  // 40 texts of 1000 bytes, with letters cycling from 'a'.
  for (int i = 0; i < 40; ++i) Tag("S" + std::to_string(i))->WriteString(std::string(1000, 'a' + i % 26));
  ASSERT_TRUE(client.Cycle());
  ASSERT_GE(writes.size(), 5u);
  // No frame may be larger than 8000 bytes plus one 1003-byte entry plus 16 bytes.
  for (const auto& w : writes) EXPECT_LT(w.size(), 8000u + 1003u + 16u);
  // Every text still arrives whole, even when the writes are split across frames.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Served("S" + std::to_string(i)), std::string(1000, 'a' + i % 26));
}

TEST_F(JtbusTest, StaleDamagedAndForeignFramesAreSkipped) {
  Fill(10);
  Hook([&](JtbusServer::Exchange& x) {
    {
      std::lock_guard<std::mutex> g(hm);
      numbers.push_back(x.requestNo);
    }
    // A reply's command code is the request's plus 0x80.
    uint8_t reply = static_cast<uint8_t>(x.command + 0x80);
    // Five bad frames come before every real answer: an earlier request number, a flipped CRC bit,
    // the wrong reply code, a changed byte 2, and a frame too short to be valid.
    Bytes stale = JtbusServer::Frame(x.requestNo - 1, reply, x.answer);
    Bytes badCrc = JtbusServer::Frame(x.requestNo, reply, x.answer);
    badCrc.back() ^= 1;
    Bytes otherCommand = JtbusServer::Frame(x.requestNo, static_cast<uint8_t>(reply + 1), x.answer);
    Bytes badMagic = JtbusServer::Frame(x.requestNo, reply, x.answer);
    badMagic[2] = 0x12;
    Bytes tooShort = {0, 3, 0xAB, 0xCD, 0};
    x.before = {stale, badCrc, otherCommand, badMagic, tooShort};
  });
  ASSERT_TRUE(Open());
  EXPECT_EQ(Tag("T00009")->AsString(), "9");
  Set("T00008", "88");
  EXPECT_TRUE(WaitFor([&] { return Tag("T00008")->AsInt() == 88; }));
  client.Disconnect();
  std::lock_guard<std::mutex> g(hm);
  // Requests are numbered consecutively (after Connect from a random start).
  ASSERT_GT(numbers.size(), 5u);
  // The first entries are skipped, and every later request number must follow its predecessor by
  // exactly 1.
  for (size_t i = 4; i + 1 < numbers.size(); ++i) EXPECT_EQ(numbers[i + 1], numbers[i] + 1);
}

TEST_F(JtbusTest, ThePollingThreadEndsWhenTheServerCloses) {
  Fill(10);
  Hook([&](JtbusServer::Exchange& x) {
    // The third change summary is answered by closing the connection.
    if (x.command == kJtbusChangeSummary && ++counter == 3) x.close = true;
  });
  ASSERT_TRUE(Open());
  EXPECT_TRUE(WaitFor([&] { return !client.Connected(); }));
  EXPECT_EQ(client.Tags().Count(), 10);  // the table is kept
}

TEST_F(JtbusTest, UnknownValueCodeEndsTheLink) {
  Fill(3);
  Hook([&](JtbusServer::Exchange& x) {
    // The hook changes answers only after flag is set, so Open itself succeeds.
    if (flag && x.command == kJtbusChangeSummary) x.answer = {0, 0, 1, 0, 0, 0, 0};
    if (flag && x.command == kJtbusChangePage) x.answer = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0xF5};
  });
  ASSERT_TRUE(Open());
  flag = true;
  EXPECT_TRUE(WaitFor([&] { return !client.Connected(); }));
  // The value code 0xF5 is reported in decimal as 245.
  EXPECT_EQ(client.LastError(), "Unknown value code: 245");
}

// Answers that break the list load or the first read; none may loop, hang
// or read past the frame.
TEST_F(JtbusTest, BrokenAnswersFailTheConnect) {
  Fill(4);
  // Each case damages one answer of the list load or of the first read.
  struct Case {
    const char* what;
    std::function<void(JtbusServer::Exchange&)> hook;
  } cases[] = {
      {"type code 9",
       [](auto& x) {
         if (x.command == kJtbusListPage) x.answer[9] = 9;
       }},
      {"another first position",
       [](auto& x) {
         if (x.command == kJtbusListPage) x.answer[2] = 1;
       }},
      {"more entries than announced",
       [](auto& x) {
         if (x.command == kJtbusOpen) x.answer = {0, 0, 2};
       }},
      {"an empty page before the list is complete",
       [](auto& x) {
         if (x.command == kJtbusListPage) x.answer = {0, 0, 0, 0, 0, 0, 0, 0, 0};
       }},
      {"a name longer than the frame",
       [](auto& x) {
         if (x.command == kJtbusListPage) x.answer[10] = 200;
       }},
      {"more values than the page holds",
       [](auto& x) {
         if (x.command == kJtbusChangePage) x.answer[5] = 100;
       }},
      {"a text value longer than the frame",
       [](auto& x) {
         if (x.command == kJtbusChangePage) x.answer = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFB, 0xFF, 0xFF, 'x'};
       }},
      {"a length field beyond what is sent, then silence and close",
       [](auto& x) {
         if (x.command == kJtbusChangeSummary) {
           x.before = {{0xFF, 0xFF, 0xAB, 0xCD}};
           x.close = true;
         }
       }},
  };
  for (auto& c : cases) {
    // The server restarts with the case's hook, so the hook is in place from the first exchange of
    // the new connection.
    server.Stop();
    server.SetHook(c.hook);
    ASSERT_TRUE(server.Start(0));
    // Open reuses the new server.Port() and must return false for every case.
    EXPECT_FALSE(Open()) << c.what;
    EXPECT_FALSE(client.Connected()) << c.what;
  }
}

TEST_F(JtbusTest, ATagListedWithAnotherTypeIsReplaced) {
  Fill(5);
  ASSERT_TRUE(Open());
  ASSERT_EQ(Tag("T00001")->TypeCode(), kInt);
  {
    std::lock_guard<std::mutex> g(store.Mutex());
    store.ChangeType(store.Find("T00001"), kDouble);
  }
  // The polling client notices the type change and reports it through ListChanged.
  EXPECT_TRUE(WaitFor([&] { return client.ListChanged(); }));
  // Reconnecting rebuilds the entry with the new type and clears ListChanged; the served text "1"
  // reads as 1.0.
  ASSERT_TRUE(Open());
  EXPECT_FALSE(client.ListChanged());
  EXPECT_EQ(Tag("T00001")->TypeCode(), kDouble);
  EXPECT_EQ(Tag("T00001")->AsDouble(), 1.0);
}

TEST_F(JtbusTest, ConnectFailsQuietlyWithoutAServer) {
  // The port is read before Stop, so Connect targets a port where nothing listens.
  int port = server.Port();
  server.Stop();
  client.host = "127.0.0.1";
  client.port = static_cast<uint16_t>(port);
  // The 500 ms timeout bounds the failed attempt.
  client.timeout = 500;
  EXPECT_FALSE(client.Connect());
  EXPECT_FALSE(client.Connected());
}

TEST_F(JtbusTest, DataClientFromTheProjectSettingsBindsTheBlocks) {
  TProject p;
  p.Settings.ModuleName = "M";
  // Without a TagName, block 0x12 appears in its tag name as T0012; pump uses its TagName "PUMP"
  // instead.
  TBaseDevice* trig = NewBlock(p, "TRIG", 0x12);
  TBaseDevice* pump = NewBlock(p, "TRIG", 0x13);
  ASSERT_TRUE(trig && pump);
  pump->TagName = "PUMP";
  // With a constant Reset, the tag name has the "@Reset_1" form served below.
  trig->Comps[1].RefAddr = kRefConst;  // Reset is a constant
  {
    std::lock_guard<std::mutex> g(store.Mutex());
    store.Add("M.TRIG_T0012_Output", kBool, "1");
    store.Add("M.TRIG_T0012@Reset_1", kInt, "0");
    store.Add("M.TRIG_PUMP_Output", kBool, "0");
  }
  test::ScratchFolder dir;
  std::string ini = dir.ConfigFile();
  IniFile cfg;
  // The section name ends with the module name "M"; protocol 1 selects kProtocolJtbus.
  cfg.WriteInteger("DebugTcpClient_M", "DataClientProtocol", 1);
  cfg.WriteString("DebugTcpClient_M", "jtcl_host", "127.0.0.1");
  cfg.WriteInteger("DebugTcpClient_M", "jtcl_port", server.Port());
  cfg.WriteInteger("DebugTcpClient_M", "jtcl_period", 10);
  ASSERT_TRUE(cfg.Save(ini));

  std::unique_ptr<TDataClient> dc;
  // Connects from the project and the folder holding the config file written above.
  ConnectDataClient(dc, p, dir.Folder());
  ASSERT_EQ(dc->ProtocolId(), kProtocolJtbus);
  EXPECT_EQ(dc->Offline(), 0);
  const TDevComp& out = trig->Comps[static_cast<size_t>(trig->FindOutput(0))];
  ASSERT_TRUE(out.OnlineValid);
  EXPECT_EQ(dc->TagNameAt(out.OnlineIndex), "M.TRIG_T0012_Output");
  // The served text "1" reads as true.
  EXPECT_TRUE(dc->GetBool(out.OnlineIndex));
  EXPECT_TRUE(trig->Comps[1].OnlineValid);
  EXPECT_FALSE(trig->Comps[0].OnlineValid);  // an input from nowhere has no tag
  EXPECT_TRUE(pump->Comps[static_cast<size_t>(pump->FindOutput(0))].OnlineValid);

  // The name is found in lower case.
  int i = dc->TagIndex("m.trig_pump_output");
  ASSERT_GE(i, 0);
  dc->PutString(i, "on");
  // "on" reaches the server as text and comes back read as the integer 1.
  EXPECT_TRUE(WaitFor([&] { return Served("M.TRIG_PUMP_Output") == "on"; }));
  EXPECT_TRUE(WaitFor([&] { return dc->GetInt(i) == 1; }));
  DisconnectDataClient(dc.get());
  EXPECT_FALSE(dc->Started());
  // After disconnect, the data client is stopped and reports offline.
  EXPECT_NE(dc->Offline(), 0);
}

}  // namespace
}  // namespace mv
