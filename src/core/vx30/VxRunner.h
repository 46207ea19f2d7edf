#pragma once
// Runs one long operation on a thread of its own; the owner joins it. The
// operation reports through its sink, which must be safe to call from that
// thread, and is stopped through the sink's cancel request.
#include <atomic>
#include <functional>
#include <thread>

namespace mv {

class VxRunner {
 public:
  VxRunner() = default;
  ~VxRunner() { Join(); }
  VxRunner(const VxRunner&) = delete;
  VxRunner& operator=(const VxRunner&) = delete;

  // False when an operation is still running.
  bool Start(std::function<int()> op) {
    if (thread_.joinable()) {
      if (!done_.load()) return false;
      thread_.join();
    }
    done_.store(false);
    thread_ = std::thread([this, op = std::move(op)] {
      result_ = op();
      done_.store(true);
    });
    return true;
  }
  bool Finished() const { return done_.load(); }
  // Waits for the end; the operation's result.
  int Join() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  std::thread thread_;
  std::atomic<bool> done_{true};
  int result_ = 0;
};

}  // namespace mv
