#pragma once
// A blocking TCP client on POSIX sockets with time-outs, as the loaders and
// the data protocols use it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class TcpClient {
 public:
  TcpClient() = default;
  ~TcpClient() { Close(); }
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Connects within the time-out; false on failure (the reason in Error()).
  bool Connect(const std::string& host, int port, int timeoutMs);
  void Close();
  bool Connected() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

  bool Write(const void* data, size_t len);
  bool Write(const std::string& s) { return Write(s.data(), s.size()); }
  // Exactly n bytes within the time-out (in total); false when fewer came
  // or the peer closed.
  bool ReadExact(void* buf, size_t n, int timeoutMs);
  // One line up to LF (CR LF or LF removed); false on time-out or close.
  bool ReadLine(std::string& line, int timeoutMs, size_t maxLen = 1 << 20);
  // What is available now, waiting at most the time-out for the first byte.
  size_t ReadSome(void* buf, size_t max, int timeoutMs);
  // Bytes received and not yet read (buffered and in the socket).
  size_t BytesWaiting();
  // Drops everything received so far.
  void Discard();
  // True when the peer has closed (detected on a read).
  bool PeerClosed() const { return closed_; }

 private:
  bool Fill(int timeoutMs);
  int fd_ = -1;
  std::vector<uint8_t> buf_;
  size_t head_ = 0;
  bool closed_ = false;
  std::string error_;
};

// A listening socket on 127.0.0.1 for stand-in servers and local services.
class TcpListener {
 public:
  ~TcpListener() { Close(); }
  // Port 0 picks a free port.
  bool Listen(int port, const std::string& host = "127.0.0.1");
  int Port() const { return port_; }
  // A connected socket, or -1 when nothing came within the time-out.
  int Accept(int timeoutMs);
  void Close();
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace mv
