/*
 * Accepts connections on a listener and serves each on its own thread, with buffered reads and
 * writes built on 50 ms poll slices. Every wait therefore rechecks the server's shared stopping_
 * flag and the connection's own dropped flag. The accept loop also joins finished sessions. Stop
 * sets the flag, joins the accept thread so no session can start, then drops and joins every
 * session.
 */
#include "SocketServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mv::standin {

namespace {
// This bounds each wait in accept, poll and send, and so how long a stop or drop takes to be
// noticed.
constexpr int kSliceMs = 50;
}

SocketServer::Conn::~Conn() {
  std::lock_guard<std::mutex> g(m_);
  // Closing under m_ keeps a concurrent Drop from calling shutdown on a closed descriptor.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void SocketServer::Conn::Drop() {
  // The flag is set first so loops exit at their next check. shutdown wakes a blocked poll or
  // recv, while the descriptor itself stays open until the destructor.
  dropped_.store(true);
  std::lock_guard<std::mutex> g(m_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool SocketServer::Conn::Fill() {
  // The buffer is compacted only once fully consumed. Unread bytes stay in place behind head_.
  if (head_ > 0 && head_ == buf_.size()) {
    buf_.clear();
    head_ = 0;
  }
  for (;;) {
    if (stopping_.load() || dropped_.load()) return false;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, kSliceMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    // A timeout loops back to recheck the stop and drop flags.
    if (r == 0) continue;
    char tmp[65536];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed the connection.
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(n));
    // Each call stops after one recv; callers loop until they have enough bytes.
    return true;
  }
}

bool SocketServer::Conn::ReadExact(void* out, size_t n) {
  while (buf_.size() - head_ < n)
    if (!Fill()) return false;
  std::memcpy(out, buf_.data() + head_, n);
  head_ += n;
  return true;
}

bool SocketServer::Conn::ReadLine(std::string& line, size_t maxLen) {
  size_t scanned = head_;
  for (;;) {
    // Searching from scanned skips bytes already searched. If 10 unread bytes hold no LF and Fill
    // adds 5, the search resumes 10 bytes past head_.
    size_t lf = buf_.find('\n', scanned);
    if (lf != std::string::npos) {
      size_t end = lf;
      if (end > head_ && buf_[end - 1] == '\r') --end;
      line.assign(buf_, head_, end - head_);
      head_ = lf + 1;
      return true;
    }
    // The limit applies only to unread bytes that still hold no LF.
    if (buf_.size() - head_ > maxLen) return false;
    size_t kept = buf_.size() - head_;
    if (!Fill()) return false;
    scanned = head_ + kept;
  }
}

bool SocketServer::Conn::Write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    if (stopping_.load() || dropped_.load()) return false;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    ssize_t w = ::send(fd_, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd pf{fd_, POLLOUT, 0};
      ::poll(&pf, 1, kSliceMs);
      continue;
    }
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

SocketServer::~SocketServer() { Stop(); }

bool SocketServer::Start(int port, const std::string& host) {
  // Calling Stop first lets a second Start release the old listener and sessions.
  Stop();
  stopping_.store(false);
  if (!listener_.Listen(port, host)) return false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void SocketServer::AcceptLoop() {
  while (!stopping_.load()) {
    int fd = listener_.Accept(kSliceMs);
    // The lock is taken on every pass, timeouts included, so finished sessions are joined within
    // about one slice.
    std::lock_guard<std::mutex> g(sessionsMutex_);
    // Finished sessions are joined here, so their number stays small.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (it->done.load()) {
        it->thread.join();
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
    if (fd < 0) continue;
    // std::list keeps this Session's address valid while other sessions are erased, and the thread
    // captures it by reference.
    Session& s = sessions_.emplace_back();
    s.conn = std::make_shared<Conn>(fd, stopping_);
    connections_.fetch_add(1);
    s.thread = std::thread([this, &s] {
      Serve(*s.conn);
      s.conn->Drop();
      connections_.fetch_sub(1);
      // done is set last, so a join here waits only for the thread's final steps.
      s.done.store(true);
    });
  }
}

void SocketServer::DropConnections() {
  std::lock_guard<std::mutex> g(sessionsMutex_);
  for (auto& s : sessions_) s.conn->Drop();
}

void SocketServer::Stop() {
  stopping_.store(true);
  // Joining the accept thread first ensures no session is added while the sessions below are
  // joined.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::lock_guard<std::mutex> g(sessionsMutex_);
  for (auto& s : sessions_) {
    s.conn->Drop();
    if (s.thread.joinable()) s.thread.join();
  }
  sessions_.clear();
  listener_.Close();
}

}  // namespace mv::standin
