#pragma once
// The COM debug link: a thread that owns the serial port and polls the
// controller's debug port component by component, sends the write the owner
// posts before its next request, and hands values and messages to the owner
// without ever waiting for it. The owner (the window's timer, the command
// line) takes what has arrived with Take().
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../platform/Serial.h"
#include "DebugProtocol.h"

namespace mv {

class TProject;

// One polled component: the block and component index the value belongs to,
// and the output asked for (the block's own output, or for an input the
// output it refers to).
struct DebugPollItem {
  uint16_t block = 0;
  uint16_t comp = 0;
  uint16_t addr = 0;
  uint8_t num = 0;
  bool operator==(const DebugPollItem&) const = default;
};

// The poll items of the blocks in the order given (the block tree's), each
// component in order: an output asks for itself, an input for the output it
// refers to (an empty input for address 0x7000); a constant input is not
// polled. With outputsOnly the inputs are left out.
std::vector<DebugPollItem> DebugPollItems(const TProject& p, const std::vector<uint16_t>& blocks, bool outputsOnly = false);

struct DebugValue {
  uint16_t block = 0;
  uint16_t comp = 0;
  bool valid = false;
  uint16_t value = 0;
};

enum class DebugEventKind {
  Status,       // the second panel of the status bar
  Error,        // a message box: the port could not be opened or set up
  WriteDone,    // a write was answered as done
  WriteFailed,  // refused, malformed, bad CRC, no answer, or replaced unsent
  LinkDown,     // the port went away (why, and when it is tried again): status and log
  LinkUp,       // the port is back and polled again: status and log
};
struct DebugEvent {
  DebugEventKind kind = DebugEventKind::Status;
  std::string text;      // Windows-1251
  uint64_t writeId = 0;  // for the write events
};

// What arrived since the last Take.
struct DebugUpdate {
  std::vector<DebugValue> values;  // the newest result of each item polled since
  std::vector<DebugEvent> events;  // in order
  uint64_t rounds = 0;             // rounds completed since the start (not a difference)
};

// The line, as the link opens it.
struct DebugLinkConfig {
  std::string device;  // the serial device
  std::string port;    // the port as the user named it ("3" or a path), for messages
  DebugDialect dialect = DebugDialect::Text;
  int speedCode = kSpeed57600;
  int periodMs = 1000;
};
// The project's dialect and speed, the port mapped through cfg/mv.ini [SerialPorts].
DebugLinkConfig DebugLinkConfigFor(const ProgramFolder& home, const TProject& p, const DebugComSettings& s);

// Counters of the wire, for measurements.
struct DebugLinkStats {
  uint64_t requests = 0;  // poll requests counted (one per item and round)
  uint64_t tries = 0;     // requests sent
  uint64_t valid = 0;     // valid replies
  uint64_t bytesOut = 0;
  uint64_t bytesIn = 0;
};

class TDebugThreadCom {
 public:
  explicit TDebugThreadCom(DebugLinkConfig cfg);
  ~TDebugThreadCom();
  TDebugThreadCom(const TDebugThreadCom&) = delete;
  TDebugThreadCom& operator=(const TDebugThreadCom&) = delete;

  // Called when something new waits after the owner's last Take (once until
  // the next Take), on the polling thread (or in PostWrite, when it reports
  // a replaced write). It must not block: a window queues a call to its own
  // thread. Set before Start.
  void SetNotify(std::function<void()> notify) { notify_ = std::move(notify); }
  // Multiplies the read time-outs and the pause after an invalid reply;
  // tests of silent controllers shorten them. Set before Start.
  void SetTimeScale(double s) { scale_ = s; }

  // Opens the port on the new thread and starts polling.
  void Start();
  // Asks the thread to stop, waits for it; the port is closed. Safe to repeat.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // What to poll, in order; takes effect at the next step (the round starts
  // again, results of the previous list are dropped). With `cycle` the items
  // are polled over and over and the round never completes (a block selected
  // without the schema mode); otherwise a round covers the items once, then
  // waits for the period.
  void SetPollList(std::vector<DebugPollItem> items, bool cycle);

  // A command to send before the next poll request; a later call replaces a
  // command not yet sent (that one is reported as not done). `what` names
  // the write in the messages. Returns the write's number for the events.
  uint64_t PostWrite(std::string command, std::string what = {});

  // Everything that arrived since the last call (owner's thread).
  DebugUpdate Take();
  // Waits until something new waits for Take, at most the time given; for
  // owners without an event loop (the command line, tests).
  void WaitUpdate(int timeoutMs);

  DebugLinkStats Stats() const;
  const DebugLinkConfig& Config() const { return cfg_; }

 private:
  struct PendingWrite {
    uint64_t id = 0;
    std::string command;
    std::string what;
  };
  struct Slot {
    bool fresh = false;
    bool valid = false;
    uint16_t value = 0;
  };
  void Run();
  void OpenPort();
  // The port went away: every value goes invalid, the port is opened again
  // after a back-off until it comes back or the link stops. False on stop.
  bool Reopen();
  void SendWrite(const PendingWrite& w);
  bool Poll(const DebugPollItem& item, uint16_t& value);
  bool ReadReply(std::string& reply);
  int ReadByte(int waitMs);
  void Pause(int ms);
  int Ms(int ms) const;
  void Push(DebugEvent e);  // caller holds m_
  void Notify();            // caller does not hold m_
  void Send(const std::string& bytes);

  DebugLinkConfig cfg_;
  double scale_ = 1.0;
  std::function<void()> notify_;
  SerialPort port_;  // the thread's
  std::thread thread_;
  std::atomic<bool> stop_{false};

  mutable std::mutex m_;
  std::condition_variable cv_;  // stop requests and news for WaitUpdate
  std::shared_ptr<const std::vector<DebugPollItem>> list_;
  bool cycle_ = false;
  uint64_t generation_ = 0;
  std::vector<Slot> slots_;   // one per item of the current list
  std::vector<size_t> fresh_; // slots with a result not yet taken
  std::deque<DebugEvent> events_;
  std::optional<PendingWrite> write_;
  uint64_t nextWriteId_ = 0;
  uint64_t rounds_ = 0;
  bool news_ = false;      // something waits for Take
  bool notified_ = false;  // the owner was told since the last Take

  std::atomic<uint64_t> requests_{0}, tries_{0}, valid_{0}, bytesOut_{0}, bytesIn_{0};
};

// The status texts and messages of the link (Windows-1251).
std::string DebugPortName(const std::string& port);  // "портом COM3" / "портом /dev/ttyUSB0"
std::string DebugPortBusyText(const std::string& port);
std::string DebugPortSetupText(const std::string& port);
std::string DebugModeOnText(const std::string& port);
std::string DebugRoundText(uint64_t count, double seconds);

}  // namespace mv
