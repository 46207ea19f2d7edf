// The mvsvr client (TCP port holder with the tag-import module) against a
// stand-in server on 127.0.0.1: pages, checksums, "400" answers, writes,
// read-only mode, the cache file, reconnects with a grown or changed list,
// and emulation.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "OnlineTestUtil.h"
#include "online/MvTcpClient.h"
#include "online/MvsvrText.h"
#include "standin/MvsvrServer.h"
#include "platform/Fs.h"
#include "text/Crc.h"

namespace mv {
namespace {

using standin::MvsvrServer;
using standin::TagStore;
using test::WaitFor;

class MvsvrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seven names and five values per page make the 30 tags span several pages of each kind.
    server.namesPerPage = 7;
    server.valuesPerPage = 5;
    ASSERT_TRUE(server.Start(0));
    {
      std::lock_guard<std::mutex> g(store.Mutex());
      for (int i = 0; i < 30; ++i) store.Add("M.T" + std::to_string(i), kInt, std::to_string(i * 10));
    }
    holder().Host = "127.0.0.1";
    holder().Port = server.Port();
    holder().Period = 10;
    // A reconnect delay of 0 keeps the reconnect tests fast.
    holder().TimeReconnect = 0;
    holder().ReadTimeoutMs = 2000;
    // Retr 5 is the number of list-load attempts counted in
    // BadPageChecksumsFallBackToTheCacheFile.
    module().Retr = 5;
    // The cache file is written to and read from the scratch folder.
    module().cacheDir = dir.Path();
  }
  void TearDown() override {
    client.Stop();
    server.Stop();
  }
  TTcpPortHolder& holder() { return client.Holder(); }
  TTcpImportClientModule& module() { return client.Module(); }
  int32_t Value(int i) { return module().Rec(i).value.load(); }
  bool AllReceived() {
    for (int i = 0; i < module().RecCount(); ++i)
      if (!module().Rec(i).received.load()) return false;
    // With no records, AllReceived is false, so a wait on it cannot pass before the list is
    // loaded.
    return module().RecCount() > 0;
  }
  // Counts requests by their command word.
  void Count() {
    // The hook counts each request by its first word, under hm.
    server.SetHook([this](const std::string& req, std::string&, bool&) {
      std::lock_guard<std::mutex> g(hm);
      ++counts[req.substr(0, req.find(' '))];
    });
  }
  int Counted(const char* command) {
    std::lock_guard<std::mutex> g(hm);
    return counts[command];
  }
  void SetServed(int i, int v) {
    std::lock_guard<std::mutex> g(store.Mutex());
    store.SetInt(i, v);
  }
  int Served(int i) {
    std::lock_guard<std::mutex> g(store.Mutex());
    return store.AsInt32(i);
  }

  // What hooks record: it outlives the server's connection threads.
  std::mutex hm;
  std::map<std::string, int> counts;
  std::vector<std::string> lines;
  std::atomic<bool> flag{false};
  std::atomic<int> counter{0};

  test::ScratchFolder dir;
  TagStore store;
  MvsvrServer server{store};
  TmvTcpClient client;
};

TEST_F(MvsvrTest, LoadsTheListInPagesAndReadsValues) {
  client.Start();
  ASSERT_EQ(module().RecCount(), 30);
  // DataValid 0 goes with a list loaded from the server; the cache-file fallbacks give 1 and the
  // reconnect after a changed list gives 2.
  EXPECT_EQ(module().DataValid.load(), 0);
  EXPECT_EQ(module().Rec(12).name, "M.T12");
  // The address is the index in four hex digits: 12 is "000C".
  EXPECT_EQ(module().Rec(12).addr, "000C");
  EXPECT_EQ(module().IndexOfName("m.t29"), 29);
  EXPECT_EQ(module().IndexOfName("M.T30"), -1);
  ASSERT_TRUE(WaitFor([&] { return AllReceived(); }));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Value(i), i * 10);

  // The cache file: the count, then each name on two lines.
  std::string cache;
  ASSERT_TRUE(ReadWholeFile(module().CacheFileName(), cache));
  // The cache file holds the count and then each name twice, on lines ended by CRLF.
  EXPECT_EQ(cache.substr(0, 20), "30\r\nM.T0\r\nM.T0\r\nM.T1");

  // Changes arrive, the checksum of all values agrees.
  SetServed(3, -5);
  SetServed(29, 123456);
  ASSERT_TRUE(WaitFor([&] { return Value(3) == -5 && Value(29) == 123456; }));
  EXPECT_EQ(module().CrcErrorCnt.load(), 0);
  EXPECT_EQ(holder().HostError.load(), 0);
  // Status records are separate from the tag records and use "s" addresses.
  EXPECT_EQ(module().Status(0).name, "SYSTEM.ErrorCount");
  EXPECT_EQ(module().Status(0).addr, "s0000");
  client.Stop();
  EXPECT_EQ(module().RecCount(), 0);  // cleared with the thread
}

