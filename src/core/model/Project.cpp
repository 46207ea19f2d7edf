#include "Project.h"

namespace mv {

const char* PlatformName(int id) {
  switch (id) {
    case 1: return "Талвестра VX-30";
    case 2: return "ICP I-7188EX";
    default: return "ICP I-7188XA";
  }
}

TProject::~TProject() = default;

TBaseDevice* TProject::Place(unsigned addr, std::unique_ptr<TBaseDevice> dev) {
  if (addr >= Devices.size()) Devices.resize(addr + 1);
  dev->Addr = static_cast<uint16_t>(addr);
  dev->Project = this;
  Devices[addr] = std::move(dev);
  return Devices[addr].get();
}

size_t TProject::BlockCount() const {
  size_t n = 0;
  for (const auto& d : Devices)
    if (d) ++n;
  return n;
}

void TProject::Clear() {
  Devices.clear();
  Settings.ProjectName.clear();
  Groups.Clear();
  Schemas.Clear();
  Archives.Clear();
  Messages.Clear();
}

}  // namespace mv
