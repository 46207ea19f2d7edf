// TCP debugging through the project's data client against the stand-in
// runtime's servers, over both protocols: the bound values in the columns,
// writes through the tags, taking values into initial values, a server that
// goes away, a peer that fails in the ways networks fail, and a tag list
// that changes.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "FaultProxy.h"
#include "ModelUtil.h"
#include "OnlineTestUtil.h"
#include "model/Project.h"
#include "online/DataClients.h"
#include "online/DebugSession.h"
#include "online/JtbustcpClient.h"
#include "online/MvTcpClient.h"
#include "standin/JtbusServer.h"
#include "standin/MvsvrServer.h"
#include "platform/Fs.h"
#include "platform/Ini.h"

namespace mv {
namespace {

class DebugTcpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    p.Settings.ModuleName = "M";
    odv = test::Add(p, "ODV", "o", "PUMP");
    trig = test::Add(p, "TRIG", "t");
    ASSERT_TRUE(odv && trig);
    trig->Comps[0].RefAddr = odv->Addr;  // Set takes ODV's Output
    trig->Comps[0].RefNum = 0;
    trig->Comps[1].RefAddr = kRefConst;  // Reset is a constant
    // Time is a saved tag.
    odv->EnableTag(2, 0, 3, 0);
    odv->Comps[2].Initiated = 1;
    odv->Comps[2].Value = "100";
    auto names = ComponentTagNames(*odv, "M");
    ASSERT_EQ(names[1], "M.ODV_PUMP_Output");
    {
      std::lock_guard<std::mutex> g(store.Mutex());
      store.Add(names[1], kInt, "5");
      store.Add(names[2], kInt, "250");
      store.Add(names[3], kInt, "-2");
      store.Add(ComponentTagNames(*trig, "M")[1], kInt, "1");  // the constant input
    }
    ASSERT_TRUE(jtbus.Start(0));
    ASSERT_TRUE(mvsvr.Start(0));
  }
  // The project's connection settings in cfg/mv.ini; the ports of the
  // servers unless others are given (a proxy's).
  void UseProtocol(int protocol, int jtbusPort = 0, int mvsvrPort = 0) {
    MakeDirs(home.Path() + "/cfg");
    IniFile ini;
    const std::string section = "DebugTcpClient_M";
    ini.WriteInteger(section, "DataClientProtocol", protocol);
    ini.WriteString(section, "jtcl_host", "127.0.0.1");
    ini.WriteInteger(section, "jtcl_port", jtbusPort ? jtbusPort : jtbus.Port());
    ini.WriteInteger(section, "jtcl_period", 20);
    ini.WriteString(section, "Host", "127.0.0.1");
    ini.WriteInteger(section, "Port", mvsvrPort ? mvsvrPort : mvsvr.Port());
    ini.WriteInteger(section, "Period", 20);
    ASSERT_TRUE(ini.Save(home.Path() + "/cfg/mv.ini"));
  }
  std::string Served(const std::string& name) {
    std::lock_guard<std::mutex> g(store.Mutex());
    return store.Text(store.Find(name));
  }
  void Serve(const std::string& name, int64_t v) {
    std::lock_guard<std::mutex> g(store.Mutex());
    store.SetInt(store.Find(name), v);
  }
  bool Shows(const TDevComp& c, const std::string& text) {
    return test::WaitFor([&] {
      s.Refresh();
      return s.OutputCell(c, false) == text;
    });
  }

  test::ScratchFolder home;
  TProject p;
  TBaseDevice* odv = nullptr;
  TBaseDevice* trig = nullptr;
  standin::TagStore store;
  standin::JtbusServer jtbus{store};
  standin::MvsvrServer mvsvr{store};
  TDebugSession s{p, home.Folder()};
};

class DebugTcpTest : public DebugTcpFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    DebugTcpFixture::SetUp();
    UseProtocol(GetParam());
  }
};

