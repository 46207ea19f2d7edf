#pragma once
// Choosing, configuring and connecting the one data client of the program,
// and binding the blocks' components to its tags.
#include <memory>
#include <string>
#include <vector>

#include "DataClient.h"

namespace mv {

class TProject;
class TBaseDevice;

// The project's section of cfg/mv.ini: "DebugTcpClient_" + module name.
std::string DataClientSection(const TProject& p);
// A new data client for the protocol number (1 the tag bus, anything else mvsvr).
std::unique_ptr<TDataClient> NewDataClient(int protocol);

// Reads "DataClientProtocol" from the section; replaces a client of another
// protocol, creates one when there is none, then loads its settings. The
// mvsvr tag list cache goes to the program folder (the folder above cfg/).
void PrepareDataClient(std::unique_ptr<TDataClient>& client, const ProgramFolder& home, const std::string& section);
// Prepare, start, bind.
void ConnectDataClient(std::unique_ptr<TDataClient>& client, TProject& p, const ProgramFolder& home);
void DisconnectDataClient(TDataClient* client);

// The tag names a block's components are bound to (empty for an input that
// is not a constant). `module` is the project's module name.
std::vector<std::string> ComponentTagNames(const TBaseDevice& d, const std::string& module);
// Sets OnlineIndex and OnlineValid of every component of every block.
void BindOutputs(TProject& p, const TDataClient& client);
// The same for some blocks only (those a change touched; absent ones are skipped).
void BindOutputs(TProject& p, const TDataClient& client, const std::vector<uint16_t>& blocks);

}  // namespace mv
