#pragma once
// Helpers of the VX-30 tests and benchmarks: blocks of
// the VX-30 types, and a bootstrap-loader stand-in on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "blocks/DevByte.h"
#include "project/Factory.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "text/Str.h"
#include "TestUtil.h"

namespace mv::test {

// A block of the type at the address, with its processing order.
inline TBaseDevice& Block(TProject& p, const char* type, unsigned addr, uint16_t order = 0,
                          const std::string& name = "") {
  TBaseDevice* d = NewBlock(p, type, addr);
  d->Order = order;
  d->Name = name.empty() ? std::string(type) + " " + Hex4(addr) : name;
  return *d;
}

inline void Ref(TDevComp& c, uint16_t addr, uint8_t num, bool inverted = false) {
  c.RefAddr = addr;
  c.RefNum = num;
  c.Invertor = inverted ? 1 : 0;
}

inline TDevComp InputComp(const std::string& name, uint16_t addr, uint8_t num) {
  TDevComp c;
  c.Name = name;
  c.IsInp = 1;
  Ref(c, addr, num);
  return c;
}

// Stand-ins of the installed files a VX-30 build checks for besides the
// assembler and the linker: the runtime's main file, the module files, a
// block class and the linker's command files.
inline void InstallVxSources(const std::string& home) {
  const std::string work = home + "/progs/texas/work/", ic = home + "/progs/texas/ic/";
  for (const char* dir : {"modules", "core"}) MakeDirs(work + dir);
  for (const char* dir : {"inc", "config"}) MakeDirs(ic + dir);
  WriteFileAtomic(work + "main.asm", "#include \"prjset.asm\"\r\n");
  for (const char* m : {"p149_1", "p149_2", "p149_3"}) WriteFileAtomic(work + "modules/" + m + ".asm", "; module\r\n");
  WriteFileAtomic(work + "core/dev_trig.asm", "; class\r\n");
  WriteFileAtomic(ic + "inc/msp430F149A.xcl", "-cmsp430\r\n");
  WriteFileAtomic(ic + "config/multiplier.xcl", "-cmsp430\r\n");
}

// A project of count blocks of the VX-30 types in a repeating mix, with
// references between neighbours and a tag on every fourth block.
inline void FillVxProject(TProject& p, size_t count) {
  static const char* kTypes[] = {"AND", "OR", "TRIG", "OPER", "CNT", "GNR", "ODV", "DLY", "BTN", "ANDOR",
                                 "SCLA", "PDRA", "MDTA", "MCHB", "BYTE", "WORD", "BIT", "ALM", "LCD", "OIN",
                                 "OOUT", "I7017", "RTC", "VX30SYS"};

  for (size_t a = 0; a < count; ++a) {
    const char* type = kTypes[a % std::size(kTypes)];
    TBaseDevice& d = Block(p, type, static_cast<unsigned>(a), static_cast<uint16_t>(count - 1 - a));
    for (TDevComp& c : d.Comps)
      if (c.IsInp) Ref(c, static_cast<uint16_t>(a > 0 ? a - 1 : 0), 0);
    if (auto* v = dynamic_cast<TDevByte*>(&d))
      for (int k = 0; k < 8; ++k) v->AddVariable();
    if (a % 4 == 0)
      for (TDevComp& c : d.Comps)
        if (c.IsVar) {
          c.IsTag = 1;
          c.TagSaveable = static_cast<uint8_t>(a % 3 + 1);
          break;
        }
  }
}

// A bootstrap loader as the chip's ROM answers it, behind a pseudo-terminal.
// Flash is main memory from 0x1100; RAM holds a patch at 0x0220.
class BslStandIn {
 public:
  struct Frame {
    uint8_t cmd;
    uint16_t addr, len;
  };

  // Faults to inject.
  uint8_t versionHi = 0x01, versionLo = 0x11;
  int nakCommand = -1;           // refuse every frame of this command
  int silentAfterFrames = -1;    // stop answering after this many frames
  int stuckAddr = -1;            // a flash byte that stays 0x00 through the erase
  bool corruptWrites = false;    // flips a bit in the middle of every write into flash
  bool badReadChecksum = false;  // data answers with a wrong checksum
  int answerDelayMs = 0;         // a slow chip: every frame is answered this much later

