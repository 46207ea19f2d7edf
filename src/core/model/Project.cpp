/*
 * Implements the block-table slot operations of TProject. Edit, Place and Take call Changing
 * before they touch a slot, so an undo recorder can save the old state, or the project is marked
 * modified when there is none. RestoreSlot and ResetTable bypass the recorder.
 */
#include "Project.h"

#include <algorithm>

namespace mv {

const char* PlatformName(int id) {
  switch (id) {
    // Any other id, 0 included, gives the default name.
    case 1: return "Талвестра VX-30";
    case 2: return "ICP I-7188EX";
    default: return "ICP I-7188XA";
  }
}

TProject::~TProject() = default;

TBaseDevice* TProject::Edit(unsigned addr) {
  // Nothing is recorded for an out-of-range address or a free slot.
  if (addr >= devices_.size() || !devices_[addr]) return nullptr;
  Changing(addr);
  return devices_[addr].get();
}

TBaseDevice* TProject::Place(unsigned addr, std::unique_ptr<TBaseDevice> dev) {
  // The table grows first, so the recorder sees the new slot, which is still null.
  if (addr >= devices_.size()) devices_.resize(addr + 1);
  Changing(addr);
  // The block's Addr and Project are overwritten with its new slot and owner.
  dev->Addr = static_cast<uint16_t>(addr);
  dev->Project = this;
  devices_[addr] = std::move(dev);
  return devices_[addr].get();
}

std::unique_ptr<TBaseDevice> TProject::Take(unsigned addr) {
  if (addr >= devices_.size() || !devices_[addr]) return nullptr;
  Changing(addr);
  // The slot is left null; the table keeps its size.
  return std::move(devices_[addr]);
}

void TProject::RestoreSlot(unsigned addr, std::unique_ptr<TBaseDevice> dev) {
  if (addr >= devices_.size()) devices_.resize(addr + 1);
  if (dev) {
    dev->Addr = static_cast<uint16_t>(addr);
    dev->Project = this;
  }
  devices_[addr] = std::move(dev);
}

void TProject::ResetTable(size_t slots) {
  devices_.clear();
  devices_.resize(slots);
}

void TProject::Reserve(size_t slots) {
  if (slots > devices_.size()) devices_.resize(slots);
}

void TProject::ResizeTable(size_t slots) {
  size_t keep = devices_.size();
  while (keep > slots && !devices_[keep - 1]) --keep;
  devices_.resize(std::max(keep, slots));
}

size_t TProject::BlockCount() const {
  size_t n = 0;
  for (const auto& d : devices_)
    if (d) ++n;
  return n;
}

void TProject::Clear() {
  devices_.clear();
  Settings.ProjectName.clear();
  Groups.Clear();
  Schemas.Clear();
  Archives.Clear();
  Messages.Clear();
}

}  // namespace mv
