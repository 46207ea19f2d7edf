// morvantis-cli tags and put-tag against stand-in servers of both protocols.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include <mutex>

#include "JsonRead.h"
#include "OnlineTestUtil.h"
#include "model/DevComp.h"
#include "standin/JtbusServer.h"
#include "standin/MvsvrServer.h"
#include "platform/Process.h"

namespace mv {
namespace {

// The command line speaks UTF-8; narrow literals here are Windows-1251.
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class OnlineCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // This is the same lock that Served takes. The store is filled before either server starts,
      // so all four tags exist from the first request.
      std::lock_guard<std::mutex> g(store.Mutex());
      store.Add("M.Level", kDouble, "2.5");
      store.Add("M.Pump", kBool, "1");
      // This narrow literal is Windows-1251, so the expected CLI output compares against its UTF-8
      // form instead.
      store.Add("M.Mode", kString, "Авто");
      store.Add("M.Count", kInt, "-7");
    }
    // If either server fails to start, the ASSERT ends the test here.
    ASSERT_TRUE(jtbus.Start(0));
    ASSERT_TRUE(mvsvr.Start(0));
  }
  // Puts the program and a private --home in front of the given arguments, so no run touches a
  // shared home. Output is captured and a run is given at most 60 seconds.
  ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {mv::test::BuildProgram("morvantis-cli"), "--home", home.Path()});
    ProcessOptions o;
    o.capture = true;
    o.timeoutMs = 60000;
    return RunProcess(args, o);
  }
  // A port of 0 means the live jtbus server's port. UsageAndConnectionFailures passes the port of
  // a stopped server to get a failed connection.
  std::vector<std::string> Bus(std::vector<std::string> more, int port = 0) {
    std::vector<std::string> a{"--protocol", "jtbus", "--host", "127.0.0.1", "--port",
                               std::to_string(port ? port : jtbus.Port())};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  std::vector<std::string> Mv(std::vector<std::string> more) {
    std::vector<std::string> a{"--protocol", "mvsvr", "--host", "127.0.0.1", "--port", std::to_string(mvsvr.Port())};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // Reads the value as the store holds it now, under its lock, because a put-tag run changes it
  // through a server.
  std::string Served(const char* name) {
    std::lock_guard<std::mutex> g(store.Mutex());
    return store.Text(store.Find(name));
  }
  std::vector<std::string> Cmd(const char* c, std::vector<std::string> rest) {
    rest.insert(rest.begin(), c);
    return rest;
  }

  test::ScratchFolder home;
  standin::TagStore store;
  // The store is declared before the servers that hold it, so it outlives them: members are
  // destroyed in reverse order.
  standin::JtbusServer jtbus{store};
  standin::MvsvrServer mvsvr{store};
};

TEST_F(OnlineCliTest, TagsPrintNameTypeValue) {
  auto r = Cli(Cmd("tags", Bus({})));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // jtbus lists the tags sorted by name, not in the order they were added. The bool's stored "1"
  // prints as on.
  EXPECT_EQ(r.output, "M.Count\tINT\t-7\nM.Level\tDOUBLE\t2.5\nM.Mode\tSTRING\t" + Utf8(u8"Авто") +
                          "\nM.Pump\tBOOL\ton\n");
  // mvsvr: the server's order and filter, every value an integer.
  r = Cli(Cmd("tags", Mv({"--filter", "M.?o*"})));
  // The filter M.?o* keeps M.Mode and M.Count, with ? standing for the one letter before o. They
  // come in the order they were added to the store, and the string tag shows as INT 0.
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "M.Mode\tINT\t0\nM.Count\tINT\t-7\n");
}

