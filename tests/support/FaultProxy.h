#pragma once
// A TCP proxy between a client and a stand-in server that fails on purpose,
// the way networks and peers fail: a connection dropped in the middle of an
// answer, a peer that stalls longer than any time-out, garbage in the
// stream, a connection left half-open (the peer's host gone without a word),
// and a server that refuses connections for a while. A drop, garbage and a
// half-open connection hit the connections open when they are asked for;
// connections made afterwards are served normally. A stall and a refusal
// last for their time and hit every connection meanwhile.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Tcp.h"

namespace mv::test {

class FaultProxy {
 public:
  explicit FaultProxy(int targetPort, std::string targetHost = "127.0.0.1");
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // Listens on a free port of 127.0.0.1.
  bool Start();
  void Stop();
  int Port() const { return port_; }

  // The next bytes the server sends on each open connection are cut in
  // half: the first half reaches the client, then both sides are closed.
  void DropMidFrame();
  // Nothing moves either way on any connection for ms; they stay open.
  void Stall(int ms);
  // n bytes of garbage reach each open connection's client before the
  // server's next bytes.
  void Garbage(size_t n);
  // The open connections go silent for good and stay open: what the client
  // sends is swallowed, nothing comes back, no close is ever seen.
  void HalfOpen();
  // New connections are closed at once for ms (the server is down).
  void Refuse(int ms);

  int OpenConnections() const { return open_.load(); }
  uint64_t Accepted() const { return accepted_.load(); }

 private:
  struct Conn;
  void AcceptLoop();
  void Pump(Conn& c);
  void Reap(bool all);

  std::string host_;
  int targetPort_;
  int port_ = 0;
  TcpListener listener_;
  std::thread acceptThread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> open_{0};
  std::atomic<uint64_t> accepted_{0};

  // Faults are numbered; a connection applies each one made after it began.
  mutable std::mutex m_;
  uint64_t dropGen_ = 0, halfGen_ = 0, garbageGen_ = 0;
  size_t garbageBytes_ = 0;
  std::chrono::steady_clock::time_point stallUntil_{}, refuseUntil_{};
  std::list<std::unique_ptr<Conn>> conns_;
};

}  // namespace mv::test