TEST_P(DebugTcpTest, ValuesWritesAndTakingValues) {
  s.StartTcp();
  ASSERT_TRUE(s.WaitTcpValues(20000));
  ASSERT_EQ(s.DataClient()->ProtocolId(), GetParam());
  const TDevComp &out = odv->Comps[1], &time = odv->Comps[2], &cnt = odv->Comps[3];
  EXPECT_TRUE(Shows(out, "5"));
  EXPECT_EQ(s.OutputCell(cnt, false), "-2");
  EXPECT_EQ(s.OutputCell(cnt, true), "FFFFFFFE");
  EXPECT_EQ(s.InputCell(trig->Comps[0], false), "5");  // unbound: its source's value
  EXPECT_EQ(s.InputCell(trig->Comps[1], false), "1");  // the constant's own tag
  EXPECT_EQ(s.InputCell(odv->Comps[0], false), "");    // an empty input
  EXPECT_EQ(s.OutputCell(trig->Comps[2], false), "");  // a tag the server does not offer
  EXPECT_FALSE(s.CanWrite(trig->Addr, 2));
  ASSERT_TRUE(s.CanWrite(odv->Addr, 1));

  // Hexadecimal entry of an INT, acknowledged by the server, then shown.
  auto w = s.Write(odv->Addr, 1, "1F", true);
  ASSERT_TRUE(w.ok) << w.message;
  std::string message;
  EXPECT_TRUE(s.WaitWrite(w, 20000, message)) << message;
  EXPECT_EQ(message, "Запись значения тэга M.ODV_PUMP_Output выполнена");
  EXPECT_EQ(Served("M.ODV_PUMP_Output"), "31");
  EXPECT_TRUE(Shows(out, "31"));
  // Refused before anything is sent.
  w = s.Write(odv->Addr, 1, "abc", false);
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.message, "Неверное значение: abc");
  EXPECT_FALSE(s.Write(odv->Addr, 3, "4294967296", false).ok);
  EXPECT_EQ(Served("M.ODV_PUMP_Cnt"), "-2");

  auto r = s.TakeValues();
  EXPECT_EQ(r.accepted, 1);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(time.Value, "250");
  EXPECT_NE(r.report.find("\r\nODV_PUMP_Time "), std::string::npos) << r.report;
  EXPECT_TRUE(p.Modified);

  // The server goes: the link is down (not switched off), shows no values
  // and takes no writes until the server is back.
  jtbus.Stop();
  mvsvr.Stop();
  EXPECT_TRUE(test::WaitFor([&] {
    s.Refresh();
    return s.TcpDown();
  }));
  EXPECT_TRUE(s.TcpOn());
  EXPECT_EQ(s.OutputCell(out, false), "");
  w = s.Write(odv->Addr, 1, "9", false);
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.message.rfind("Нет связи с сервером данных 127.0.0.1:", 0), 0u) << w.message;
  s.StopTcp();
  EXPECT_EQ(s.TakeValues().error, "Для выполнения сохранения значений тегов необходимо сначала подключиться к ПЛК.");
}

TEST_P(DebugTcpTest, AWriteTheServerDoesNotAcknowledgeFails) {
  s.StartTcp();
  ASSERT_TRUE(s.WaitTcpValues(20000));
  if (GetParam() == kProtocolJtbus) {
    jtbus.SetHook([](standin::JtbusServer::Exchange& x) {
      if (x.command == kJtbusWrite) x.close = true;
    });
  } else {
    mvsvr.SetHook([](const std::string& request, std::string& answer, bool&) {
      if (request.rfind("WNM ", 0) == 0) answer = "400 refused";
    });
  }
  auto w = s.Write(odv->Addr, 1, "9", false);
  ASSERT_TRUE(w.ok);
  std::string message;
  EXPECT_FALSE(s.WaitWrite(w, 20000, message));
  EXPECT_EQ(message, "Запись значения тэга M.ODV_PUMP_Output не выполнена: сервер не подтвердил запись");
}

