/*
 * Talks to the runtime's console over TCP on localhost. Connect waits firstWaitMs, then makes
 * rounds of attempts, each padded to attemptMs, and after a failed round asks whether to keep
 * waiting. Pause sleeps in 20 ms slices and stops on cancellation or when the process is gone.
 * Send adds CRLF, and Check discards pending output.
 */
#include "EmulatorConsole.h"

#include <chrono>
#include <thread>

#include "../text/Str.h"

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

bool EmulatorConsole::Pause(int ms, OperationSink& sink, const std::function<bool()>& alive) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (sink.Cancelled() || !alive()) return false;
    // For example, ms = 50 sleeps 20, 20, then 10.
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(20), end - Clock::now()));
  }
  return !sink.Cancelled() && alive();
}

bool EmulatorConsole::Connect(int port, OperationSink& sink, const std::function<bool()>& alive) {
  Disconnect();
  if (!Pause(timing_.firstWaitMs, sink, alive)) return false;
  while (true) {
    for (int i = 0; i < timing_.attempts; ++i) {
      auto start = Clock::now();
      auto c = std::make_unique<TcpClient>();
      if (c->Connect("localhost", port, timing_.connectTimeoutMs)) {
        client_ = std::move(c);
        // A failed "ansi off" counts as a failed attempt.
        if (Send("ansi off")) return true;
        Disconnect();
      }
      // A refused connection returns at once here; the runtime gets the
      // same time to come up as an attempt that waits.
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      // For example, attemptMs 1000 and a refusal after 5 ms pauses for 995.
      if (!Pause(static_cast<int>(std::max<int64_t>(0, timing_.attemptMs - spent)), sink, alive)) return false;
    }
    // Ok starts another full round of attempts.
    if (sink.Ask("Нет соединения с эмулятором. Подождать?", Buttons::OkCancel) != Answer::Ok) return false;
  }
}

void EmulatorConsole::Disconnect() {
  if (client_) client_->Close();
  client_.reset();
}

bool EmulatorConsole::Send(const std::string& line) { return Connected() && client_->Write(line + kCrLf); }

bool EmulatorConsole::Check() {
  if (!Connected()) return false;
  char buf[4096];
  // A zero timeout reads only what is already buffered, and all of it is discarded.
  while (client_->ReadSome(buf, sizeof buf, 0) > 0) {
  }
  return !client_->PeerClosed();
}

}  // namespace mv
