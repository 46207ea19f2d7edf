#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Messages.h"
#include "TagArchives.h"
#include "BaseDevice.h"
#include "Groups.h"
#include "SchemaStorage.h"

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
  bool operator==(const ProjectSettings&) const = default;
};

// The platform's name (Windows-1251): 0 ICP I-7188XA, 1 the VX-30, 2 ICP I-7188EX.
const char* PlatformName(int id);

// Told about every change of the block table before it happens, so that an
// undo step can keep what the blocks were (the undo stack implements it).
class BlockChangeRecorder {
 public:
  virtual ~BlockChangeRecorder() = default;
  // Before the block at the address changes, is replaced or removed; also
  // before a block is put into an empty slot (the slot is then null).
  virtual void BlockChanging(const TProject& p, unsigned addr) = 0;
};

// A view of the block table that hands out read-only blocks (null for a free
// slot): changing a block goes through TProject::Edit.
class BlockView {
 public:
  using Table = std::vector<std::unique_ptr<TBaseDevice>>;
  class iterator {
   public:
    using value_type = const TBaseDevice*;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(Table::const_iterator it) : it_(it) {}
    const TBaseDevice* operator*() const { return it_->get(); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    iterator operator++(int) {
      iterator t = *this;
      ++it_;
      return t;
    }
    bool operator==(const iterator& o) const = default;

   private:
    Table::const_iterator it_;
  };
  explicit BlockView(const Table& t) : t_(&t) {}
  iterator begin() const { return iterator(t_->begin()); }
  iterator end() const { return iterator(t_->end()); }
  size_t size() const { return t_->size(); }

 private:
  const Table* t_;
};

// The open project: the block table indexed by address, the settings, the
// groups, the schemas, the archives and the messages.
//
// Blocks are read through Dev() and Blocks(); every change of a block goes
// through Edit(), Place() or Take(), which tell the recorder (undo) first;
// without a recorder they mark the project modified. The run-time fields of blocks and components
// (online values, operational data, order marks) are not project data and
// may change through a read-only block.
class TProject {
 public:
  TProject() = default;
  ~TProject();
  TProject(const TProject&) = delete;
  TProject& operator=(const TProject&) = delete;

  ProjectSettings Settings;
  GroupList Groups;
  TslSchemaStorage Schemas;
  TagArchiveList Archives;
  MessageList Messages;
  bool Modified = false;
  std::string FileName;
  uint16_t ExtMainCount = 0;
  uint16_t ExtReqCount = 0;

  size_t DeviceCount() const { return devices_.size(); }
  const TBaseDevice* Dev(unsigned addr) const {
    return addr < devices_.size() ? devices_[addr].get() : nullptr;
  }
  BlockView Blocks() const { return BlockView(devices_); }
  // The block to change (null for a free slot); the recorder keeps its state first.
  TBaseDevice* Edit(unsigned addr);
  // Puts a block into its slot (the table grows when needed).
  TBaseDevice* Place(unsigned addr, std::unique_ptr<TBaseDevice> dev);
  // Takes a block out of its slot, leaving it free.
  std::unique_ptr<TBaseDevice> Take(unsigned addr);
  // Changes the components for which match(block, comp) holds, in every
  // block; a block is taken for change only when one of its components
  // matches. Returns the number of components changed.
  template <class Match, class Change>
  size_t ChangeComps(Match match, Change change) {
    size_t n = 0;
    for (size_t a = 0; a < devices_.size(); ++a) {
      const TBaseDevice* d = devices_[a].get();
      if (!d) continue;
      TBaseDevice* e = nullptr;
      for (size_t i = 0; i < d->Comps.size(); ++i)
        if (match(*d, d->Comps[i])) {
          if (!e) e = Edit(static_cast<unsigned>(a));
          change(*e, e->Comps[i]);
          ++n;
        }
    }
    return n;
  }
  // Sizes the table (a file names its size); never drops blocks.
  void Reserve(size_t slots);
  // Sizes the table to slots, or to the last block when one lies above
  // (undo puts the table back to the size it had).
  void ResizeTable(size_t slots);
  // Frees every block and sizes the table anew (reading a file; not recorded).
  void ResetTable(size_t slots = 0);
  size_t BlockCount() const;

  // Frees every block, empties the table, clears the project name, the
  // groups, schemas, archives and messages.
  void Clear();

  // Undo: the recorder of the step in progress (null: nothing is recorded),
  // and a restore that bypasses it.
  void SetRecorder(BlockChangeRecorder* r) { recorder_ = r; }
  BlockChangeRecorder* Recorder() const { return recorder_; }
  void RestoreSlot(unsigned addr, std::unique_ptr<TBaseDevice> dev);

 private:
  // A change with no step to record it still leaves the project modified.
  void Changing(unsigned addr) {
    if (recorder_)
      recorder_->BlockChanging(*this, addr);
    else
      Modified = true;
  }
  std::vector<std::unique_ptr<TBaseDevice>> devices_;
  BlockChangeRecorder* recorder_ = nullptr;
};

}  // namespace mv