  BslStandIn() {
    termios t{};
    ::cfmakeraw(&t);
    int slave = -1;
    char name[256] = {0};
    ::openpty(&master_, &slave, name, &t, nullptr);
    device_ = name;
    // Only the loader keeps the terminal open, so its closing shows as a hang-up.
    ::close(slave);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    mem_.fill(0);
    for (size_t a = 0x1100; a < mem_.size(); ++a) mem_[a] = 0x5A;  // an old program
  }
  ~BslStandIn() {
    Stop();
    ::close(master_);
  }
  const std::string& device() const { return device_; }
  void Start() {
    mem_[0x0FFA] = versionHi;
    mem_[0x0FFB] = versionLo;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // True when no one holds the terminal open.
  bool PortClosed() const {
    pollfd p{master_, POLLIN, 0};
    ::poll(&p, 1, 0);
    return (p.revents & POLLHUP) != 0;
  }
  std::vector<Frame> frames() {
    std::lock_guard<std::mutex> l(mu_);
    return frames_;
  }
  std::vector<uint8_t> Memory(uint16_t addr, size_t n) {
    std::lock_guard<std::mutex> l(mu_);
    return {mem_.begin() + addr, mem_.begin() + addr + static_cast<std::ptrdiff_t>(n)};
  }

 private:
  void Send(std::vector<uint8_t> b) {
    size_t off = 0;
    while (off < b.size()) {
      ssize_t n = ::write(master_, b.data() + off, b.size() - off);
      if (n > 0) off += static_cast<size_t>(n);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Run() {
    std::vector<uint8_t> in;
    bool inFrame = false;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      int r = ::poll(&p, 1, 10);
      if (r <= 0 || !(p.revents & POLLIN)) {
        if (r > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // hang-up: no loader yet
        continue;
      }
      uint8_t buf[512];
      ssize_t n = ::read(master_, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) {
        if (!inFrame) {
          // Outside a frame only the synchronisation byte counts.
          if (buf[i] == 0x80 && !Silent()) {
            Send({0x90});
            inFrame = true;
            in.clear();
          }
          continue;
        }
        in.push_back(buf[i]);
        if (in.size() >= 4 && in.size() == 4u + in[2] + 2u) {
          inFrame = false;
          Handle(in);
        }
      }
    }
  }

  bool Silent() {
    std::lock_guard<std::mutex> l(mu_);
    return silentAfterFrames >= 0 && static_cast<int>(frames_.size()) >= silentAfterFrames;
  }

  static void Checksum(const std::vector<uint8_t>& f, size_t n, uint8_t& ckl, uint8_t& ckh) {
    uint8_t e = 0, o = 0;
    for (size_t i = 0; i < n; ++i) (i % 2 ? o : e) ^= f[i];
    ckl = static_cast<uint8_t>(~e);
    ckh = static_cast<uint8_t>(~o);
  }

  void Handle(const std::vector<uint8_t>& f) {
    if (answerDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs));
    std::lock_guard<std::mutex> l(mu_);
    const uint8_t cmd = f[1];
    const auto addr = static_cast<uint16_t>(f[4] | f[5] << 8);
    const auto len = static_cast<uint16_t>(f[6] | f[7] << 8);
    frames_.push_back({cmd, addr, len});
    uint8_t ckl, ckh;
    Checksum(f, f.size() - 2, ckl, ckh);
    bool ok = f[0] == 0x80 && f[2] == f[3] && ckl == f[f.size() - 2] && ckh == f[f.size() - 1];
    ok = ok && cmd != nakCommand;
    // The old BSL versions read and write flash only through the patch.
    bool needPatch = (versionHi << 8 | versionLo) < 0x0111 && addr >= 0x1100 && (cmd == 0x12 || cmd == 0x14);
    if (ok && needPatch) ok = patchStarted_;
    if (cmd == 0x12 || cmd == 0x14) patchStarted_ = false;
    std::vector<uint8_t> data(f.begin() + 8, f.end() - 2);
    switch (ok ? cmd : 0) {
      case 0x18:
        ok = len == 0xA506 && addr >= 0x1100;
        if (ok) std::fill(mem_.begin() + 0x1100, mem_.end(), 0xFF);
        if (ok && stuckAddr >= 0) mem_[static_cast<size_t>(stuckAddr)] = 0x00;
        break;
      case 0x10:
        ok = addr == 0xFFE0 && data.size() == 32 && std::equal(data.begin(), data.end(), mem_.begin() + 0xFFE0);
        unlocked_ = ok;
        break;
      case 0x14: {
        ok = unlocked_ && addr % 2 == 0 && len % 2 == 0 && len <= 250 && addr + len <= 0x10000;
        if (!ok) break;
        std::vector<uint8_t> a(4u + len + 2u);
        a[0] = 0x80;
        a[2] = a[3] = static_cast<uint8_t>(len);
        std::copy(mem_.begin() + addr, mem_.begin() + addr + len, a.begin() + 4);
        Checksum(a, 4u + len, ckl, ckh);
        a[4u + len] = badReadChecksum ? static_cast<uint8_t>(ckl ^ 1) : ckl;
        a[5u + len] = ckh;
        Send(a);
        return;
      }
      case 0x12:
        ok = unlocked_ && addr % 2 == 0 && len % 2 == 0 && len == data.size() && addr + len <= 0x10000;
        for (size_t i = 0; ok && i < data.size(); ++i) {
          uint8_t v = data[i];
          if (addr + i >= 0x1100) {
            if (corruptWrites && i == data.size() / 2) v ^= 0x01;
            mem_[addr + i] &= v;  // flash only clears bits
          } else {
            mem_[addr + i] = v;
          }
        }
        break;
      case 0x1A:
        if (addr == 0x0C22) unlocked_ = false;  // the BSL starts anew
        if (addr == 0x0220) {
          ok = mem_[0x0220] != 0;
          patchStarted_ = ok;
        }
        break;
      default: ok = false;
    }
    Send({static_cast<uint8_t>(ok ? 0x90 : 0xA0)});
  }

  int master_ = -1;
  std::string device_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::array<uint8_t, 0x10000> mem_{};
  std::vector<Frame> frames_;
  bool unlocked_ = false;
  bool patchStarted_ = false;
};

}  // namespace mv::test
