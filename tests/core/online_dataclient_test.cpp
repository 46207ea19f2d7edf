// Choosing and configuring the data client, and the tag names the blocks'
// components are bound to.
#include <gtest/gtest.h>

#include "OnlineTestUtil.h"
#include "project/Factory.h"
#include "model/Project.h"
#include "online/DataClientJtbustcp.h"
#include "online/DataClients.h"
#include "online/MvTcpClient.h"
#include "platform/Ini.h"

namespace mv {
namespace {

// Writes two sections into the folder's config file, then checks three things: PrepareDataClient
// picks the protocol from the section's DataClientProtocol key, it keeps the client while that
// protocol stays the same, and SaveSettingsTo touches only the section it is given.
TEST(DataClients, ProtocolFollowsTheProjectSection) {
  test::ScratchFolder dir;
  std::string ini = dir.ConfigFile();
  IniFile cfg;
  cfg.WriteString("DebugTcpClient_A", "jtcl_host", "plc-a");
  cfg.WriteInteger("DebugTcpClient_B", "DataClientProtocol", 1);
  cfg.WriteString("DebugTcpClient_B", "jtcl_host", "plc-b");
  cfg.WriteInteger("DebugTcpClient_B", "jtcl_port", 30123);
  cfg.WriteString("DebugTcpClient_B", "jtcl_filter", "AI.*");
  cfg.WriteString("DebugTcpClient_A", "Host", "10.0.0.7");
  cfg.WriteInteger("DebugTcpClient_A", "Port", 4000);
  cfg.WriteInteger("DebugTcpClient_A", "ReadOnly", 1);
  ASSERT_TRUE(cfg.Save(ini));

  // Without "DataClientProtocol" the mvsvr client is used.
  std::unique_ptr<TDataClient> client;
  PrepareDataClient(client, dir.Folder(), "DebugTcpClient_A");
  ASSERT_EQ(client->ProtocolId(), kProtocolMvsvr);
  EXPECT_EQ(client->ServerHost(), "10.0.0.7");
  EXPECT_EQ(client->ServerPort(), 4000);
  // Section A has no filter key, so the client reports "*".
  EXPECT_EQ(client->TagFilter(), "*");
  auto* mv = static_cast<TmvTcpClient*>(client->ProtocolClient());
  EXPECT_TRUE(mv->Module().ReadOnly);
  // Retr is never written to the file, so 5 is what the module holds when the section lacks it.
  EXPECT_EQ(mv->Module().Retr, 5);
  TDataClient* first = client.get();
  // Same section again: the pointer check below shows the object was kept, not rebuilt.
  PrepareDataClient(client, dir.Folder(), "DebugTcpClient_A");
  EXPECT_EQ(client.get(), first);  // the same protocol keeps the client

  // Another project's section picks the tag bus and replaces the client.
  PrepareDataClient(client, dir.Folder(), "DebugTcpClient_B");
  ASSERT_EQ(client->ProtocolId(), kProtocolJtbus);
  EXPECT_EQ(client->ServerHost(), "plc-b");
  EXPECT_EQ(client->ServerPort(), 30123);
  EXPECT_EQ(client->TagFilter(), "AI.*");
  auto* bus = static_cast<TJtbustcpClient*>(client->ProtocolClient());
  // Neither period nor timeout is in section B, so 500 and 3000 come from the tag bus client
  // itself.
  EXPECT_EQ(bus->period.load(), 500);
  EXPECT_EQ(bus->timeout, 3000);

  // Saving writes the protocol's own keys into the section.
  ASSERT_TRUE(client->SaveSettingsTo(dir.Folder(), "DebugTcpClient_C"));
  IniFile back;
  // Reloading from disk makes the checks see what SaveSettingsTo wrote.
  ASSERT_TRUE(back.Load(ini));
  EXPECT_EQ(back.ReadString("DebugTcpClient_C", "jtcl_host"), "plc-b");
  EXPECT_EQ(back.ReadString("DebugTcpClient_C", "jtcl_period"), "500");
  // Section A's Host must still be there after saving to section C.
  EXPECT_EQ(back.ReadString("DebugTcpClient_A", "Host"), "10.0.0.7");  // others untouched
}

TEST(DataClients, MvsvrSettingsRoundTrip) {
  TDataClientMvsvrtcp a;
  a.Client().Holder().Host = "plc";
  a.Client().Holder().TimeReconnect = 7;
  a.Client().Holder().Period = 250;
  a.Client().Holder().EmmulateMode = 1;
  a.Client().Module().Addr = 0x1F;
  a.Client().Module().TagFilterStr = "AI#";
  IniFile ini;
  a.SaveSettings(ini, "S");
  // Holder and module both write ClassName into one section; the value left there is the module's.
  EXPECT_EQ(ini.ReadString("S", "ClassName"), "TTcpImportClientModule");  // the module's wins
  // Addr 0x1F is stored as the hex text "1F", with no prefix, and reads back as 0x1F.
  EXPECT_EQ(ini.ReadString("S", "Addr"), "1F");
  TDataClientMvsvrtcp b;
  b.LoadSettings(ini, "S");
  EXPECT_EQ(b.ServerHost(), "plc");
  EXPECT_EQ(b.Client().Holder().TimeReconnect, 7);
  EXPECT_EQ(b.Client().Holder().Period.load(), 250);
  EXPECT_EQ(b.Client().Holder().EmmulateMode, 1);
  EXPECT_EQ(b.Client().Module().Addr, 0x1F);
  EXPECT_EQ(b.TagFilter(), "AI#");

  // As text, each class's keys under its own section.
  IniFile text;
  // The per-class text puts each key under one class's section only: Period under TPortHolder,
  // Host under TTcpPortHolder and not under TPortHolder.
  text.Parse(a.Client().Holder().SettingsText());
  EXPECT_EQ(text.ReadString("TPortHolder", "Period"), "250");
  EXPECT_EQ(text.ReadString("TTcpPortHolder", "Host"), "plc");
  EXPECT_FALSE(text.HasKey("TPortHolder", "Host"));
  text.Parse(a.Client().Module().SettingsText());
  EXPECT_EQ(text.ReadString("TBaseModule", "Addr"), "1F");
  EXPECT_EQ(text.ReadString("TTcpImportClientModule", "TagFilterStr"), "AI#");
}

// An input gets a tag name ("@Name_index") only when it is a constant, while the output always
// gets one ("_Name"). The block part is T plus the hex address (0x12 gives T0012) until TagName is
// set.
TEST(DataClients, ComponentTagNames) {
  TProject p;
  TBaseDevice* trig = NewBlock(p, "TRIG", 0x12);
  ASSERT_TRUE(trig);
  // Set stays unbound, so its name is the empty first entry.
  trig->Comps[1].RefAddr = kRefConst;  // Reset: a constant input
  auto names = ComponentTagNames(*trig, "M");
  EXPECT_EQ(names, (std::vector<std::string>{"", "M.TRIG_T0012@Reset_1", "M.TRIG_T0012_Output"}));
  trig->TagName = "PUMP";
  trig->Comps[0].RefAddr = kRefConst;
  names = ComponentTagNames(*trig, "M");
  EXPECT_EQ(names, (std::vector<std::string>{"M.TRIG_PUMP@Set_0", "M.TRIG_PUMP@Reset_1", "M.TRIG_PUMP_Output"}));
}

}  // namespace
}  // namespace mv
