/*
 * Stands in for a controller's debug port on a pseudo-terminal. The constructor opens the line, so
 * Device is valid before Start. Start runs Loop on its own thread, which reads the master side and
 * drops bytes while the line speed differs from speed_. It feeds every other byte to a text-line
 * or binary-frame parser, and each request is answered through Reply, which applies the faults.
 * State the test reads or sets is guarded by m_. Plugging and unplugging are handed to the loop's
 * thread through plugRequest_, so Unplug and Plug return only after Start has run the loop.
 */
#include "DebugStandIn.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "text/Crc.h"
#include "text/Str.h"

namespace mv::test {
namespace {

// The CRC is appended low byte first, then high byte.
std::string WithCrc16(std::string s) {
  uint16_t crc = Crc16Modbus(s);
  s += static_cast<char>(crc & 0xFF);
  s += static_cast<char>(crc >> 8);
  return s;
}

// Recomputes the CRC over all but the last two bytes and compares the whole frame, so a frame
// shorter than three bytes is rejected.
bool Crc16Good(const std::string& frame) {
  if (frame.size() < 3) return false;
  return WithCrc16(frame.substr(0, frame.size() - 2)) == frame;
}

// Builds the value one digit at a time, four bits each, so "1A" gives 0x1A (26); an empty string
// fails.
bool Hex(std::string_view s, unsigned& out) {
  out = 0;
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsHexDigit(c)) return false;  // capital letters only
    out = out << 4 | static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  return true;
}

}  // namespace

DebugStandIn::DebugStandIn(DebugDialect dialect, int speed) : dialect_(dialect), speed_(speed) { OpenLine(); }

bool DebugStandIn::OpenLine() {
  int master = -1, slave = -1;
  char name[256] = {};
  // openpty fills name with the slave side's path, which Device reports and the link points at.
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
  termios t{};
  ::tcgetattr(slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave, TCSANOW, &t);
  ::close(slave);  // the link opens the device itself
  // The lock is taken only after the terminal is set up; master_ is atomic, so Plugged and
  // PortOpen read it without the lock.
  std::lock_guard<std::mutex> l(m_);
  device_ = name;
  master_.store(master);
  // After a replug, an existing link is pointed at the new device's name.
  if (!link_.empty()) {
    // Replaced in one step, as udev does: the name never points nowhere.
    std::string tmp = link_ + ".new";
    ::unlink(tmp.c_str());
    // rename replaces an existing link in one step; if symlink fails, the link is left as it was.
    if (::symlink(device_.c_str(), tmp.c_str()) == 0) ::rename(tmp.c_str(), link_.c_str());
  }
  return true;
}

// The thread is stopped and joined first, so the loop no longer uses the master side when it is
// closed.
DebugStandIn::~DebugStandIn() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) ::close(master_);
  if (!link_.empty()) ::unlink(link_.c_str());
}

std::string DebugStandIn::Device() const {
  std::lock_guard<std::mutex> l(m_);
  return device_;
}

// Anything already at path is removed first; the path is kept in link_ even when symlink fails,
// and false is returned.
bool DebugStandIn::LinkAt(const std::string& path) {
  std::lock_guard<std::mutex> l(m_);
  link_ = path;
  ::unlink(path.c_str());
  return ::symlink(device_.c_str(), path.c_str()) == 0;
}

// Request 1 acts only while open and request 2 only while closed, so a repeated request does
// nothing. Clearing buf_ drops a partly received frame from the old device.
void DebugStandIn::Replug(int request) {
  if (request == 1 && master_ >= 0) {
    ::close(master_);
    master_.store(-1);
    std::lock_guard<std::mutex> l(m_);
    buf_.clear();
    if (!link_.empty()) ::unlink(link_.c_str());
  } else if (request == 2 && master_ < 0) {
    OpenLine();
  }
}