TEST_F(OnlineCliTest, TagsAsJsonCarryTypedValues) {
  auto r = Cli(Cmd("tags", Bus({"--json"})));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto j = test::ParseJson(r.output);
  ASSERT_TRUE(j) << r.output;
  EXPECT_EQ((*j)["protocol"].string, "jtbus");
  EXPECT_EQ((*j)["host"].string, "127.0.0.1");
  // The port comes back as a JSON number equal to the live server's port.
  EXPECT_EQ((*j)["port"].number, jtbus.Port());
  const test::Json& tags = (*j)["tags"];
  ASSERT_EQ(tags.Size(), 4u);
  // Each row gives a tag's name, its type string and the JSON kind its value must have. This shows
  // that values are typed rather than all text.
  struct Expected {
    const char* name;
    const char* type;
    test::Json::Kind kind;
  } expected[] = {{"M.Count", "INT", test::Json::Kind::Number},
                  {"M.Level", "DOUBLE", test::Json::Kind::Number},
                  {"M.Mode", "STRING", test::Json::Kind::String},
                  {"M.Pump", "BOOL", test::Json::Kind::Bool}};
  // The JSON rows follow the same name order as the text listing.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tags[i]["name"].string, expected[i].name);
    EXPECT_EQ(tags[i]["type"].string, expected[i].type);
    EXPECT_EQ(tags[i]["value"].kind, expected[i].kind) << expected[i].name;
  }
  EXPECT_EQ(tags[0]["value"].number, -7);
  EXPECT_EQ(tags[1]["value"].number, 2.5);
  EXPECT_EQ(tags[2]["value"].string, Utf8(u8"Авто"));
  EXPECT_TRUE(tags[3]["value"].boolean);
  // mvsvr: every value an integer.
  r = Cli(Cmd("tags", Mv({"--filter", "M.C*", "--json"})));
  // The filter M.C* leaves M.Count only, and mvsvr gives its value as the number -7.
  ASSERT_EQ(r.exitCode, 0) << r.output;
  j = test::ParseJson(r.output);
  ASSERT_TRUE(j) << r.output;
  EXPECT_EQ((*j)["protocol"].string, "mvsvr");
  ASSERT_EQ((*j)["tags"].Size(), 1u);
  EXPECT_EQ((*j)["tags"][0]["value"].number, -7);
}

TEST_F(OnlineCliTest, PutTagReturnsOnceTheWriteIsAcknowledged) {
  // Each row gives arguments, expected exit code, the tag to read back and the text the store must
  // then hold. Rows run in order on one store, so the mvsvr rows see the -3 that the first mvsvr
  // row wrote. Exit 2 is a value that does not fit the type, and exit 1 is an unknown tag; both
  // leave the store unchanged. The lower-case "m.pump" still writes M.Pump.
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* tag;
    std::string served;
  } cases[] = {
      {Bus({"M.Count", "70000"}), 0, "M.Count", "70000"},
      {Bus({"m.pump", "0"}), 0, "M.Pump", "off"},
      {Bus({"M.Mode", Utf8(u8"Ручной")}), 0, "M.Mode", "Ручной"},
      {Bus({"M.Level", "abc"}), 2, "M.Level", "2.5"},  // refused, not written as 0
      {Bus({"M.Nothing", "1"}), 1, "M.Level", "2.5"},
      {Mv({"M.Level", "-3"}), 0, "M.Level", "-3"},
      {Mv({"M.Level", "x"}), 2, "M.Level", "-3"},
      {Mv({"M.Nothing", "1"}), 1, "M.Level", "-3"},
  };
  for (const auto& c : cases) {
    auto r = Cli(Cmd("put-tag", c.args));
    // args[6] is the first argument after the six protocol options, so the tag name labels each
    // failure.
    EXPECT_EQ(r.exitCode, c.exit) << c.args[6] << " " << r.output;
    EXPECT_EQ(Served(c.tag), c.served) << c.args[6];
  }
  // A server that takes the write but never acknowledges it.
  jtbus.SetHook([](standin::JtbusServer::Exchange& x) {
    if (x.command == 5) x.close = true;
  });
  auto r = Cli(Cmd("put-tag", Bus({"M.Count", "1"})));
  EXPECT_EQ(r.exitCode, 1) << r.output;
}

TEST_F(OnlineCliTest, UsageAndConnectionFailures) {
  // The port is taken before Stop, so the CLI aims where the server was listening and the
  // connection fails with exit 1.
  int port = jtbus.Port();
  jtbus.Stop();
  EXPECT_EQ(Cli(Cmd("tags", Bus({}, port))).exitCode, 1);
  // Exit 2 marks a bad protocol, a non-numeric port or a put-tag that has a name but no value.
  EXPECT_EQ(Cli({"tags", "--protocol", "other", "--host", "h", "--port", "1"}).exitCode, 2);
  EXPECT_EQ(Cli({"tags", "--protocol", "jtbus", "--host", "h", "--port", "x"}).exitCode, 2);
  EXPECT_EQ(Cli({"put-tag", "--protocol", "jtbus", "--host", "h", "--port", "1", "NAME"}).exitCode, 2);
}

}  // namespace
}  // namespace mv
