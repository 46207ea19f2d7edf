#pragma once
// The serial line of the COM loaders: the one port they share, its open
// flag, and the console helpers every exchange with an I-7188 is made of.
#include <cstdint>
#include <string>
#include <string_view>

#include "../platform/OperationSink.h"
#include "../platform/Serial.h"
#include "../platform/ProgramFolder.h"

namespace mv {

class TProject;

// Speed code of the line to a running program: the project's "%COM4BAUD=";
// anything but "115200" means 57600.
int ProjectSpeedCode(const TProject& p);
// The other of the two console speeds.
inline int OtherSpeedCode(int code) { return code == kSpeed115200 ? kSpeed57600 : kSpeed115200; }

// Hot-load frames and the operational-data write are stuffed so that CR only
// ever ends a frame: 0x0D -> 0xDC, 0xDC -> 0xF0 0x3C, 0xF0 -> 0xF0 0xC3.
std::string StuffBytes(std::string_view frame);
std::string UnstuffBytes(std::string_view stuffed);

// Little-endian fields of the loader protocols.
void PutLe16(std::string& out, unsigned v);
void PutLe32(std::string& out, uint32_t v);
unsigned GetLe16(std::string_view s, size_t at);
uint32_t GetLe32(std::string_view s, size_t at);

// Text of a console answer for tests of "?" wildcards: true when some part of
// the text matches the pattern, "?" matching any one character.
bool ContainsPattern(std::string_view text, std::string_view pattern);

class LoaderConsole {
 public:
  LoaderConsole(ProgramFolder home, TProject& project, OperationSink& sink);
  ~LoaderConsole() { Close(); }
  LoaderConsole(const LoaderConsole&) = delete;
  LoaderConsole& operator=(const LoaderConsole&) = delete;

  // The port chosen in the loader window: a COM number or a device path.
  void SetPort(std::string port) { port_ = std::move(port); }
  const std::string& PortName() const { return port_; }
  // "COM3" for a number, the device path otherwise.
  std::string PortLabel() const;

  // Opens at the speed (8N1, read time-outs 1000/1000 ms) unless open
  // already; failures are logged. True when the port is open afterwards.
  bool Open(int speedCode);
  void Close();
  bool IsOpen() const { return open_; }
  SerialPort& Port() { return serial_; }

  // Reporting, through the sink of the operation.
  void Log(const std::string& text) { sink_.Log(text); }
  void Append(const std::string& text) { sink_.Append(text); }
  void Progress(int percent) { sink_.Progress(percent); }
  Answer Ask(const std::string& text, Buttons b) { return sink_.Ask(text, b); }
  bool Cancelled() const { return sink_.Cancelled(); }
  OperationSink& Sink() { return sink_; }

  // Console helpers. Reads wait at most the port's read time-outs.
  void Pause(int ms);
  void SetReadTimeouts(int totalMs, int intervalMs);
  void Send(std::string_view bytes);
  // Waits 50 ms, flushes both directions, drops what the queue reports.
  void Purge();
  // Flushes, then drops the queue length plus one byte, so a quiet line
  // costs one read time-out.
  void PurgeAll();
  // Reads byte by byte until the text received contains the expected one
  // ("?" matches any character) or the limit has passed.
  bool WaitFor(int limitMs, std::string_view expected, std::string& received);
  // count 0: one line up to CR or LF (not kept), at most 4096 bytes;
  // count > 0: that many bytes. False when a read timed out.
  bool ReadAnswer(size_t count, std::string& answer);
  // "#" + command + CR, answered by "!" + expected (the command itself by
  // default); 5 tries.
  bool ConsoleCommand(const std::string& command, const std::string& expected = {});
  // A hot-load text command: the answer line is text "=" CRC CR; 20 tries.
  bool HotCommand(const std::string& command, std::string& answer, int limitMs);
  // A hot-load data frame, stuffed and ended by CR; the 7-byte answer is
  // checked by its CRC and the first 5 bytes returned; 20 tries.
  bool HotFrame(const std::string& frame, std::string& answer);

  const ProgramFolder& Home() const { return home_; }
  TProject& Project() { return project_; }

  // Operational data were read and not yet written back.
  bool operDataRead = false;

  // Multiplies every pause, wait limit and read time-out; tests of silent
  // controllers shorten them, the program never changes it.
  void SetTimeScale(double s) { scale_ = s; }
  int Ms(int ms) const;

 private:
  ProgramFolder home_;
  TProject& project_;
  OperationSink& sink_;
  std::string port_ = "1";
  SerialPort serial_;
  bool open_ = false;
  double scale_ = 1.0;
};

}  // namespace mv
