/*
 * Simulates two controllers for loader tests. PtyController answers on the master side of a
 * pseudo-terminal whose slave device path it exposes, and TcpController answers framed commands on
 * a listening socket. Each runs Loop on its own thread, started by Start and stopped by the
 * destructor through an atomic flag. Protocol state sits behind one mutex that the accessors also
 * take, so a test always reads copies. PtyController passes each received byte (unless muted)
 * through Handle, which dispatches by mode to console lines, load blocks, image blocks or runtime
 * lines; TcpController splits its stream into frames and builds one answer per frame in Answer.
 */
#include "I7188StandIn.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "load_i7188/LoaderConsole.h"
#include "text/Crc.h"
#include "text/Str.h"

namespace mv::test {
namespace {

// Monotonic milliseconds, so the restart and suspend deadlines are compared against values taken
// from the same clock.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Appends the Modbus CRC of s in little-endian order; when broken, the CRC is XORed with a fixed
// mask so the receiver sees a mismatch while the frame length stays the same.
std::string WithCrc(std::string s, bool broken) {
  uint16_t crc = Crc16Modbus(s);
  if (broken) crc ^= 0x5A5A;
  PutLe16(s, crc);
  return s;
}

}  // namespace

// ================================================================ pseudo-terminal

PtyController::PtyController(Os os, bool running) : os_(os), running_(running) {
  int slave = -1;
  char name[256] = {};
  // The slave is set to raw mode and closed again, so only its name is kept; if openpty fails,
  // master_ stays -1 and the device name stays empty.
  if (::openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);  // the loader opens the device itself
    device_ = name;
  }
  // A controller created as running starts in runtime mode, so the first lines it gets are read as
  // runtime commands, not console commands.
  if (running_) mode_ = Mode::Runtime;
}

// The thread reads the public fields (progId, stored, operData and the rest) without taking the
// mutex.
void PtyController::Start() {
  thread_ = std::thread([this] { Loop(); });
}

// Loop polls with a 10 ms timeout and checks the flag on each pass, so the join returns soon; the
// master is closed only after the thread can no longer read from it.
PtyController::~PtyController() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
}

void PtyController::SetFaults(const Faults& f) {
  std::lock_guard<std::mutex> l(m_);
  faults_ = f;
}

void PtyController::PutFile(const std::string& name, const std::string& data) {
  std::lock_guard<std::mutex> l(m_);
  disk_[name] = data;
}

// Each accessor copies under the lock, so a test never reads a map while the loop thread is
// changing it.
std::map<std::string, std::string> PtyController::Disk() {
  std::lock_guard<std::mutex> l(m_);
  return disk_;
}
std::map<std::string, std::string> PtyController::HotFiles() {
  std::lock_guard<std::mutex> l(m_);
  return hot_;
}
std::string PtyController::RomImage() {
  std::lock_guard<std::mutex> l(m_);
  return romImage_;
}
std::map<uint16_t, std::string> PtyController::WrittenOperData() {
  std::lock_guard<std::mutex> l(m_);
  return operWritten_;
}
std::vector<std::string> PtyController::Commands() {
  std::lock_guard<std::mutex> l(m_);
  return commands_;
}
bool PtyController::Running() {
  std::lock_guard<std::mutex> l(m_);
  return running_;
}
bool PtyController::QuitSent() {
  std::lock_guard<std::mutex> l(m_);
  return quit_;
}
uint64_t PtyController::BytesReceived() {
  std::lock_guard<std::mutex> l(m_);
  return received_;
}
// From now on every byte read is also counted in afterEnd_, which shows whether the loader sent
// anything after this point.
void PtyController::MarkEnded() {
  std::lock_guard<std::mutex> l(m_);
  ended_ = true;
}
uint64_t PtyController::BytesAfterEnd() {
  std::lock_guard<std::mutex> l(m_);
  return afterEnd_;
}

// Zero-timeout poll on the master: POLLHUP is reported while no process holds the slave open.
bool PtyController::PortOpen() const {
  pollfd p{master_, POLLIN, 0};
  ::poll(&p, 1, 0);
  return !(p.revents & POLLHUP);
}

