/*
 * Proxies TCP connections to a target and injects faults. The accept thread connects each client
 * to the target unless refusals are on, then gives each connection a Pump thread that copies bytes
 * both ways. Drop, half-open and garbage are passed as generation counters under m_. Each
 * connection records the counters when it is made and applies a fault once the shared counter
 * passes its own. A finished pump sets done, and Reap joins it from the accept loop, or joins
 * every pump at Stop.
 */
#include "FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

namespace mv::test {
namespace {

using Clock = std::chrono::steady_clock;

int ConnectTo(const std::string& host, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  // A failed connect closes the socket and returns -1, which the accept loop treats as a refused
  // connection.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // TCP_NODELAY keeps small answers from being held back.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// All of it within a second, else false (the other side stopped reading).
bool SendAll(int fd, const uint8_t* p, size_t n) {
  size_t off = 0;
  while (off < n) {
    // MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE. Non-blocking sends with
    // a poll bound each wait for buffer room to one second.
    ssize_t k = ::send(fd, p + off, n - off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k > 0) {
      off += static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) {
      pollfd pf{fd, POLLOUT, 0};
      if (::poll(&pf, 1, 1000) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

struct FaultProxy::Conn {
  int client = -1, server = -1;
  uint64_t drop = 0, half = 0, garbage = 0;  // the faults applied (or older than the connection)
  bool halfOpen = false;
  // Set last by Pump, so Reap can join that thread without blocking for long.
  std::atomic<bool> done{false};
  std::thread thread;
};

FaultProxy::FaultProxy(int targetPort, std::string targetHost) : host_(std::move(targetHost)), targetPort_(targetPort) {}

FaultProxy::~FaultProxy() { Stop(); }

bool FaultProxy::Start() {
  // Listening on port 0 picks a free port, which is read back afterwards.
  if (!listener_.Listen(0)) return false;
  port_ = listener_.Port();
  stop_.store(false);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// The accept thread is joined before the listener closes, so no connection is added afterwards.
// Reap(true) then joins every pump, and each pump sees stop_ within one poll time-out.
void FaultProxy::Stop() {
  stop_.store(true);
  if (acceptThread_.joinable()) acceptThread_.join();
  listener_.Close();
  Reap(true);
}

// Only connections whose recorded drop count is lower than the new value apply it.
void FaultProxy::DropMidFrame() {
  std::lock_guard<std::mutex> g(m_);
  ++dropGen_;
}

// Sets a new deadline rather than extending the old one.
void FaultProxy::Stall(int ms) {
  std::lock_guard<std::mutex> g(m_);
  stallUntil_ = Clock::now() + std::chrono::milliseconds(ms);
}

void FaultProxy::Garbage(size_t n) {
  std::lock_guard<std::mutex> g(m_);
  ++garbageGen_;
  // The size is shared, so a later call also changes the size used by connections that have not
  // yet applied an earlier garbage request.
  garbageBytes_ = n;
}

void FaultProxy::HalfOpen() {
  std::lock_guard<std::mutex> g(m_);
  ++halfGen_;
}

void FaultProxy::Refuse(int ms) {
  std::lock_guard<std::mutex> g(m_);
  refuseUntil_ = Clock::now() + std::chrono::milliseconds(ms);
}

void FaultProxy::Reap(bool all) {
  std::list<std::unique_ptr<Conn>> ended;
  {
    std::lock_guard<std::mutex> g(m_);
    for (auto it = conns_.begin(); it != conns_.end();) {
      auto next = std::next(it);
      // next is taken before the splice, because splice moves the node into ended.
      if (all || (*it)->done.load()) ended.splice(ended.end(), conns_, it);
      it = next;
    }
  }
  // Joined without the lock: a connection still running takes it.
  for (auto& c : ended)
    if (c->thread.joinable()) c->thread.join();
}

void FaultProxy::AcceptLoop() {
  while (!stop_.load()) {
    Reap(false);
    int fd = listener_.Accept(50);
    if (fd < 0) continue;
    bool refuse;
    {
      std::lock_guard<std::mutex> g(m_);
      refuse = Clock::now() < refuseUntil_;
    }
    // A refused or failed connection closes the client at once and is not counted as accepted.
    int server = refuse ? -1 : ConnectTo(host_, targetPort_);
    if (server < 0) {
      ::close(fd);
      continue;
    }
    ++accepted_;
    ++open_;
    auto c = std::make_unique<Conn>();
    c->client = fd;
    c->server = server;
    Conn* raw = c.get();
    // The thread is created while m_ is held. Reap, which takes m_ to move entries, cannot reach
    // this Conn before its thread member is set, and Pump waits for the lock before its first
    // check.
    std::lock_guard<std::mutex> g(m_);
    c->drop = dropGen_;
    c->half = halfGen_;
    c->garbage = garbageGen_;
    conns_.push_back(std::move(c));
    raw->thread = std::thread([this, raw] { Pump(*raw); });
  }
}

void FaultProxy::Pump(Conn& c) {
  // The seed comes from the client descriptor, so the garbage bytes for a given descriptor repeat
  // from run to run.
  std::mt19937 rng(static_cast<uint32_t>(c.client * 7919 + 17));
  std::vector<uint8_t> buf(16384);
  while (!stop_.load()) {
    bool drop = false, stalled = false;
    size_t garbage = 0;
    {
      std::lock_guard<std::mutex> g(m_);
      // Half-open is latched: once set for a connection it never clears.
      if (halfGen_ > c.half) {
        c.half = halfGen_;
        c.halfOpen = true;
      }
      // Drop and garbage are read on every turn but act only when server bytes arrive.
      drop = dropGen_ > c.drop;
      if (garbageGen_ > c.garbage) garbage = garbageBytes_;
      stalled = Clock::now() < stallUntil_;
    }
    if (c.halfOpen) {
      // The peer is gone: the server never hears of the client again, and
      // the client hears nothing; only its own close ends this.
      if (c.server >= 0) {
        ::close(c.server);
        c.server = -1;
      }
      pollfd p{c.client, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        ssize_t n = ::read(c.client, buf.data(), buf.size());
        if (n <= 0) break;
      }
      continue;
    }
    if (stalled) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    pollfd p[2] = {{c.client, POLLIN, 0}, {c.server, POLLIN, 0}};
    // The 20 ms time-out makes the loop recheck stop_ and the faults regularly.
    if (::poll(p, 2, 20) <= 0) continue;
    if (p[0].revents) {
      ssize_t n = ::read(c.client, buf.data(), buf.size());
      if (n <= 0 || !SendAll(c.server, buf.data(), static_cast<size_t>(n))) break;
    }
    if (p[1].revents) {
      ssize_t n = ::read(c.server, buf.data(), buf.size());
      if (n <= 0) break;
      // Garbage is marked applied before it is sent, so each Garbage call injects once per
      // connection.
      if (garbage) {
        {
          std::lock_guard<std::mutex> g(m_);
          c.garbage = garbageGen_;
        }
        std::vector<uint8_t> junk(garbage);
        for (auto& b : junk) b = static_cast<uint8_t>(rng());
        if (!SendAll(c.client, junk.data(), junk.size())) break;
      }
      if (drop) {
        // Half the bytes read go through, rounded down: 11 bytes read gives 5 sent, and then both
        // sides are closed.
        SendAll(c.client, buf.data(), static_cast<size_t>(n) / 2);
        break;
      }
      if (!SendAll(c.client, buf.data(), static_cast<size_t>(n))) break;
    }
  }
  ::close(c.client);
  if (c.server >= 0) ::close(c.server);
  // open_ drops before done is set, so a reaped connection is never still counted as open.
  --open_;
  c.done.store(true);
}

}  // namespace mv::test
