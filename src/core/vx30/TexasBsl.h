#pragma once
// Writing a program image into the MSP430F149 of a VX-30 through the
// bootstrap loader (BSL) in the chip's ROM, over a serial line at 9600 bit/s
// with even parity.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "../platform/Serial.h"
#include "../platform/ProgramFolder.h"

namespace mv {

class OperationSink;
class TTexasProject;

// BSL commands as this loader uses them.
enum BslCommand : uint8_t {
  kBslRxPassword = 0x10,
  kBslRxData = 0x12,
  kBslTxData = 0x14,
  kBslMassErase = 0x18,
  kBslLoadPc = 0x1A,
};
inline constexpr uint8_t kBslSync = 0x80, kBslAck = 0x90, kBslNak = 0xA0;
// The mass erase key travels in the length field, with an address in main memory.
inline constexpr uint16_t kBslEraseKey = 0xA506, kBslEraseAddr = 0xFFFE;
inline constexpr size_t kBslChunk = 240;

// Result of one exchange.
enum BslResult { kBslOk = 0, kBslRefused = 1, kBslNoAnswer = 2 };

// The two checksum bytes of a frame: the inverted XOR of the bytes at even
// and at odd offsets.
void BslChecksum(const uint8_t* frame, size_t len, uint8_t& ckl, uint8_t& ckh);

// A complete frame to the BSL. Data (password and data writes) start at an
// even address and have an even length: an odd start gets a 0xFF byte in
// front, an odd length one at the end.
std::vector<uint8_t> BslFrame(uint8_t cmd, uint16_t addr, uint16_t len, const std::vector<uint8_t>& data = {});

// The reply to a frame, as it came within the read time-outs: ACK, NAK, or a
// data frame (80, a dummy byte, the length twice, the data, the checksum)
// whose data go to `answer`. A BslResult.
int ParseBslReply(const uint8_t* reply, size_t size, std::vector<uint8_t>* answer);

class TTexasBSLLoader {
 public:
  // The port as a person gives it (number or device path), resolved with the
  // program folder's port table.
  void SetPort(const ProgramFolder& home, const std::string& port);
  void SetTrace(bool on) { trace_ = on; }
  void SetPatchPath(std::string path) { patchPath_ = std::move(path); }
  void SetAbort(bool on) { abort_.store(on); }
  // The pause after RTS on while the chip is reset into the BSL.
  void SetResetPauseMs(int ms) { resetPauseMs_ = ms; }

  // The whole load: 0 on success, -1 on failure (reported through log).
  int LoadImage(const TTexasProject& image, OperationSink& log);

  // Bytes sent and received by the last load (both directions share the line).
  uint64_t BytesSent() const { return sent_; }
  uint64_t BytesReceived() const { return received_; }

 private:
  bool Aborted() const;
  bool OpenPort();
  void EnterBsl();
  void StartProgram();
  int Exchange(uint8_t cmd, uint16_t addr, uint16_t len, const std::vector<uint8_t>& data = {},
               std::vector<uint8_t>* answer = nullptr);
  // With the patch loaded, every program read or write starts it first.
  bool PatchPc();
  bool ReadChunk(uint16_t addr, size_t len, std::vector<uint8_t>& out);
  bool WriteChunk(uint16_t addr, const std::vector<uint8_t>& bytes);
  // Ends a step of the load with "Ok." or "Ошибка!".
  bool StepEnd(bool ok);
  bool Sequence(const TTexasProject& image);
  bool LoadPatch();
  void LogChunk(uint16_t addr, const uint8_t* p, size_t n);
  void LogBytes(const char* dir, const uint8_t* p, size_t n);

  std::string device_, label_;
  bool trace_ = false;
  std::string patchPath_;
  std::atomic<bool> abort_{false};
  int resetPauseMs_ = 1000;
  SerialPort port_;
  OperationSink* log_ = nullptr;
  bool patched_ = false;
  uint64_t sent_ = 0, received_ = 0;
};

}  // namespace mv
