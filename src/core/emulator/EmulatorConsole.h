#pragma once
// The emulator's text console over TCP: connecting while the runtime starts
// up, sending command lines, noticing a console that went away.
#include <functional>
#include <memory>
#include <string>

#include "../platform/OperationSink.h"
#include "../platform/Tcp.h"

namespace mv {

struct ConsoleTiming {
  int connectTimeoutMs = 1000;
  int firstWaitMs = 1000;  // the runtime needs a moment before it listens
  int attempts = 10;       // per series; the user is asked before the next series
  int attemptMs = 1000;    // an attempt refused at once still takes this long
};

class EmulatorConsole {
 public:
  explicit EmulatorConsole(ConsoleTiming t = {}) : timing_(t) {}

  // Connects to the console on localhost: waits, then series of attempts;
  // after a failed series asks "Нет соединения с эмулятором. Подождать?".
  // On success sends "ansi off". Gives up when `alive` says the runtime has
  // ended or the sink is cancelled.
  bool Connect(int port, OperationSink& sink, const std::function<bool()>& alive);
  void Disconnect();
  bool Connected() const { return client_ && client_->Connected(); }
  // Sends a line with CR LF.
  bool Send(const std::string& line);
  // Reads and drops what the console has sent; false when it has closed the
  // connection (or there is none).
  bool Check();

 private:
  bool Pause(int ms, OperationSink& sink, const std::function<bool()>& alive);
  ConsoleTiming timing_;
  std::unique_ptr<TcpClient> client_;
};

}  // namespace mv