// Through a peer that fails on purpose: after each fault the values come
// back by themselves (a value served after the fault shows), TCP debugging
// stays on, and the drops are told with their reason.
TEST_P(DebugTcpTest, ValuesComeBackAfterEachFaultOfThePeer) {
  const bool jt = GetParam() == kProtocolJtbus;
  test::FaultProxy proxy(jt ? jtbus.Port() : mvsvr.Port());
  ASSERT_TRUE(proxy.Start());
  UseProtocol(GetParam(), proxy.Port(), proxy.Port());
  {
    IniFile ini;
    ASSERT_TRUE(ini.Load(home.ConfigFile()));
    ini.WriteInteger("DebugTcpClient_M", "jtcl_timeout", 300);
    ini.WriteInteger("DebugTcpClient_M", "TimeReconnect", 1);
    ASSERT_TRUE(ini.Save(home.ConfigFile()));
  }
  s.StartTcp();
  ASSERT_TRUE(s.WaitTcpValues(20000));
  if (auto* mv = dynamic_cast<TDataClientMvsvrtcp*>(s.DataClient())) mv->Client().Holder().ReadTimeoutMs = 300;
  const TDevComp& out = odv->Comps[1];

  const std::pair<const char*, std::function<void()>> faults[] = {
      {"a connection dropped mid-frame", [&] { proxy.DropMidFrame(); }},
      {"garbage", [&] { proxy.Garbage(40); }},
      {"a stall beyond the time-out", [&] { proxy.Stall(1500); }},
      {"a half-open connection", [&] { proxy.HalfOpen(); }},
      {"a server that refuses for a while", [&] {
         proxy.Refuse(1000);
         proxy.DropMidFrame();
       }},
  };
  int value = 100;
  std::vector<std::string> down;
  for (const auto& [what, inject] : faults) {
    SCOPED_TRACE(what);
    inject();
    Serve("M.ODV_PUMP_Output", ++value);
    EXPECT_TRUE(test::WaitFor([&] {
      for (const DebugEvent& e : s.Refresh().events)
        if (e.kind == DebugEventKind::LinkDown) down.push_back(e.text);
      return s.OutputCell(out, false) == std::to_string(value);
    }));
    EXPECT_TRUE(s.TcpOn());
  }
  EXPECT_FALSE(s.TcpDown());
  ASSERT_FALSE(down.empty());
  // "Связь с сервером данных 127.0.0.1:N потеряна: <why>. Повтор через N с"
  EXPECT_NE(down[0].find(" потеряна: "), std::string::npos) << down[0];
  EXPECT_NE(down[0].find(". Повтор через "), std::string::npos) << down[0];
}

INSTANTIATE_TEST_SUITE_P(Protocols, DebugTcpTest, ::testing::Values(kProtocolJtbus, kProtocolMvsvr),
                         [](const auto& info) { return std::string(info.param == kProtocolJtbus ? "Jtbus" : "Mvsvr"); });

TEST_F(DebugTcpFixture, TagBusTextsStayOneLineAndANewTagListIsBoundAnew) {
  UseProtocol(kProtocolJtbus);
  {
    std::lock_guard<std::mutex> g(store.Mutex());
    int i = store.Find("M.ODV_PUMP_Time");
    store.ChangeType(i, kString);
    store.SetText(i, "a\tb\r\nc");
  }
  s.StartTcp();
  ASSERT_TRUE(s.WaitTcpValues(20000));
  auto r = s.TakeValues();
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(odv->Comps[2].Value, "a b  c");

  // TRIG's output appears in the runtime: the list is loaded and bound anew.
  const TDevComp& q = trig->Comps[2];
  EXPECT_EQ(s.OutputCell(q, false), "");
  {
    std::lock_guard<std::mutex> g(store.Mutex());
    store.Add(ComponentTagNames(*trig, "M")[2], kBool, "1");
  }
  EXPECT_TRUE(test::WaitFor([&] { return s.Refresh().tcpRebound; }));
  EXPECT_TRUE(s.TcpOn());
  EXPECT_TRUE(Shows(q, "on"));
}

}  // namespace
}  // namespace mv
