#pragma once
// Serial ports on termios, offering the operations the loaders, the
// bootstrap loader and the debug link use (the sio_* set): a byte or nothing
// within the read time-outs, counts, and 0 for success.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include "ProgramFolder.h"

namespace mv {

// Speed codes: positions in this list of bit rates.
inline constexpr int kSerialSpeeds[] = {50,   75,   110,  134,   150,   300,   600,    1200,   1800,   2400,
                                        4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
inline constexpr int kSpeed9600 = 12, kSpeed38400 = 14, kSpeed57600 = 15, kSpeed115200 = 16;
// Line modes: data bits (mode & 3) + 5; two stop bits with 4; parity in
// bits 3-5 (0 none, 0x08 odd, 0x18 even).
inline constexpr int kMode8N1 = 3, kMode8E1 = 27;

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 0 = opened; anything else = busy or missing.
  int Open(const std::string& device);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The device went away while open (a hang-up, or an I/O error such as a
  // USB adapter pulled out gives): nothing more comes through it until it is
  // opened again. Cleared by Open.
  bool Lost() const { return lost_; }
  const std::string& Device() const { return device_; }

  int Ioctl(int speedCode, int mode);
  int SetReadTimeouts(int totalMs, int intervalMs);
  int Flush(int which);  // 0 input, 1 output (none on a pseudo-terminal), 2 both
  int IQueue();          // bytes waiting, negative on error
  int GetCh();           // 0..255, or negative when nothing arrived in time
  int Read(uint8_t* buf, size_t len);
  int Write(const uint8_t* buf, size_t len);
  int PutCh(uint8_t b) { return Write(&b, 1); }
  int Dtr(bool on);  // ignored where the device has no modem lines
  int Rts(bool on);

  // A read that waits ends early once this says so (a stop request of the
  // operation that uses the port), as if its time had run out.
  void SetAbort(std::function<bool()> abort) { abort_ = std::move(abort); }

  // Total bytes written since opening (for transfer measurements).
  uint64_t BytesWritten() const { return written_; }

 private:
  int WaitReadable(int ms);
  int fd_ = -1;
  std::string device_;
  int totalMs_ = 1000;
  int intervalMs_ = 0;
  uint64_t written_ = 0;
  bool isPty_ = false;
  bool lost_ = false;
  std::function<bool()> abort_;
};

// The device of a port as a person gives it: a number N is the device named
// in cfg/mv.ini [SerialPorts] COM<N>, else /dev/ttyS<N-1>; a path stays as it is.
std::string SerialDevice(const ProgramFolder& home, const std::string& port);
// "COM3" for a number, the path otherwise (for messages).
std::string SerialPortLabel(const std::string& port);
// The port number for messages ("Порт COM" + number), 0 for a device path.
int SerialPortNumber(const std::string& port);

}  // namespace mv
