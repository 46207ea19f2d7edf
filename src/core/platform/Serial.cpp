#include "Serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "Ini.h"
#include "../text/Str.h"
#include "Fs.h"

namespace mv {
namespace {

speed_t BaudConst(int rate) {
  switch (rate) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
  }
}

// Errors that say the device itself is gone, not that a call failed.
bool DeviceGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int SerialPort::Open(const std::string& device) {
  Close();
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // One user at a time, as a Windows COM port is.
  if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
    ::close(fd);
    return -2;
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return -3;
  }
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &t);
  fd_ = fd;
  device_ = device;
  written_ = 0;
  lost_ = false;
  // Unix98 pseudo-terminal slaves (majors 136-143) stand in for a line.
  struct stat st {};
  isPty_ = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
  return 0;
}

void SerialPort::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

int SerialPort::Ioctl(int speedCode, int mode) {
  if (fd_ < 0 || speedCode < 0 || speedCode >= static_cast<int>(std::size(kSerialSpeeds))) return -1;
  speed_t speed = BaudConst(kSerialSpeeds[speedCode]);
  if (speed == B0) return -1;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return -1;
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= sizes[mode & 3];
  if (mode & 4) t.c_cflag |= CSTOPB;
  switch (mode & 0x38) {
    case 0x08: t.c_cflag |= PARENB | PARODD; break;
    case 0x18: t.c_cflag |= PARENB; break;
    default: break;
  }
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  return ::tcsetattr(fd_, TCSANOW, &t) == 0 ? 0 : -1;
}

int SerialPort::SetReadTimeouts(int totalMs, int intervalMs) {
  if (fd_ < 0) return -1;
  totalMs_ = totalMs < 0 ? 0 : totalMs;
  intervalMs_ = intervalMs < 0 ? 0 : intervalMs;
  return 0;
}

int SerialPort::Flush(int which) {
  if (fd_ < 0) return -1;
  // A pseudo-terminal has no transmit queue: what was written has reached
  // the other side already, as bytes on a wire have, and must not be taken
  // back from there.
  if (isPty_ && which == 1) return 0;
  if (isPty_) which = 0;
  int q = which == 0 ? TCIFLUSH : which == 1 ? TCOFLUSH : TCIOFLUSH;
  return ::tcflush(fd_, q) == 0 ? 0 : -1;
}

int SerialPort::IQueue() {
  if (fd_ < 0) return -1;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return -1;
  return n;
}

int SerialPort::WaitReadable(int ms) {
  pollfd p{fd_, POLLIN, 0};
  // With a stop request to heed, the wait is taken in short slices.
  constexpr int kSlice = 50;
  const int64_t end = NowMs() + ms;
  while (true) {
    if (abort_ && abort_()) return 0;
    const int left = static_cast<int>(std::max<int64_t>(0, end - NowMs()));
    const int wait = abort_ ? std::min(left, kSlice) : left;
    int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && wait < left) continue;
    if (r <= 0) return r;
    // A pseudo-terminal whose other side closed, or a device that was
    // unplugged, reports a hang-up or an error and no data.
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) lost_ = true;
      return -1;
    }
    return 1;
  }
}

int SerialPort::GetCh() {
  uint8_t b;
  return Read(&b, 1) == 1 ? b : -1;
}

int SerialPort::Read(uint8_t* buf, size_t len) {
  if (fd_ < 0) return -1;
  size_t got = 0;
  int64_t deadline = NowMs() + totalMs_;
  while (got < len) {
    int64_t now = NowMs();
    int wait = static_cast<int>(deadline - now);
    // After the first byte, a gap longer than the interval ends the read.
    if (got > 0 && intervalMs_ > 0 && (wait > intervalMs_ || wait < 0)) wait = intervalMs_;
    if (wait < 0) wait = 0;
    int r = WaitReadable(wait);
    if (r <= 0) break;
    ssize_t n = ::read(fd_, buf + got, len - got);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (DeviceGone(errno)) lost_ = true;
      break;
    }
    if (n == 0) {
      lost_ = true;  // readable and nothing to read: the end of the line
      break;
    }
    got += static_cast<size_t>(n);
  }
  return static_cast<int>(got);
}

int SerialPort::Write(const uint8_t* buf, size_t len) {
  if (fd_ < 0) return -1;
  size_t off = 0;
  // A line drains at its speed; one that takes nothing for this long is stuck
  // (a peer that stopped reading), and the write gives up.
  constexpr int64_t kStuckMs = 5000;
  int64_t progress = NowMs();
  while (off < len) {
    ssize_t n = ::write(fd_, buf + off, len - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        if (NowMs() - progress > kStuckMs) return -1;
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      if (DeviceGone(errno)) lost_ = true;
      return -1;
    }
    off += static_cast<size_t>(n);
    progress = NowMs();
  }
  written_ += len;
  return static_cast<int>(len);
}

int SerialPort::Dtr(bool on) {
  if (fd_ < 0) return -1;
  int bit = TIOCM_DTR;
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
  return 0;
}

int SerialPort::Rts(bool on) {
  if (fd_ < 0) return -1;
  int bit = TIOCM_RTS;
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
  return 0;
}

std::string SerialDevice(const ProgramFolder& home, const std::string& port) {
  std::string p = Trim(port);
  auto n = ParseInt(p);
  if (!n) return p;
  std::string dev = home.Setting("SerialPorts", "COM" + std::to_string(*n));
  if (!dev.empty()) return dev;
  return "/dev/ttyS" + std::to_string(*n - 1);
}

std::string SerialPortLabel(const std::string& port) {
  auto n = ParseInt(Trim(port));
  return n ? "COM" + std::to_string(*n) : Trim(port);
}

int SerialPortNumber(const std::string& port) { return ParseInt(Trim(port)).value_or(0); }

}  // namespace mv
