#pragma once
// One job at a time off the GUI thread (a connection, a connection test, the
// emulator's start and stop), its result handed back to the GUI thread. The
// owner keeps the job as a member: the thread is joined when the next job
// starts, on Wait() and when the owner goes, so a result is never delivered
// to an owner that is gone.
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <thread>

namespace mv {

class BackgroundJob {
 public:
  // Results are delivered through `context`'s thread (the GUI thread).
  explicit BackgroundJob(QObject* context) : context_(context) {}
  ~BackgroundJob() { Wait(); }
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // From Start until the result was delivered (or dropped).
  bool Running() const { return running_; }

  // Runs `work` on a thread of its own, then `done` with its result on the
  // GUI thread. False while a job runs. R must be copyable.
  template <class R>
  bool Start(std::function<R()> work, std::function<void(R)> done) {
    if (running_) return false;
    Wait();
    running_ = true;
    const uint64_t gen = ++gen_;
    thread_ = std::thread([this, gen, work = std::move(work), done = std::move(done)] {
      R result = work();
      QMetaObject::invokeMethod(
          context_,
          [this, gen, done, result] {
            if (gen != gen_) return;  // dropped
            running_ = false;
            Wait();
            done(result);
          },
          Qt::QueuedConnection);
    });
    return true;
  }
  // Waits for the job's thread (its result is still delivered later).
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }
  // Waits for the job's thread; its result is not delivered.
  void Drop() {
    Wait();
    ++gen_;
    running_ = false;
  }

 private:
  QObject* context_;
  std::thread thread_;
  bool running_ = false;  // GUI thread
  uint64_t gen_ = 0;      // GUI thread
};

}  // namespace mv
