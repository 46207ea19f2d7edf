#pragma once
// The text console of a stand-in runtime, as the emulator has one: command
// lines in, each handed to the owner, whose answer (if any) goes back.
#include <functional>
#include <mutex>
#include <string>

#include "SocketServer.h"

namespace mv::standin {

class ConsoleServer : public SocketServer {
 public:
  // Called from the connection threads with each line (CR LF removed);
  // returns the answer text, sent back when not empty.
  using Handler = std::function<std::string(const std::string& line)>;
  explicit ConsoleServer(Handler h) : handler_(std::move(h)) {}
  ~ConsoleServer() override { Stop(); }

 protected:
  void Serve(Conn& c) override;

 private:
  std::mutex m_;  // one command at a time, whichever connection sent it
  Handler handler_;
};

}  // namespace mv::standin
