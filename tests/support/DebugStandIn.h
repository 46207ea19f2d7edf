#pragma once
// A controller's debug port on a pseudo-terminal, written from the two
// dialects of the debug link: it answers poll requests from a table of
// output values (an output it does not have with a refusal), takes writes
// into that table, checks what it receives, and can be told to misbehave.
// It answers only while the line runs at the speed it expects.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "online/DebugProtocol.h"

namespace mv::test {

class DebugStandIn {
 public:
  DebugStandIn(DebugDialect dialect, int speed);
  ~DebugStandIn();
  DebugStandIn(const DebugStandIn&) = delete;
  DebugStandIn& operator=(const DebugStandIn&) = delete;
  void Start();

  std::string Device() const;

  // A symbolic link at `path` naming the device, as a udev rule names a USB
  // adapter: the port setting names the link, which follows the device.
  bool LinkAt(const std::string& path);
  // The device is pulled out: the line closes under the link (it sees a
  // hang-up) and the link's name goes away. Plug puts a new device in under
  // the same name. Both return once done.
  void Unplug();
  void Plug();
  bool Plugged() const { return master_.load() >= 0; }

  // Faults, each count used up one reply at a time (polls and writes alike
  // unless named otherwise).
  struct Faults {
    int refuse = 0;     // "?" (binary: a reply with another command byte and a good CRC)
    int badCrc = 0;     // binary: the reply's CRC bytes swapped
    int silent = 0;     // no reply
    int noise = 0;      // stray bytes before the reply
    int malformed = 0;  // text: "#" in place of "!" or "?"; binary: a byte short
    bool mute = false;  // answers nothing at all
  };
  void SetFaults(const Faults& f);

  void Set(uint16_t addr, uint8_t num, uint16_t value);
  uint16_t Get(uint16_t addr, uint8_t num);
  // What arrived, one entry per request or write: text lines without their
  // CR; binary frames as they came.
  std::vector<std::string> Received();
  // Writes taken into the table: (address, number, value).
  std::vector<std::tuple<uint16_t, uint8_t, uint16_t>> Writes();
  // Off: the two lists above stay empty (a run of hours would grow them
  // without end). Before Start.
  void KeepLog(bool keep) { keepLog_ = keep; }
  // Requests (polls and writes) whose check sum was wrong.
  int BadRequests();
  uint64_t BytesReceived();
  uint64_t BytesSent();
  // True while the link has the port open.
  bool PortOpen() const;

 private:
  void Loop();
  void Feed(uint8_t b);
  void TextLine(const std::string& line);
  void BinaryFrame(const std::string& frame);
  void Reply(std::string reply, bool write);  // applies the faults
  void Send(const std::string& s);
  int LineSpeed() const;
  bool Take(int Faults::*f);

  bool OpenLine();            // the loop's thread, or before Start
  void Replug(int request);   // the loop's thread
  DebugDialect dialect_;
  int speed_;
  std::atomic<int> master_{-1};
  std::string device_;        // guarded by m_
  std::string link_;          // guarded by m_
  std::atomic<int> plugRequest_{0};  // 1 unplug, 2 plug; cleared when done
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  Faults faults_;
  std::map<std::pair<uint16_t, uint8_t>, uint16_t> values_;
  std::string buf_;
  std::vector<std::string> received_;
  std::vector<std::tuple<uint16_t, uint8_t, uint16_t>> writes_;
  bool keepLog_ = true;
  int badRequests_ = 0;
  uint64_t bytes_ = 0;
  uint64_t sent_ = 0;
};

}  // namespace mv::test
