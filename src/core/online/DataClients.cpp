/*
 * Chooses the program's data client from the DataClientProtocol key and loads its settings. It
 * connects the client and binds every component of the project's blocks to a tag index. The order
 * is prepare, then start, then bind, so binding looks names up in the tag list of the client just
 * started. A component's tag name is built by ComponentTagNames from the module name, the block
 * and the component. A name with no tag gives OnlineIndex -1.
 */
#include "DataClients.h"

#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../platform/Ini.h"
#include "../text/Str.h"
#include "DataClientJtbustcp.h"
#include "MvTcpClient.h"

namespace mv {

// Module "M1" gives section "DebugTcpClient_M1".
std::string DataClientSection(const TProject& p) { return "DebugTcpClient_" + p.Settings.ModuleName; }

std::unique_ptr<TDataClient> NewDataClient(int protocol) {
  if (protocol == kProtocolJtbus) return std::make_unique<TDataClientJtbustcp>();
  return std::make_unique<TDataClientMvsvrtcp>();
}

void PrepareDataClient(std::unique_ptr<TDataClient>& client, const ProgramFolder& home, const std::string& section) {
  const IniFile ini = home.Config();
  // Any stored value other than 1 counts as mvsvr. Both 0 and 5 give kProtocolMvsvr.
  int protocol = ini.ReadInteger(section, "DataClientProtocol", kProtocolMvsvr) == kProtocolJtbus ? kProtocolJtbus
                                                                                               : kProtocolMvsvr;
  // A client of the same protocol is kept with its connection and only reloads its settings. A
  // client of another protocol is stopped before it is destroyed.
  if (client && client->ProtocolId() != protocol) {
    client->Stop();
    client.reset();
  }
  if (!client) client = NewDataClient(protocol);
  // Only the mvsvr client gets a cache folder.
  if (auto* mv = dynamic_cast<TDataClientMvsvrtcp*>(client.get()))
    mv->Client().Module().cacheDir = home.Path();
  client->LoadSettings(ini, section);
}

void ConnectDataClient(std::unique_ptr<TDataClient>& client, TProject& p, const ProgramFolder& home) {
  PrepareDataClient(client, home, DataClientSection(p));
  client->Start();
  BindOutputs(p, *client);
}

void DisconnectDataClient(TDataClient* client) {
  if (client) client->Stop();
}

std::vector<std::string> ComponentTagNames(const TBaseDevice& d, const std::string& module) {
  std::vector<std::string> names(d.Comps.size());
  // With module "M", DevType "AND" and TagName "X" the base is "M.AND_X". Without a TagName it is
  // "M.AND_T" plus Hex4 of the address.
  std::string base = module + "." + d.DevType + (d.TagName.empty() ? "_T" + Hex4(d.Addr) : "_" + d.TagName);
  int k = 0;  // inputs met so far
  for (size_t i = 0; i < d.Comps.size(); ++i) {
    const TDevComp& c = d.Comps[i];
    if (c.IsInp) {
      // k counts every input, constant or not. A constant input named "In" that is the third input
      // gets "M.AND_X@In_2".
      if (c.RefAddr == kRefConst) names[i] = base + "@" + c.Name + "_" + std::to_string(k);
      ++k;
    } else {
      // Components that are not inputs use the block's generated OPC name without the flag that
      // ApplyRules' callers pass, prefixed by the module.
      names[i] = module + "." + d.MakeOpcTagName(i, false);
    }
  }
  return names;
}

namespace {

void BindBlock(const TBaseDevice& d, const std::string& module, const TDataClient& client) {
  // The online fields are run-time state: set through the read-only view.
  auto names = ComponentTagNames(d, module);
  for (size_t i = 0; i < d.Comps.size(); ++i) {
    const TDevComp& c = d.Comps[i];
    // An empty name skips the lookup and gives -1. OnlineValid is 1 exactly when the index is not
    // -1.
    c.OnlineIndex = names[i].empty() ? -1 : client.TagIndex(names[i]);
    c.OnlineValid = c.OnlineIndex != -1 ? 1 : 0;
  }
}

}  // namespace

void BindOutputs(TProject& p, const TDataClient& client) {
  // Null entries in the block list are skipped.
  for (const TBaseDevice* d : p.Blocks())
    if (d) BindBlock(*d, p.Settings.ModuleName, client);
}

void BindOutputs(TProject& p, const TDataClient& client, const std::vector<uint16_t>& blocks) {
  for (uint16_t a : blocks)
    if (const TBaseDevice* d = p.Dev(a)) BindBlock(*d, p.Settings.ModuleName, client);
}

}  // namespace mv
