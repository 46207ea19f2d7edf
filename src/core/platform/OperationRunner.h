#pragma once
// Runs one long operation on a thread of its own, so the caller (a window,
// the command line) stays free; the caller joins it. The runner owns the
// thread and joins it at the latest when it is destroyed.
#include <atomic>
#include <functional>
#include <thread>

namespace mv {

class OperationRunner {
 public:
  OperationRunner() = default;
  ~OperationRunner() { Join(); }
  OperationRunner(const OperationRunner&) = delete;
  OperationRunner& operator=(const OperationRunner&) = delete;

  // Starts the work; false when an earlier operation is still running.
  bool Start(std::function<void()> work) {
    if (Running()) return false;
    Join();
    done_.store(false);
    thread_ = std::thread([this, w = std::move(work)] {
      w();
      done_.store(true);
    });
    return true;
  }
  // True from Start until the work has returned.
  bool Running() const { return thread_.joinable() && !done_.load(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> done_{true};
};

}  // namespace mv