void DebugStandIn::Unplug() {
  // Spins until the loop's thread clears the request, so it never returns before Start.
  plugRequest_.store(1);
  while (plugRequest_.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void DebugStandIn::Plug() {
  plugRequest_.store(2);
  while (plugRequest_.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void DebugStandIn::Start() {
  thread_ = std::thread([this] { Loop(); });
}

void DebugStandIn::SetFaults(const Faults& f) {
  std::lock_guard<std::mutex> l(m_);
  faults_ = f;
}

void DebugStandIn::Set(uint16_t addr, uint8_t num, uint16_t value) {
  std::lock_guard<std::mutex> l(m_);
  values_[{addr, num}] = value;
}

uint16_t DebugStandIn::Get(uint16_t addr, uint8_t num) {
  std::lock_guard<std::mutex> l(m_);
  auto it = values_.find({addr, num});
  return it == values_.end() ? 0 : it->second;
}

std::vector<std::string> DebugStandIn::Received() {
  std::lock_guard<std::mutex> l(m_);
  return received_;
}

std::vector<std::tuple<uint16_t, uint8_t, uint16_t>> DebugStandIn::Writes() {
  std::lock_guard<std::mutex> l(m_);
  return writes_;
}

int DebugStandIn::BadRequests() {
  std::lock_guard<std::mutex> l(m_);
  return badRequests_;
}

uint64_t DebugStandIn::BytesReceived() {
  std::lock_guard<std::mutex> l(m_);
  return bytes_;
}

uint64_t DebugStandIn::BytesSent() {
  std::lock_guard<std::mutex> l(m_);
  return sent_;
}

// The master side reports POLLHUP while no process holds the slave side open.
bool DebugStandIn::PortOpen() const {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  ::poll(&p, 1, 0);
  return !(p.revents & POLLHUP);
}

// Speeds other than the three listed give 0, so bytes at such a rate are treated as unheard.
int DebugStandIn::LineSpeed() const {
  termios t{};
  ::tcgetattr(master_, &t);
  switch (::cfgetospeed(&t)) {
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

// The member pointer picks the counter; a positive count is spent by one and true is returned.
bool DebugStandIn::Take(int Faults::*f) {
  if (faults_.*f <= 0) return false;
  --(faults_.*f);
  return true;
}

// Partial writes are continued; EINTR and EAGAIN retry, and any other error ends the write.
void DebugStandIn::Send(const std::string& s) {
  sent_ += s.size();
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

// Each turn handles a pending plug request first, then idles while unplugged, then polls for up to
// 10 ms.
void DebugStandIn::Loop() {
  uint8_t buf[512];
  while (!stop_.load()) {
    if (int request = plugRequest_.load()) {
      Replug(request);
      plugRequest_.store(0);
    }
    if (master_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pollfd p{master_, POLLIN, 0};
    int r = ::poll(&p, 1, 10);
    // With no slave open, poll returns at once with POLLHUP and no POLLIN, so the sleep keeps the
    // loop from spinning.
    if (r <= 0 || !(p.revents & POLLIN)) {
      // Nobody has the port open.
      if (r > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    // Bytes at another speed are noise to the controller.
    bool heard = LineSpeed() == speed_;
    std::lock_guard<std::mutex> l(m_);
    // bytes_ counts every byte read, including bytes dropped for a wrong speed.
    bytes_ += static_cast<uint64_t>(n);
    if (!heard) continue;
    for (ssize_t k = 0; k < n; ++k) Feed(buf[k]);
  }
}

void DebugStandIn::Feed(uint8_t b) {
  // CR or LF ends a line, so CR LF yields one line and an empty line is skipped. Characters past
  // 256 are dropped until the line ends.
  if (dialect_ == DebugDialect::Text) {
    if (b == '\r' || b == '\n') {
      if (!buf_.empty()) TextLine(buf_);
      buf_.clear();
    } else if (buf_.size() < 256) {
      buf_ += static_cast<char>(b);
    }
    return;
  }
  buf_ += static_cast<char>(b);
  // Frames start with 00 and the command byte; anything else is skipped.
  while (!buf_.empty()) {
    if (buf_[0] != '\0') {
      buf_.erase(0, 1);
      continue;
    }
    if (buf_.size() < 2) return;
    // A poll frame is 7 bytes: 00, 'd', address high and low, number, then two CRC bytes. A write
    // frame adds the value's high and low bytes, for 9.
    size_t need = buf_[1] == 'd' ? 7 : buf_[1] == 'e' ? 9 : 0;
    if (need == 0) {
      // An unknown command byte drops only the leading zero, so the search resumes at the next
      // byte.
      buf_.erase(0, 1);
      continue;
    }
    if (buf_.size() < need) return;
    std::string frame = buf_.substr(0, need);
    buf_.erase(0, need);
    // A frame is consumed whole even if its CRC is bad.
    BinaryFrame(frame);
  }
}

void DebugStandIn::TextLine(const std::string& line) {
  if (keepLog_) received_.push_back(line);
  unsigned addr = 0, num = 0, value = 0, crc = 0;
  // A poll is "&" followed by four hex digits of address and two of number, with no check sum;
  // "&00100A" asks for address 0x0010, number 10.
  if (line.size() == 7 && line[0] == '&' && Hex(line.substr(1, 4), addr) && Hex(line.substr(5, 2), num)) {
    auto it = values_.find({static_cast<uint16_t>(addr), static_cast<uint8_t>(num)});
    Reply(it == values_.end() ? "?" : "!" + HexTrim(it->second), false);
    return;
  }
  // A write is "@", address, number, four hex digits of value and a two-digit CRC taken over the
  // first 11 characters.
  if (line.size() == 13 && line[0] == '@' && Hex(line.substr(1, 4), addr) && Hex(line.substr(5, 2), num) &&
      Hex(line.substr(7, 4), value) && Hex(line.substr(11, 2), crc)) {
    if (crc != Crc8Maxim(line.substr(0, 11))) {
      ++badRequests_;
      Reply("?", true);
      return;
    }
    // A pending refuse or silent count, or mute, keeps the value out of the table; Reply then
    // spends the count.
    if (faults_.refuse > 0 || faults_.silent > 0 || faults_.mute) {
      Reply("!" + line.substr(7, 4), true);  // refused or not heard: not taken
      return;
    }
    values_[{static_cast<uint16_t>(addr), static_cast<uint8_t>(num)}] = static_cast<uint16_t>(value);
    if (keepLog_) writes_.emplace_back(addr, num, value);
    Reply("!" + line.substr(7, 4), true);
    return;
  }
  // Any other line gets "?" and is not counted as a bad request.
  Reply("?", false);
}

void DebugStandIn::BinaryFrame(const std::string& frame) {
  if (keepLog_) received_.push_back(frame);
  if (!Crc16Good(frame)) {
    ++badRequests_;  // not answered
    return;
  }
  auto u = [&](size_t i) { return static_cast<uint8_t>(frame[i]); };
  // The address is sent high byte first.
  uint16_t addr = static_cast<uint16_t>(u(2) << 8 | u(3));
  uint8_t num = u(4);
  if (frame[1] == 'd') {
    auto it = values_.find({addr, num});
    if (it == values_.end()) {
      Reply(WithCrc16(std::string{'\0', '?', '\0', '\0'}), false);  // no such output
      return;
    }
    std::string r{'\0', 'd', static_cast<char>(it->second >> 8), static_cast<char>(it->second & 0xFF)};
    Reply(WithCrc16(r), false);
    return;
  }
  uint16_t value = static_cast<uint16_t>(u(5) << 8 | u(6));
  // As in the text dialect, a pending refuse, silent or mute fault keeps the value out of the
  // table, though the reply is still built.
  if (faults_.refuse == 0 && faults_.silent == 0 && !faults_.mute) {
    values_[{addr, num}] = value;
    if (keepLog_) writes_.emplace_back(addr, num, value);
  }
  // The write reply echoes the two value bytes from the request.
  std::string r{'\0', 'e', frame[5], frame[6]};
  Reply(WithCrc16(r), true);
}

// Mute answers nothing and spends no count. Otherwise a silent count is spent first. At most one
// of refuse, malformed and badCrc is then applied, in that order, and noise can be added on top of
// any of them.
void DebugStandIn::Reply(std::string reply, bool) {
  const bool text = dialect_ == DebugDialect::Text;
  if (faults_.mute || Take(&Faults::silent)) return;
  if (Take(&Faults::refuse)) {
    reply = text ? "?" : WithCrc16(std::string{'\0', '?', '\0', '\0'});
  } else if (Take(&Faults::malformed)) {
    if (text)
      reply[0] = '#';
    else
      reply.pop_back();
  } else if (!text && Take(&Faults::badCrc)) {
    // A binary reply is four bytes plus two CRC bytes, so indices 4 and 5 are the CRC. When they
    // are equal, swapping changes nothing, so one is flipped instead.
    std::swap(reply[4], reply[5]);
    if (reply[4] == reply[5]) reply[5] = static_cast<char>(reply[5] ^ 0xFF);
  }
  // The noise is two bytes before a text reply and one before a binary reply.
  if (Take(&Faults::noise)) reply = (text ? std::string("\x15#") : std::string("\x55")) + reply;
  // Text replies end with CR LF; binary replies are sent as they are.
  Send(text ? reply + "\r\n" : reply);
}

}  // namespace mv::test
