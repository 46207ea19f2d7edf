#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Messages.h"
#include "TagArchives.h"
#include "BaseDevice.h"
#include "Groups.h"
#include "SchemaFile.h"

namespace mv {

// The settings a project file carries in its header.
struct ProjectSettings {
  std::string ProjectName;
  std::string ModuleName;
  int32_t PlatformId = 0;  // 0 ICP I-7188XA, 1 VX-30, 2 ICP I-7188EX
  std::string Cycle = "1000";
  std::string IpAddr = "192.168.0.3";
  int32_t IpPort = 10111;
  std::string IpMask;
  bool Com1General = true;
  bool UseCrc8 = false;
  std::array<std::string, 4> ComBaud{"57600", "9600", "9600", "57600"};
  std::array<int32_t, 3> ComParity{0, 0, 0};
  std::array<int32_t, 2> ComStop{1, 1};
  std::array<std::string, 3> ThreadCycle{"0", "0", "0"};
  std::array<std::string, 3> ThreadTimeout{"0", "0", "0"};
  int32_t VxNetAddr = 0;
  std::string ProgId;
};

// The platform's name (Windows-1251): 0 ICP I-7188XA, 1 the VX-30, 2 ICP I-7188EX.
const char* PlatformName(int id);

// The open project: the block table indexed by address, the settings, the
// groups, the schema file, the archives and the messages.
class TProject {
 public:
  TProject() = default;
  ~TProject();
  TProject(const TProject&) = delete;
  TProject& operator=(const TProject&) = delete;

  std::vector<std::unique_ptr<TBaseDevice>> Devices;
  ProjectSettings Settings;
  GroupList Groups;
  SchemaFile Schemas;
  TagArchiveList Archives;
  MessageList Messages;
  bool Modified = false;
  std::string FileName;
  uint16_t ExtMainCount = 0;
  uint16_t ExtReqCount = 0;

  size_t DeviceCount() const { return Devices.size(); }
  TBaseDevice* Dev(unsigned addr) const {
    return addr < Devices.size() ? Devices[addr].get() : nullptr;
  }
  // Puts a block into its slot (the table grows when needed).
  TBaseDevice* Place(unsigned addr, std::unique_ptr<TBaseDevice> dev);
  size_t BlockCount() const;

  // Frees every block, empties the table, clears the project name, the
  // groups, schemas, archives and messages.
  void Clear();
};

}  // namespace mv
