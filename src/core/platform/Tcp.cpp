/*
 * A TCP client connects within one deadline over every address the host resolves to, then reads
 * through its own byte buffer. Fill appends what one recv brings to buf_, and head_ marks how much
 * of it the read calls have already taken. ReadExact, ReadLine and ReadSome copy from buf_ at
 * head_ and call Fill when it is short. closed_ records a close or a receive error and stops
 * further Fills until the next Connect. The listener binds an IPv4 socket and hands each accepted
 * descriptor to the caller, who then owns it.
 */
#include "Tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace mv {
namespace {

// Monotonic milliseconds, so changes of wall-clock time do not stretch or cut deadlines.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool TcpClient::Connect(const std::string& host, int port, int timeoutMs) {
  Close();
  // closed_ is reset here and not in Close, so PeerClosed stays true after Close until a new
  // Connect starts.
  closed_ = false;
  error_.clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string portText = std::to_string(port);
  if (::getaddrinfo(host.c_str(), portText.c_str(), &hints, &res) != 0 || !res) {
    error_ = "unknown host " + host;
    return false;
  }
  // One deadline covers the whole address list, so a slow first address eats into the time left
  // for the others. For example, with 3000 ms, 2800 ms spent on one address leaves 200 ms for the
  // next.
  int64_t deadline = NowMs() + timeoutMs;
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    // The socket is non-blocking, so connect returns EINPROGRESS and poll can bound the wait. It
    // stays non-blocking afterwards, which is why Write and Fill handle EAGAIN.
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) continue;
    int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int wait = static_cast<int>(deadline - NowMs());
      // Readiness from poll says only that the attempt finished; whether it succeeded is read from
      // SO_ERROR.
      r = ::poll(&p, 1, wait < 0 ? 0 : wait) == 1 ? 0 : -1;
      if (r == 0) {
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
          r = -1;
          errno = err;
        }
      } else {
        // Set so that strerror below reports a time-out when poll returned 0 or failed.
        errno = ETIMEDOUT;
      }
    }
    if (r == 0) {
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      fd_ = fd;
      ::freeaddrinfo(res);
      return true;
    }
    // Each failing address overwrites error_, so Error() keeps the reason of the last one tried.
    error_ = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(res);
  // Reached only when every socket() call failed, since those skip without setting error_.
  if (error_.empty()) error_ = "connection failed";
  return false;
}

void TcpClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Buffered bytes of the old connection are dropped, so reads after a reconnect start empty.
  buf_.clear();
  head_ = 0;
}

bool TcpClient::Write(const void* data, size_t len) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t off = 0;
  while (off < len) {
    // With MSG_NOSIGNAL, a send to a closed peer fails with EPIPE instead of raising SIGPIPE.
    ssize_t n = ::send(fd_, p + off, len - off, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pf{fd_, POLLOUT, 0};
        // The 5000 ms limit applies to each stall, not to the whole write.
        if (::poll(&pf, 1, 5000) <= 0) return false;
        continue;
      }
      return false;
    }
    off += static_cast<size_t>(n);
  }
  return true;
}

bool TcpClient::Fill(int timeoutMs) {
  if (fd_ < 0 || closed_) return false;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    // A negative time-out becomes 0, a mere check, because poll would otherwise wait without
    // limit.
    r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  uint8_t tmp[65536];
  ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
  if (n <= 0) {
    // Readiness with nothing to read counts as success with no bytes added; callers loop on their
    // own deadline.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // recv returning 0 is an orderly close, and any other error is treated the same way.
    closed_ = true;
    return false;
  }
  // The vector is compacted only once every byte in it has been read; until then, read bytes stay
  // in front of head_.
  if (head_ > 0 && head_ == buf_.size()) {
    buf_.clear();
    head_ = 0;
  }
  buf_.insert(buf_.end(), tmp, tmp + n);
  return true;
}

bool TcpClient::ReadExact(void* out, size_t n, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  while (buf_.size() - head_ < n) {
    int wait = static_cast<int>(deadline - NowMs());
    if (wait < 0) return false;
    // A false Fill ends the read only on close or at the deadline. Bytes already buffered are not
    // taken on failure and stay for the next read.
    if (!Fill(wait) && (closed_ || fd_ < 0 || NowMs() >= deadline)) return false;
  }
  std::memcpy(out, buf_.data() + head_, n);
  head_ += n;
  return true;
}

bool TcpClient::ReadLine(std::string& line, int timeoutMs, size_t maxLen) {
  int64_t deadline = NowMs() + timeoutMs;
  while (true) {
    // Each pass scans again from head_, so a long line arriving in small pieces is searched from
    // its start every time.
    for (size_t i = head_; i < buf_.size(); ++i)
      if (buf_[i] == '\n') {
        size_t end = i;
        // Only a CR directly before the LF is removed; a CR anywhere else stays in the line.
        if (end > head_ && buf_[end - 1] == '\r') --end;
        line.assign(reinterpret_cast<const char*>(buf_.data() + head_), end - head_);
        head_ = i + 1;
        return true;
      }
    // Once more than maxLen bytes are buffered without an LF, the call fails and leaves them
    // buffered.
    if (buf_.size() - head_ > maxLen) return false;
    int wait = static_cast<int>(deadline - NowMs());
    if (wait < 0) return false;
    if (!Fill(wait) && (closed_ || fd_ < 0 || NowMs() >= deadline)) return false;
  }
}

size_t TcpClient::ReadSome(void* out, size_t max, int timeoutMs) {
  // The socket is touched only when the buffer is empty; buffered bytes come back at once.
  if (buf_.size() == head_) Fill(timeoutMs);
  size_t n = std::min(max, buf_.size() - head_);
  if (n == 0) return 0;
  std::memcpy(out, buf_.data() + head_, n);
  head_ += n;
  return n;
}

size_t TcpClient::BytesWaiting() {
  int n = 0;
  // When the ioctl fails, only the buffered bytes are counted.
  if (fd_ >= 0 && ::ioctl(fd_, FIONREAD, &n) != 0) n = 0;
  return buf_.size() - head_ + static_cast<size_t>(n);
}

void TcpClient::Discard() {
  buf_.clear();
  head_ = 0;
  while (fd_ >= 0) {
    uint8_t tmp[4096];
    // MSG_DONTWAIT drains only what has already arrived. A close or an error ends the loop without
    // setting closed_.
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, MSG_DONTWAIT);
    if (n <= 0) break;
  }
}

bool TcpListener::Listen(int port, const std::string& host) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) {
    Close();
    return false;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  // Read back from the bound socket, so Port() gives the port the system chose when 0 was asked
  // for.
  port_ = ntohs(a.sin_port);
  return true;
}

int TcpListener::Accept(int timeoutMs) {
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN, 0};
  // A time-out or poll error gives -1 before accept is tried.
  if (::poll(&p, 1, timeoutMs) <= 0) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

void TcpListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace mv