TEST_F(MvsvrTest, WritesCarryTheirChecksum) {
  server.SetHook([&](const std::string& req, std::string&, bool&) {
    std::lock_guard<std::mutex> g(hm);
    if (req.rfind("WNM", 0) == 0 || req.rfind("SETFLAG", 0) == 0) lines.push_back(req);
  });
  client.Start();
  // Index 10 and -47 go out as "A -2F", since 47 is 0x2F, followed by the CRC16/Modbus of those
  // arguments in hex.
  module().Rec(10).RequestWrite(-47);
  ASSERT_TRUE(WaitFor([&] { return Served(10) == -47; }));
  EXPECT_TRUE(WaitFor([&] { return !module().Rec(10).WritePending() && Value(10) == -47; }));
  // Flags go out for tags whose property byte is 1.
  ASSERT_TRUE(WaitFor([&] { return !module().NeedProps.load(); }));
  module().Rec(4).props.store(1);
  module().Rec(4).flags.store(0x2A);
  // Flags return to 0 once their SETFLAG has been sent.
  ASSERT_TRUE(WaitFor([&] { return module().Rec(4).flags.load() == 0; }));
  std::lock_guard<std::mutex> g(hm);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "WNM A -2F " + mvsvr::Hex(Crc16Modbus("A -2F")));
  EXPECT_EQ(lines[1], "SETFLAG 4 2A " + mvsvr::Hex(Crc16Modbus("4 2A")));
}

TEST_F(MvsvrTest, ReadOnlyKeepsWritesPending) {
  Count();
  module().ReadOnly = 1;
  client.Start();
  module().Rec(1).RequestWrite(99);
  ASSERT_TRUE(WaitFor([&] { return Counted("GETCHG") > 5; }));
  EXPECT_TRUE(module().Rec(1).WritePending());
  // The served value is still the initial 1 * 10.
  EXPECT_EQ(Served(1), 10);
  EXPECT_EQ(Counted("WNM"), 0);
}

TEST_F(MvsvrTest, ServerWithoutChecksumOrPropertiesIsNotAskedAgain) {
  server.offerCrc = false;
  server.offerProps = false;
  Count();
  client.Start();
  ASSERT_TRUE(WaitFor([&] { return Counted("GETCHG") > 5; }));
  // A "400" answer to GETCRC or GETPROPS marks the feature as missing, without setting errorFlag.
  EXPECT_EQ(module().errorFlag.load(), 0);  // "400" is no error
  EXPECT_FALSE(module().CrcSupported.load());
  EXPECT_TRUE(AllReceived());
  // Each is asked once and not again during polling.
  EXPECT_EQ(Counted("GETCRC"), 1);
  EXPECT_EQ(Counted("GETPROPS"), 1);
}

TEST_F(MvsvrTest, ValueChecksumMismatchForcesAFullRead) {
  server.SetHook([&](const std::string& req, std::string& answer, bool&) {
    std::lock_guard<std::mutex> g(hm);
    ++counts[req.substr(0, req.find(' '))];
    // Once flag is set, every GETCRC answer disagrees with the values held.
    if (flag && req == "GETCRC") answer = "118 00000000";
  });
  client.Start();
  ASSERT_TRUE(WaitFor([&] { return AllReceived(); }));
  int fullReads = Counted("GETALL");
  flag = true;
  ASSERT_TRUE(WaitFor([&] { return module().CrcErrorCnt.load() >= 3; }));
  // Each mismatch forces a full read, so GETALL is sent again.
  EXPECT_GE(Counted("GETALL"), fullReads + 2);
}

TEST_F(MvsvrTest, BadPageChecksumsFallBackToTheCacheFile) {
  ASSERT_TRUE(WriteFileAtomic(dir.File("ImportClient_Module.dat"), "2\r\nOld.A\r\nOld.A\r\nOld.B\r\nOld.B\r\n"));
  server.SetHook([&](const std::string& req, std::string& answer, bool&) {
    std::lock_guard<std::mutex> g(hm);
    ++counts[req.substr(0, req.find(' '))];
    // Flipping the last character between '0' and '1' spoils every list answer's checksum.
    if (req.rfind("GETTAGLIST", 0) == 0) answer.back() = answer.back() == '0' ? '1' : '0';
  });
  // Open runs the list load on this thread, which after Retr attempts falls back to the cache
  // file.
  holder().Open();  // no thread: the first load is what is looked at
  EXPECT_EQ(module().DataValid.load(), 1);
  ASSERT_EQ(module().RecCount(), 2);
  EXPECT_EQ(module().Rec(1).name, "Old.B");
  EXPECT_EQ(Counted("GETTAGLIST"), 5);  // one per attempt
}

