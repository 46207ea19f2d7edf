#pragma once
// The connection handling of the stand-in servers: a listener on a local
// port, one thread per connection, and a clean stop that joins them all.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Tcp.h"

namespace mv::standin {

class SocketServer {
 public:
  virtual ~SocketServer();
  SocketServer() = default;
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Port 0 picks a free port. Derived classes call Stop in their destructor.
  bool Start(int port, const std::string& host = "127.0.0.1");
  void Stop();
  int Port() const { return listener_.Port(); }
  // Closes every open connection; the listener keeps accepting.
  void DropConnections();
  int Connections() const { return connections_.load(); }

  // One accepted connection. Reads give up (false) when the peer closes,
  // the connection is dropped or the server stops.
  class Conn {
   public:
    Conn(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    ~Conn();
    bool ReadExact(void* buf, size_t n);
    // A line up to LF (CR LF removed); false beyond maxLen bytes.
    bool ReadLine(std::string& line, size_t maxLen = 1 << 20);
    bool Write(const void* data, size_t n);
    bool Write(const std::string& s) { return Write(s.data(), s.size()); }
    void Drop();

   private:
    bool Fill();
    std::mutex m_;  // guards fd_ against Drop from another thread
    int fd_;
    const std::atomic<bool>& stopping_;
    std::atomic<bool> dropped_{false};
    std::string buf_;
    size_t head_ = 0;
  };

 protected:
  virtual void Serve(Conn& c) = 0;

 private:
  void AcceptLoop();
  struct Session {
    std::shared_ptr<Conn> conn;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  TcpListener listener_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptThread_;
  std::mutex sessionsMutex_;
  std::list<Session> sessions_;
};

}  // namespace mv::standin