// Returns the speed recorded by Loop, not the current termios setting, because the setting reverts
// once the port is closed.
int PtyController::LineSpeed() const { return speed_; }

// Reads the speed the loader set on the slave through the master's termios; only the four listed
// rates are recognized and any other rate gives 0.
int PtyController::ReadSpeed() const {
  termios t{};
  ::tcgetattr(master_, &t);
  switch (::cfgetospeed(&t)) {
    case B9600: return 9600;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

// f selects one counter in Faults; a positive count is decremented and true is returned, so a
// count of 3 affects the next three answers of that kind. Callers hold m_.
bool PtyController::TakeFault(int Faults::*f) {
  if (faults_.*f <= 0) return false;
  --(faults_.*f);
  return true;
}

// Writes until every byte is out, retrying on EINTR or EAGAIN and returning without notice on any
// other error.
void PtyController::Send(const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(master_, s.data() + off, s.size() - off);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    off += static_cast<size_t>(n);
  }
}

std::string PtyController::Prompt() const { return os_ == Os::RomDos ? "\r\nA:\\>" : "\r\n7188XA>"; }
void PtyController::SendPrompt() { Send(Prompt()); }

// The CRC covers the text including "=", so "!1" goes out as "!1=" plus four hex digits and CR; a
// badCrcAnswers fault alters only the CRC digits.
void PtyController::SendChecked(const std::string& text) {
  std::string t = text + "=";
  uint16_t crc = Crc16Modbus(t);
  if (TakeFault(&Faults::badCrcAnswers)) crc ^= 0x1111;
  Send(t + Hex4(crc) + "\r");
}

// Each pass first fires a pending restart, then waits up to 10 ms for input, records the line
// speed and handles everything read.
void PtyController::Loop() {
  uint8_t buf[4096];
  while (!stop_.load()) {
    {
      std::lock_guard<std::mutex> l(m_);
      // restartAt_ is set by "reset" or by the end of an image transfer; once its time has passed,
      // the program counts as booted and announces its platform unless noPlatformBanner is set.
      if (restartAt_ && NowMs() >= restartAt_) {
        // The controller boots its program.
        restartAt_ = 0;
        mode_ = Mode::Runtime;
        running_ = true;
        if (!faults_.noPlatformBanner)
          Send("\r\nMorvantis runtime\r\nPlatform detected: " +
               std::string(os_ == Os::RomDos ? "I-7188" : "I-7188XA") + "\r\r\r");
      }
    }
    pollfd p{master_, POLLIN, 0};
    int r = ::poll(&p, 1, 10);
    // The line settings go back to their defaults when the loader closes the
    // port, so the speed is the one seen while it was open: bytes read after
    // a close were sent before it.
    if (!(p.revents & POLLHUP)) speed_ = ReadSpeed();
    // On timeout or error the loop goes round again, so the stop flag and the restart deadline are
    // still checked.
    if (r <= 0) continue;
    if (!(p.revents & POLLIN)) {
      // Nobody has the port open.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // Up to 4096 bytes per read; a read of 0 or an error is treated like no data.
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // The lock is held while all bytes of one read are handled, so an accessor sees either none or
    // all of that read's effects.
    std::lock_guard<std::mutex> l(m_);
    received_ += static_cast<uint64_t>(n);
    if (ended_) afterEnd_ += static_cast<uint64_t>(n);
    // A muted controller still counts the bytes it receives but never parses or answers them.
    if (faults_.mute) continue;
    for (ssize_t k = 0; k < n; ++k) Handle(buf[k]);
  }
}

void PtyController::Handle(uint8_t b) {
  switch (mode_) {
    case Mode::LoadBlocks:
      block_ += static_cast<char>(b);
      // A load block has no delimiter: it is exactly 260 bytes (2-byte count, 256 data bytes,
      // 2-byte CRC), so a short block stalls until the next one fills it.
      if (block_.size() == 260) LoadBlock();
      return;
    case Mode::Image: ImageByte(b); return;
    case Mode::Console:
    case Mode::Runtime:
      // Frames of the runtime carry any byte but CR (stuffed away).
      if (b == '\n' && mode_ == Mode::Console) return;
      if (b != '\r') {
        // A line is capped at 65536 bytes; any further bytes before the CR are dropped.
        if (line_.size() < 65536) line_ += static_cast<char>(b);
        return;
      }
      {
        std::string line;
        line.swap(line_);
        if (mode_ == Mode::Console) {
          ConsoleLine(line);
        } else if (LineSpeed() == runtimeSpeed) {
          RuntimeLine(line);
        }
      }
      return;
  }
}

void PtyController::ConsoleLine(const std::string& raw) {
  // Escape bytes are removed from console lines before matching.
  std::string line;
  for (char ch : raw)
    if (ch != '\x1B') line += ch;
  // The console works at one speed only.
  if (LineSpeed() != (os_ == Os::RomDos ? 57600 : 115200)) return;
  if (!line.empty()) commands_.push_back(line);
  // While a boot is pending, lines are recorded but get no answer.
  if (restartAt_) return;  // booting
  if (line.empty()) {
    SendPrompt();
    return;
  }
  // "ZIV" starts the runtime at once, with no delay and no banner.
  if (line == "ZIV") {
    mode_ = Mode::Runtime;
    running_ = true;
    return;
  }
  // ROM-DOS knows only "ver" and "torom.exe"; any other line is a bad command.
  if (os_ == Os::RomDos) {
    if (line == "ver") {
      Send("ver\r\r\nROM-DOS Version 6.22\r\nCopyright (c) 1989-1997 Datalight, Inc.\r\nAll rights reserved.\r\n");
      SendPrompt();
    } else if (line == "torom.exe") {
      Send("\r\nTOROM: receiving the disk image (for 7188.exe)\r\n");
      mode_ = Mode::Image;
      image_.clear();
      block_.clear();
    } else {
      Send("\r\nBad command or file name");
      SendPrompt();
    }
    return;
  }
  // Lists each file with its size, then the file count and the free space, which is a fixed
  // capacity minus the total size of the files.
  if (line == "dir") {
    size_t total = 0;
    for (auto& [name, data] : disk_) {
      Send("\r\n" + name + "  " + std::to_string(data.size()));
      total += data.size();
    }
    Send("\r\nTotal File number is " + std::to_string(disk_.size()) + "\r\nFree space " +
         std::to_string(458752 - total) + " bytes");
    SendPrompt();
  } else if (line == "del") {
    if (disk_.empty()) {
      Send("\r\nTotal File number is 0");
      SendPrompt();
    } else {
      Send("\r\ndo you really want to delete(y/n)?");
    }
  } else if (line == "y") {
    disk_.clear();
    SendPrompt();
  } else if (line == "load") {
    Send("\r\nPress ALT_E to download file!\r\n");
    // loadHeader_ is reset so that the first block of the new transfer is read as the header.
    mode_ = Mode::LoadBlocks;
    block_.clear();
    loadHeader_ = false;
  } else if (line == "reset") {
    running_ = false;
    // "reset" boots the program after restartDelayMs only when both ziv.exe and autoexec.bat are
    // on the disk; otherwise the prompt comes back at once.
    if (disk_.count("ziv.exe") && disk_.count("autoexec.bat")) restartAt_ = NowMs() + restartDelayMs;
    else SendPrompt();
  } else if (line == "?") {
    Send(std::string("\r\nICP_DAS MiniOS7 for I-7188XA Ver. ") + (os_ == Os::MiniOs7v2 ? "2.05" : "1.24") +
         ", build 001\r\nCommands: DIR DEL LOAD RESET RUN\r\n?,H : help");
    SendPrompt();
  } else {
    Send("\r\nBad command!");
    SendPrompt();
  }
}

void PtyController::LoadBlock() {
  std::string b;
  b.swap(block_);
  if (TakeFault(&Faults::silentBlocks)) return;
  // The CRC is big-endian in the last two bytes and covers the first 258.
  uint16_t crc = static_cast<uint16_t>(static_cast<uint8_t>(b[258]) << 8 | static_cast<uint8_t>(b[259]));
  // The block was already taken out of block_, so after a NAK or a silent fault the loader has to
  // resend all 260 bytes.
  if (TakeFault(&Faults::nakBlocks) || Crc16Xmodem(b.data(), 258) != crc) {
    Send("\x15");
    return;
  }
  unsigned count = GetLe16(b, 0);
  // The first accepted block is the header: a NUL-terminated name from offset 2 and a
  // little-endian 32-bit size at offset 15.
  if (!loadHeader_) {
    loadName_ = std::string(b.c_str() + 2);
    loadSize_ = GetLe32(b, 2 + 13);
    loadHeader_ = true;
    loadData_.clear();
    commands_.push_back("header " + loadName_ + " " + std::to_string(count));
  } else {
    // A data block adds count bytes from offset 2, but never more than 256; a count of 300 adds
    // 256.
    loadData_.append(b, 2, std::min(count, 256u));
  }
  Send("\x06");
  // Once the data reaches the size in the header, the file is stored and the console returns; a
  // header with size 0 ends the transfer right after the header block.
  if (loadData_.size() >= loadSize_) {
    disk_[loadName_] = loadData_;
    mode_ = Mode::Console;
    SendPrompt();
  }
}

// Image blocks are 'S', a length byte L, L+1 data bytes and an 8-bit sum of that data; a lone 'Q'
// at a block boundary ends the transfer.
void PtyController::ImageByte(uint8_t b) {
  block_ += static_cast<char>(b);
  if (block_.size() == 1 && b == 'Q') {
    // The collected image becomes the ROM image, and the controller reboots after restartDelayMs.
    romImage_ = image_;
    quit_ = true;
    block_.clear();
    mode_ = Mode::Console;
    restartAt_ = NowMs() + restartDelayMs;
    return;
  }
  if (block_.size() < 2) return;
  // With L = 255 a block carries 256 data bytes and is complete at 259 bytes.
  size_t n = static_cast<uint8_t>(block_[1]) + 1u;
  if (block_.size() < n + 3) return;
  std::string blk;
  blk.swap(block_);
  if (TakeFault(&Faults::silentBlocks)) return;
  // Only a block with the right start byte and sum is appended and acknowledged with 0xAA; any
  // other block gets NAK.
  if (TakeFault(&Faults::nakBlocks) || blk[0] != 'S' || Sum8(blk.data() + 2, n) != static_cast<uint8_t>(blk[n + 2])) {
    Send("\x15");
    return;
  }
  image_.append(blk, 2, n);
  commands_.push_back("block " + std::to_string(n));
  Send("\xAA");
}

void PtyController::RuntimeLine(const std::string& line) {
  if (line.empty() || line[0] == '\x1B') return;
  const char k = line[0];
  // F and W frames are recorded by their letter alone, since the rest of the line is binary.
  commands_.push_back(k == 'F' || k == 'W' ? std::string(1, k) : line);
  // The four hex digits right after the command letter; "S0002" gives 2.
  auto key = [&] { return HexToWord(std::string_view(line).substr(1, 4)); };
  if (line == "#PROGID") {
    Send("!" + progId + "\r");
  } else if (line == "#STOP") {
    Send("!STOP\r");
    running_ = false;
    mode_ = Mode::Console;
  } else if (line == "#PAUSE" || line == "#RUN") {
    // "#RUN" ends a suspension; "#PAUSE" is only echoed.
    if (line == "#RUN") suspended_ = false;
    Send("!" + line.substr(1) + "\r");
  } else if (line == "#RESETSUSP") {
    Send("!RESETSUSP\r");
    suspended_ = true;
    // After "#RESETSUSP", "#MODE" gets no answer until suspendDelayMs has passed; after that it
    // answers MODEPAUSE.
    suspendUntil_ = NowMs() + suspendDelayMs;
  } else if (line == "#MODE") {
    if (!suspended_) Send("!MODERUN\r");
    else if (NowMs() >= suspendUntil_) Send("!MODEPAUSE\r");
  } else if (line == "#PREPARETOUPLOAD") {
    // Hot-loaded files from earlier uploads are dropped.
    hot_.clear();
    SendChecked("!1");
  } else if (k == 'U' && line.size() >= 37) {
    bool ok = Crc16Modbus(std::string_view(line).substr(0, 33)) == HexToWord(std::string_view(line).substr(33, 4));
    if (!ok) {
      SendChecked("!BADCRC");
      return;
    }
    hotName_ = Trim(line.substr(1, 12));
    hotSize_ = static_cast<uint32_t>(std::stoul(line.substr(25, 8), nullptr, 16));
    hotData_.clear();
    // A file of size 0 is stored at once, because no F frame will follow for it.
    if (hotSize_ == 0) hot_[hotName_] = "";
    SendChecked("!READY");
  } else if (k == 'F') {
    // After unstuffing, an F frame is 'F', a 16-bit length n6, a 32-bit position, n6-6 data bytes
    // and a CRC, so 10 data bytes give n6 = 16 and a 19-byte frame.
    std::string f = UnstuffBytes(line);
    std::string answer;
    uint32_t value = 0;
    char status = '!';
    unsigned n6 = GetLe16(f, 1);
    if (f.size() < 9 || n6 < 6 || f.size() != n6 + 3 ||
        Crc16Modbus(f.data(), f.size() - 2) != GetLe16(f, f.size() - 2)) {
      status = 'E';
    } else if (TakeFault(&Faults::wrongStatus)) {
      status = '#';
    } else {
      uint32_t pos = GetLe32(f, 3);
      std::string data = f.substr(7, n6 - 6);
      // Data is written at its position and the buffer grows as needed, so chunks may come out of
      // order or repeat; the reply gives the next position, or 0xFFFFFFFF once the announced size
      // is reached.
      if (hotData_.size() < pos + data.size()) hotData_.resize(pos + data.size());
      hotData_.replace(pos, data.size(), data);
      value = pos + static_cast<uint32_t>(data.size());
      if (hotData_.size() >= hotSize_) {
        hot_[hotName_] = hotData_;
        value = 0xFFFFFFFFu;
      }
    }
    answer += status;
    PutLe32(answer, value);
    Send(WithCrc(answer, TakeFault(&Faults::badCrcAnswers)));
  } else if (k == 'L') {
    // Answers the key it was sent, followed by the number of stored values.
    SendChecked("!" + Hex4(key()) + ";" + Hex4(static_cast<unsigned>(stored.size())));
  } else if (k == 'S') {
    unsigned i = key();
    // A wrongKey fault reports the index plus one; an index past the list is answered with "$" and
    // the index.
    unsigned shown = TakeFault(&Faults::wrongKey) ? i + 1 : i;
    if (i < stored.size()) {
      const auto& v = stored[i];
      SendChecked("!" + Hex4(shown) + ";" + Hex4(v.addr) + ";" + Hex2(v.num) + ";" + Hex4(v.value));
    } else {
      SendChecked("$" + Hex4(shown));
    }
  } else if (k == 'N') {
    std::string name = "???";
    for (const auto& v : stored)
      if (v.addr == key()) name = v.type;
    SendChecked("!" + Hex4(key()) + ";" + name);
  } else if (k == 'R') {
    uint16_t addr = key();
    auto it = operData.find(addr);
    auto st = operStatus.find(addr);
    // The status comes from operStatus if it has an entry, otherwise "!" when data exists and "@"
    // when none does; data is sent only with "!".
    char status = st != operStatus.end() ? st->second : it != operData.end() ? '!' : '@';
    std::string data = status == '!' && it != operData.end() ? it->second : std::string();
    // One fault per answer, so each shows.
    const bool badCrc = TakeFault(&Faults::badCrcAnswers);
    const bool wrongAddr = !badCrc && TakeFault(&Faults::wrongAddress);
    std::string a(1, status);
    // A binary answer: the status, the data size plus 4, the address, the data, then the CRC.
    PutLe16(a, static_cast<unsigned>(data.size() + 4));
    PutLe16(a, wrongAddr ? addr + 1u : addr);
    a += data;
    Send(WithCrc(a, badCrc));
  } else if (k == 'W') {
    std::string f = UnstuffBytes(line);
    unsigned len = GetLe16(f, 1);
    // Write frames that are malformed or have a bad CRC get no answer at all.
    if (f.size() != len + 3 || len < 4 || Crc16Modbus(f.data(), f.size() - 2) != GetLe16(f, f.size() - 2)) return;
    uint16_t addr = static_cast<uint16_t>(GetLe16(f, 3));
    // The data after the 16-bit address is kept per address; a later write to the same address
    // replaces it.
    operWritten_[addr] = f.substr(5, len - 4);
    const bool badCrc = TakeFault(&Faults::badCrcAnswers);
    const bool wrongAddr = !badCrc && TakeFault(&Faults::wrongAddress);
    std::string a = "!";
    PutLe16(a, 4);
    PutLe16(a, wrongAddr ? addr + 1u : addr);
    Send(WithCrc(a, badCrc));
  }
}

// ================================================================ TCP

TcpController::TcpController(bool running) : running_(running) { listener_.Listen(0); }

// The thread uses the public fields without the mutex, so they have to be set before this call.
void TcpController::Start() {
  thread_ = std::thread([this] { Loop(); });
}

TcpController::~TcpController() {
  // Both Accept and Serve wait at most 20 ms at a time and then check the flag, so the join
  // returns soon.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

void TcpController::SetFaults(const TcpFaults& f) {
  std::lock_guard<std::mutex> l(m_);
  faults_ = f;
}
std::map<std::string, std::string> TcpController::Files() {
  std::lock_guard<std::mutex> l(m_);
  return files_;
}
std::vector<std::string> TcpController::Commands() {
  std::lock_guard<std::mutex> l(m_);
  return commands_;
}
int TcpController::BadFrames() {
  std::lock_guard<std::mutex> l(m_);
  return badFrames_;
}
bool TcpController::Running() {
  std::lock_guard<std::mutex> l(m_);
  return running_;
}
int TcpController::Connections() {
  std::lock_guard<std::mutex> l(m_);
  return connections_;
}
bool TcpController::ClientConnected() {
  std::lock_guard<std::mutex> l(m_);
  return clientConnected_;
}
void TcpController::MarkEnded() {
  std::lock_guard<std::mutex> l(m_);
  ended_ = true;
}
uint64_t TcpController::BytesAfterEnd() {
  std::lock_guard<std::mutex> l(m_);
  return afterEnd_;
}

void TcpController::Loop() {
  while (!stop_.load()) {
    // Serves one client at a time; no other connection is accepted until Serve returns.
    int fd = listener_.Accept(20);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> l(m_);
      ++connections_;
      clientConnected_ = true;
      // A connection made after MarkEnded counts as one toward afterEnd_.
      if (ended_) ++afterEnd_;
    }
    Serve(fd);
    ::close(fd);
    std::lock_guard<std::mutex> l(m_);
    clientConnected_ = false;
  }
}

// Sends the greeting line, then collects input and answers each complete frame; it returns when
// the peer closes, when recv fails, or when stop is set.
bool TcpController::Serve(int fd) {
  std::string hello = greeting + "\r\n";
  ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  std::string in;
  while (!stop_.load()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[8192];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
    std::lock_guard<std::mutex> l(m_);
    if (ended_) afterEnd_ += static_cast<uint64_t>(n);
    in.append(buf, static_cast<size_t>(n));
    while (!in.empty()) {
      // Each byte before a 0x01 is dropped and counted as a bad frame, so "xx" ahead of a frame
      // adds 2.
      if (in[0] != '\x01') {
        in.erase(0, 1);
        ++badFrames_;
        continue;
      }
      if (in.size() < 3) break;
      size_t len = GetLe16(in, 1);
      // A frame is 0x01, a 16-bit data length, the data and a 16-bit CRC, 5 bytes more than its
      // data; a partial frame waits for more input.
      if (in.size() < len + 5) break;
      std::string data = in.substr(3, len);
      uint16_t crc = static_cast<uint16_t>(GetLe16(in, 3 + len));
      in.erase(0, len + 5);
      // Frames with a wrong CRC or no data are dropped, counted and never answered.
      if (Crc16Modbus(data) != crc || data.empty()) {
        ++badFrames_;
        continue;
      }
      bool silent = false;
      std::string answer = Answer(data, silent);
      if (!silent) ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }
  return true;
}

// Records the command first, then checks the faults in order: silent, then error, then wrongStatus
// or bad CRC while the answer is built.
std::string TcpController::Answer(const std::string& data, bool& silent) {
  const auto code = static_cast<uint8_t>(data[0]);
  const std::string text = data.substr(1);
  auto take = [&](int TcpFaults::*f) {
    if (faults_.*f <= 0) return false;
    --(faults_.*f);
    return true;
  };
  switch (code) {
    // 06 is logged with its header text, 07 with its position, and 10 and 11 with their 16-bit
    // key.
    case 0x06: commands_.push_back("06 " + text); break;
    case 0x07: commands_.push_back("07 " + std::to_string(GetLe32(text, 2))); break;
    case 0x10:
    case 0x11: commands_.push_back(Hex2(code) + " " + std::to_string(GetLe16(text, 0))); break;
    default: commands_.push_back(Hex2(code) + " " + text); break;
  }
  if (take(&TcpFaults::silentAnswers)) {
    silent = true;
    return {};
  }
  if (take(&TcpFaults::errorAnswers)) {
    // "?" with two bytes that happen to be the CRC of the status.
    std::string a = "?";
    PutLe16(a, Crc16Modbus(a));
    return a;
  }
  std::string a;
  switch (code) {
    case 0x08: {
      // When the program runs, the answer is its progId and RUN; otherwise it is the loader's
      // identification.
      std::string who = running_ ? progId + " RUN/I7188EX" : "LDR/I7188EX 1.02";
      a = "!";
      PutLe16(a, static_cast<unsigned>(who.size()));
      a += who;
      break;
    }
    case 0x05: a = "!0"; break;
    case 0x06:
      upName_ = Trim(text.substr(0, 12));
      // The size is read as eight hex digits at offset 24 only when the text is at least 32 bytes
      // long, otherwise it is 0; a size of 0 stores an empty file at once.
      upSize_ = text.size() >= 32 ? static_cast<uint32_t>(std::stoul(text.substr(24, 8), nullptr, 16)) : 0;
      upData_.clear();
      if (upSize_ == 0) files_[upName_] = "";
      a = "!0";
      break;
    case 0x07: {
      // n6 is a 16-bit value at offset 0 and must equal the chunk size plus 6; the 32-bit position
      // is at offset 2 and the chunk starts at offset 6.
      unsigned n6 = GetLe16(text, 0);
      uint32_t pos = GetLe32(text, 2);
      std::string chunk = text.size() >= 6 ? text.substr(6) : std::string();
      uint32_t value = 0;
      char status = '!';
      if (n6 != chunk.size() + 6) {
        status = 'E';
      } else if (take(&TcpFaults::wrongStatus)) {
        status = '#';
      } else {
        if (upData_.size() < pos + chunk.size()) upData_.resize(pos + chunk.size());
        upData_.replace(pos, chunk.size(), chunk);
        value = pos + static_cast<uint32_t>(chunk.size());
        if (upData_.size() >= upSize_) {
          files_[upName_] = upData_;
          value = 0xFFFFFFFFu;
        }
      }
      a = std::string(1, status);
      PutLe32(a, value);
      break;
    }
    case 0x0A:
      running_ = false;
      a = "!0";
      break;
    case 0x0D:
      // The answer is restartAnswer as given, with a CRC appended like any other answer.
      running_ = runAfterRestart;
      a = restartAnswer;
      break;
    case 0x0F:
      a = "!";
      PutLe16(a, static_cast<unsigned>(stored.size()));
      break;
    case 0x11: {
      unsigned i = GetLe16(text, 0);
      // An index past the list gets "#" with the index and zeroed fields.
      a = i < stored.size() ? "!" : "#";
      const StoredValue v = i < stored.size() ? stored[i] : StoredValue{};
      PutLe16(a, i);
      PutLe16(a, v.addr);
      a += static_cast<char>(v.num);
      PutLe16(a, v.value);
      break;
    }
    case 0x10: {
      unsigned addr = GetLe16(text, 0);
      std::string name = "???";
      for (const auto& v : stored)
        if (v.addr == addr) name = v.type;
      a = "!";
      // The length covers the name plus the 2-byte address.
      PutLe16(a, static_cast<unsigned>(name.size() + 2));
      PutLe16(a, addr);
      a += name;
      break;
    }
    // Unknown codes get "?" and two zero bytes, without a CRC, and use up no badCrcAnswers fault.
    default: return "?" + std::string(2, '\0');
  }
  return WithCrc(a, take(&TcpFaults::badCrcAnswers));
}

}  // namespace mv::test