TEST_F(MvsvrTest, CacheFileIsReadWhenNoServerAnswersAndItsCountIsBounded) {
  server.Stop();
  // The count claims more names than the file holds.
  ASSERT_TRUE(WriteFileAtomic(dir.File("ImportClient_Module.dat"), "1000000\r\nA\r\nA\r\nB\r\nB\r\n"));
  holder().ConnectTimeoutMs = 500;
  client.Start();
  EXPECT_EQ(module().DataValid.load(), 1);
  EXPECT_EQ(module().RecCount(), 2);
  // HostError 1 reports that the server could not be reached.
  EXPECT_EQ(holder().HostError.load(), 1);
}

TEST_F(MvsvrTest, ReconnectFindsAGrownOrChangedList) {
  server.SetHook([&](const std::string& req, std::string& answer, bool&) {
    // Once flag is set, value requests answer "400", so after a reconnect only the list shows what
    // changed.
    if (flag && (req.rfind("GETALL", 0) == 0 || req.rfind("GETCHG", 0) == 0)) answer = "400 No data";
  });
  // The first round grows the list by one tag, and the second renames tag 5.
  for (int grow = 1; grow >= 0; --grow) {
    flag = false;
    client.Start();
    ASSERT_TRUE(WaitFor([&] { return AllReceived(); }));
    {
      std::lock_guard<std::mutex> g(store.Mutex());
      if (grow)
        store.Add("M.New", kInt);
      else
        store.At(5).name = "M.Renamed";
    }
    flag = true;
    // Dropping connections forces a reconnect that reloads the list.
    server.DropConnections();
    // DataValid 2 reports that the reloaded list differs from the one held before.
    ASSERT_TRUE(WaitFor([&] { return module().DataValid.load() == 2; })) << grow;
    // The old values no longer belong to the server's tags.
    EXPECT_TRUE(WaitFor([&] {
      for (int i = 0; i < module().RecCount(); ++i)
        if (Value(i) != -1 || !module().Rec(i).received.load()) return false;
      return true;
    })) << grow;
    client.Stop();
    std::lock_guard<std::mutex> g(store.Mutex());
    // The added tag is removed so the second round starts from the original 30 names.
    if (grow) store.Remove(store.Find("M.New"));
  }
}

TEST_F(MvsvrTest, AServerThatClosesIsReconnected) {
  server.SetHook([&](const std::string& req, std::string&, bool& close) {
    if (req.rfind("SETFILTER", 0) == 0) ++counter;
    bool cut = true;
    // compare_exchange_strong clears flag as it closes, so only one GETCHG after flag is cut off.
    if (req.rfind("GETCHG", 0) == 0 && flag.compare_exchange_strong(cut, false)) close = true;
  });
  client.Start();
  ASSERT_TRUE(WaitFor([&] { return AllReceived(); }));
  flag = true;
  // The counter reaching 2 shows a second SETFILTER, sent on the new connection, with no host
  // error left.
  ASSERT_TRUE(WaitFor([&] { return counter.load() >= 2 && holder().HostError.load() == 0; }));
  SetServed(7, 777);
  EXPECT_TRUE(WaitFor([&] { return Value(7) == 777; }));
  // The reconnected list matches the old one, so DataValid stays 0.
  EXPECT_EQ(module().DataValid.load(), 0);
}

TEST(MvsvrEmulation, WritesLoopBackAtTheFifthStepWithoutAConnection) {
  test::ScratchFolder dir;
  ASSERT_TRUE(WriteFileAtomic(dir.File("ImportClient_Module.dat"), "2\r\nA\r\nA\r\nB\r\nB\r\n"));
  TmvTcpClient client;
  // In emulate mode, Open loads only the cache file and makes no connection.
  client.Holder().EmmulateMode = 1;
  client.Holder().Port = 1;  // nothing listens there; it must not be tried
  client.Module().cacheDir = dir.Path();
  client.Holder().Open();
  auto& m = client.Module();
  ASSERT_EQ(m.RecCount(), 2);
  m.Rec(1).RequestWrite(42);
  // A requested write is held for four Emulate steps and takes effect at the fifth.
  for (int step = 1; step <= 4; ++step) {
    m.Emulate();
    EXPECT_EQ(m.Rec(1).value.load(), 0) << step;
  }
  m.Emulate();
  EXPECT_EQ(m.Rec(1).value.load(), 42);
  EXPECT_TRUE(m.Rec(1).received.load());
  EXPECT_FALSE(m.Rec(1).WritePending());
  EXPECT_EQ(client.Holder().Connection(), nullptr);
}

TEST(MvsvrHolder, TakesOneModuleOnly) {
  TTcpPortHolder h;
  std::string error;
  EXPECT_TRUE(h.AddModule(std::make_unique<TTcpImportClientModule>(), &error));
  // A second module is refused with an error text, and the count stays 1.
  EXPECT_FALSE(h.AddModule(std::make_unique<TTcpImportClientModule>(), &error));
  EXPECT_EQ(error, "TCP-порт может иметь не более одного клиента");
  EXPECT_EQ(h.ModuleCount(), 1);
  // The description is "TCP localhost:3033" for a holder whose Host and Port were never set.
  EXPECT_EQ(h.Description(), "TCP localhost:3033");
}

}  // namespace
}  // namespace mv
