/*
 * The serial side of the COM loaders: it opens and closes the one port, scales every time-out
 * through Ms, and builds the console exchanges out of Send, ReadAnswer, WaitFor and the two
 * purges. ConsoleCommand, HotCommand and HotFrame each send a request, check the answer line or
 * frame (an echo, a hex CRC-16/MODBUS after "=", or a binary CRC), and after a bad answer purge
 * the line and try again until the try limit or a cancel. The free helpers do the byte stuffing,
 * little-endian fields and "?" patterns that these exchanges and the loaders share.
 */
#include "LoaderConsole.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "../model/Project.h"
#include "../text/Crc.h"
#include "../text/Str.h"

namespace mv {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The caller must make sure at + pattern.size() is within text, since text is indexed without a
// bounds check.
bool MatchesAt(std::string_view text, size_t at, std::string_view pattern) {
  for (size_t k = 0; k < pattern.size(); ++k)
    if (pattern[k] != '?' && text[at + k] != pattern[k]) return false;
  return true;
}

bool EndsWithPattern(std::string_view text, std::string_view pattern) {
  return text.size() >= pattern.size() && MatchesAt(text, text.size() - pattern.size(), pattern);
}

}  // namespace

// Index 3 of ComBaud is compared as text, so any other value, an empty one included, gives 57600.
int ProjectSpeedCode(const TProject& p) { return p.Settings.ComBaud[3] == "115200" ? kSpeed115200 : kSpeed57600; }

// Example: bytes 41 0D DC F0 become 41 DC F0 3C F0 C3, so the stuffed frame holds no 0x0D and a CR
// added after it can only mean its end.
std::string StuffBytes(std::string_view frame) {
  std::string out;
  // Most bytes pass unchanged, so about one extra byte in sixteen is reserved, plus room for the
  // CR the caller appends.
  out.reserve(frame.size() + frame.size() / 16 + 2);
  for (char ch : frame) {
    auto b = static_cast<uint8_t>(ch);
    if (b == 0x0D) {
      out += static_cast<char>(0xDC);
    } else if (b == 0xDC) {
      out += static_cast<char>(0xF0);
      out += static_cast<char>(0x3C);
    } else if (b == 0xF0) {
      out += static_cast<char>(0xF0);
      out += static_cast<char>(0xC3);
    } else {
      out += ch;
    }
  }
  return out;
}

// Reverses StuffBytes: F0 3C gives DC, F0 C3 gives F0, F0 followed by any other byte gives that
// byte, and an F0 at the very end is copied as it is.
std::string UnstuffBytes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<uint8_t>(s[i]);
    if (b == 0xDC) {
      out += '\r';
    } else if (b == 0xF0 && i + 1 < s.size()) {
      auto n = static_cast<uint8_t>(s[++i]);
      out += static_cast<char>(n == 0x3C ? 0xDC : n == 0xC3 ? 0xF0 : n);
    } else {
      out += s[i];
    }
  }
  return out;
}

// Example: 0x1234 is written as the bytes 34 12; bits above 16 are dropped.
void PutLe16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void PutLe32(std::string& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// An offset that runs past the text gives 0 rather than reading outside it.
unsigned GetLe16(std::string_view s, size_t at) {
  if (at + 2 > s.size()) return 0;
  return static_cast<uint8_t>(s[at]) | static_cast<unsigned>(static_cast<uint8_t>(s[at + 1])) << 8;
}

uint32_t GetLe32(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return 0;
  return GetLe16(s, at) | static_cast<uint32_t>(GetLe16(s, at + 2)) << 16;
}

bool ContainsPattern(std::string_view text, std::string_view pattern) {
  if (pattern.size() > text.size()) return false;
  for (size_t at = 0; at + pattern.size() <= text.size(); ++at)
    if (MatchesAt(text, at, pattern)) return true;
  return false;
}

LoaderConsole::LoaderConsole(ProgramFolder home, TProject& project, OperationSink& sink)
    : home_(std::move(home)), project_(project), sink_(sink) {
  // "Прервать" ends a wait for the controller at once, not after its time-out.
  serial_.SetAbort([this] { return sink_.Cancelled(); });
}

// Example: with scale 0.01, 1000 ms becomes 10 ms and 50 ms becomes 0.5, which is raised to 1 so
// that a wait never becomes zero; zero and negative values are passed on unscaled.
int LoaderConsole::Ms(int ms) const {
  if (scale_ == 1.0 || ms <= 0) return ms;
  int r = static_cast<int>(ms * scale_);
  return r < 1 ? 1 : r;
}

std::string LoaderConsole::PortLabel() const { return SerialPortLabel(port_); }

// On a failed Ioctl or time-out setting the port is closed again, so open_ stays false and the
// next Open tries from the start.
bool LoaderConsole::Open(int speedCode) {
  if (open_) return true;
  if (serial_.Open(SerialDevice(home_, port_)) != 0) {
    Log("Порт " + PortLabel() + " занят или не существует!");
    return false;
  }
  if (serial_.Ioctl(speedCode, kMode8N1) != 0 || serial_.SetReadTimeouts(Ms(1000), Ms(1000)) != 0) {
    serial_.Close();
    Log("Ошибка инициализации порта " + PortLabel() + "!");
    return false;
  }
  open_ = true;
  return true;
}

void LoaderConsole::Close() {
  if (!open_) return;
  serial_.Close();
  open_ = false;
}

// Sleeps in slices of at most 20 ms so that a cancel ends the pause within one slice.
void LoaderConsole::Pause(int ms) {
  const int64_t end = NowMs() + Ms(ms);
  while (!Cancelled()) {
    const int64_t left = end - NowMs();
    if (left <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 20)));
  }
}

