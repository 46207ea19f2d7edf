#pragma once
// Controller stand-ins for the I-7188 loaders, written from the exchanges:
// a controller on a pseudo-terminal (MiniOS7 version 1 or 2, or ROM-DOS,
// with the runtime's command interpreter behind it) and an I-7188EX on TCP.
// Each runs on a thread of its own and can be told to misbehave.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Tcp.h"

namespace mv::test {

// One saved value the runtime keeps.
struct StoredValue {
  std::string type;
  uint16_t addr = 0;
  uint8_t num = 0;
  uint16_t value = 0;
};

// Faults a stand-in injects; each count is used up one answer at a time.
struct Faults {
  int nakBlocks = 0;        // "load" / image blocks answered with NAK (0x15)
  int silentBlocks = 0;     // blocks not answered at all
  int badCrcAnswers = 0;    // runtime answers (text and binary) with a broken CRC
  int wrongStatus = 0;      // hot-load frames answered with status "#"
  int wrongKey = 0;         // saved-value answers for another key
  int wrongAddress = 0;     // operational-data answers for another block
  bool mute = false;        // answers nothing at all
  bool noPlatformBanner = false;  // a restarted program says nothing
};

class PtyController {
 public:
  enum class Os { MiniOs7v1, MiniOs7v2, RomDos };
  explicit PtyController(Os os, bool running = false);
  ~PtyController();
  // Starts answering; set the fields below before.
  void Start();
  PtyController(const PtyController&) = delete;
  PtyController& operator=(const PtyController&) = delete;

  const std::string& Device() const { return device_; }

  // What the runtime answers; set before the loader starts.
  std::string progId = "01022024101112123";
  int runtimeSpeed = 57600;   // the runtime answers only at this line speed
  std::vector<StoredValue> stored;
  std::map<uint16_t, std::string> operData;  // blocks with run-time data
  std::map<uint16_t, char> operStatus;       // "@" / "~" answers per block
  int restartDelayMs = 500;                  // until "Platform detected:"
  int suspendDelayMs = 300;                  // RESETSUSP until MODE says MODEPAUSE

  void SetFaults(const Faults& f);
  // Files already on the disk before the load.
  void PutFile(const std::string& name, const std::string& data);
  // Files on the controller's disk (MiniOS7 "load"), the ROM-DOS image, the
  // files of a hot load, the operational data written back, the commands.
  std::map<std::string, std::string> Disk();
  std::map<std::string, std::string> HotFiles();
  std::string RomImage();
  std::map<uint16_t, std::string> WrittenOperData();
  std::vector<std::string> Commands();
  bool Running();
  bool QuitSent();
  // Bytes the controller received at all; and after MarkEnded.
  uint64_t BytesReceived();
  void MarkEnded();
  uint64_t BytesAfterEnd();
  // True while the loader has the port open.
  bool PortOpen() const;

 private:
  enum class Mode { Console, LoadBlocks, Image, Runtime };
  void Loop();
  void Handle(uint8_t b);
  void ConsoleLine(const std::string& line);
  void RuntimeLine(const std::string& line);
  void LoadBlock();
  void ImageByte(uint8_t b);
  void Send(const std::string& s);
  void SendPrompt();
  void SendChecked(const std::string& text);  // text "=" CRC CR
  std::string Prompt() const;
  int LineSpeed() const;
  int ReadSpeed() const;
  bool TakeFault(int Faults::*f);

  Os os_;
  int master_ = -1;
  std::string device_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  Faults faults_;
  Mode mode_ = Mode::Console;
  bool running_ = false;
  bool suspended_ = false;
  long long suspendUntil_ = 0;
  long long restartAt_ = 0;
  bool quit_ = false;
  std::string line_;
  std::string block_;
  std::string loadName_;
  uint32_t loadSize_ = 0;
  bool loadHeader_ = false;
  std::string loadData_;
  std::string image_;
  std::string romImage_;
  std::map<std::string, std::string> disk_, hot_;
  std::map<uint16_t, std::string> operWritten_;
  std::string hotName_;
  uint32_t hotSize_ = 0;
  std::string hotData_;
  std::vector<std::string> commands_;
  uint64_t received_ = 0, afterEnd_ = 0;
  bool ended_ = false;
  std::atomic<int> speed_{0};
};

class TcpController {
 public:
  explicit TcpController(bool running = false);
  ~TcpController();
  void Start();
  TcpController(const TcpController&) = delete;
  TcpController& operator=(const TcpController&) = delete;

  int Port() const { return listener_.Port(); }

  std::string greeting = "MorvantisPLC I7188EX";
  std::string progId = "01022024101112123";
  std::string restartAnswer = "\r!";
  bool runAfterRestart = true;  // false: the program never comes up after RESETRUN
  std::vector<StoredValue> stored;

  struct TcpFaults {
    int errorAnswers = 0;   // "?" and two bytes
    int badCrcAnswers = 0;
    int wrongStatus = 0;    // data commands answered with status "#"
    int silentAnswers = 0;  // commands not answered
  };
  void SetFaults(const TcpFaults& f);
  std::map<std::string, std::string> Files();
  std::vector<std::string> Commands();  // the command texts (code as two hex digits, then the text)
  int BadFrames();                      // frames whose CRC was wrong
  bool Running();
  int Connections();
  bool ClientConnected();
  void MarkEnded();
  uint64_t BytesAfterEnd();

 private:
  void Loop();
  bool Serve(int fd);
  std::string Answer(const std::string& data, bool& silent);
  TcpListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  TcpFaults faults_;
  bool running_ = false;
  std::map<std::string, std::string> files_;
  std::string upName_;
  uint32_t upSize_ = 0;
  std::string upData_;
  std::vector<std::string> commands_;
  int badFrames_ = 0;
  int connections_ = 0;
  bool clientConnected_ = false;
  bool ended_ = false;
  uint64_t afterEnd_ = 0;
};

}  // namespace mv::test