void LoaderConsole::SetReadTimeouts(int totalMs, int intervalMs) { serial_.SetReadTimeouts(Ms(totalMs), Ms(intervalMs)); }

void LoaderConsole::Send(std::string_view bytes) {
  serial_.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The 50 ms pause lets the rest of a late answer arrive before it is flushed, so that it is not
// taken for the reply to the next try.
void LoaderConsole::Purge() {
  Pause(50);
  serial_.Flush(2);
  int n = serial_.IQueue();
  if (n > 0) {
    std::string drop(static_cast<size_t>(n), '\0');
    serial_.Read(reinterpret_cast<uint8_t*>(drop.data()), drop.size());
  }
}

// The read asks for one byte more than is queued, so it always waits out the read time-out; bytes
// still in transit during that time are dropped as well.
void LoaderConsole::PurgeAll() {
  serial_.Flush(2);
  int n = serial_.IQueue();
  std::string drop(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  serial_.Read(reinterpret_cast<uint8_t*>(drop.data()), drop.size());
}

// Each GetCh can block for up to the port's read time-out, so the limit is checked only between
// bytes and may be passed by about one time-out.
bool LoaderConsole::WaitFor(int limitMs, std::string_view expected, std::string& received) {
  received.clear();
  const int64_t start = NowMs();
  const int64_t limit = Ms(limitMs);
  while (!Cancelled()) {
    int64_t before = NowMs();
    int c = serial_.GetCh();
    if (c >= 0) {
      received += static_cast<char>(c);
      // Tested after every byte, so a match can only end at the newest one.
      if (EndsWithPattern(received, expected)) return true;
    } else if (NowMs() == before) {
      // A port that fails at once (closed, hung up) must not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int64_t now = NowMs();
    // The elapsed time is compared as an absolute difference, so the limit is measured whichever
    // way the two readings differ.
    if ((now > start ? now - start : start - now) > limit) return false;
  }
  return false;
}

// A line stops at the first CR or LF, so an LF after a CR stays in the queue for the next read.
bool LoaderConsole::ReadAnswer(size_t count, std::string& answer) {
  answer.clear();
  if (count == 0) {
    while (answer.size() < 4096) {
      int c = serial_.GetCh();
      if (c < 0) return false;
      if (c == '\r' || c == '\n') return true;
      answer += static_cast<char>(c);
    }
    return false;
  }
  answer.assign(count, '\0');
  int n = serial_.Read(reinterpret_cast<uint8_t*>(answer.data()), count);
  answer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return answer.size() == count;
}

bool LoaderConsole::ConsoleCommand(const std::string& command, const std::string& expected) {
  // Example: command "X" with no expected text must be answered by "!X"; with expected "OK" the
  // answer must be "!OK".
  const std::string want = "!" + (expected.empty() ? command : expected);
  for (int attempt = 0; attempt < 5 && !Cancelled(); ++attempt) {
    Send("#" + command + "\r");
    std::string line;
    if (ReadAnswer(0, line) && line == want) return true;
    Purge();
  }
  return false;
}

// Example: the received "ABC=1F2E" CR has "=" at 3, so the CRC of "ABC=" must equal 0x1F2E and the
// answer is "ABC"; an answer without "=" before the CR counts as a failed try.
bool LoaderConsole::HotCommand(const std::string& command, std::string& answer, int limitMs) {
  answer.clear();
  for (int attempt = 0; attempt < 20 && !Cancelled(); ++attempt) {
    Send(command + "\r");
    std::string got;
    if (WaitFor(limitMs, "\r", got)) {
      size_t eq = got.find('=');
      size_t cr = got.find('\r');
      if (eq != std::string::npos && eq < cr) {
        std::string_view checked(got.data(), eq + 1);
        if (Crc16Modbus(checked) == HexToWord(std::string_view(got).substr(eq + 1, cr - eq - 1))) {
          answer = got.substr(0, eq);
          return true;
        }
      }
    }
    Purge();
  }
  return false;
}

bool LoaderConsole::HotFrame(const std::string& frame, std::string& answer) {
  const std::string wire = StuffBytes(frame) + "\r";
  for (int attempt = 0; attempt < 20 && !Cancelled(); ++attempt) {
    Send(wire);
    std::string got;
    // The 7 bytes are 5 answer bytes and their CRC, low byte first; a short read fails the
    // ReadAnswer check before the CRC is looked at.
    if (ReadAnswer(7, got) && Crc16Modbus(got.data(), 5) == GetLe16(got, 5)) {
      answer = got.substr(0, 5);
      return true;
    }
    Purge();
  }
  return false;
}

}  // namespace mv
