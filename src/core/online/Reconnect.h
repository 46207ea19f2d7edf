#pragma once
// How a link that lost its peer comes back: it tries again after a wait that
// starts short and doubles with every failed attempt up to a ceiling, and
// starts short again once the link works. And the texts that tell people
// about it (Windows-1251): the status shows the link's state, the log why it
// dropped.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace mv {

inline constexpr int kReconnectFirstMs = 500;
inline constexpr int kReconnectMaxMs = 5000;

class ReconnectBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ReconnectBackoff(int firstMs = kReconnectFirstMs, int maxMs = kReconnectMaxMs)
      : firstMs_(firstMs), maxMs_(maxMs), waitMs_(firstMs) {}

  // The link dropped: the first attempt is due after the first wait.
  void Dropped(Clock::time_point now) {
    waitMs_ = firstMs_;
    next_ = now + std::chrono::milliseconds(waitMs_);
  }
  // An attempt failed: the next one waits twice as long, up to the ceiling.
  void Failed(Clock::time_point now) {
    waitMs_ = waitMs_ >= maxMs_ / 2 ? maxMs_ : waitMs_ * 2;
    next_ = now + std::chrono::milliseconds(waitMs_);
  }
  bool Due(Clock::time_point now) const { return now >= next_; }
  Clock::time_point Next() const { return next_; }
  // The wait before the attempt that is due next.
  int WaitMs() const { return waitMs_; }

 private:
  int firstMs_, maxMs_, waitMs_;
  Clock::time_point next_{};
};

// One connect at a time on a thread of its own, so that the owner's thread (a
// window's) never waits for a peer: Begin runs `make` there, the owner takes
// the result once Done. The thread is joined when the result is taken or the
// owner goes (a connect in progress is waited for, at most its time-out).
template <class T>
class BackgroundConnect {
 public:
  BackgroundConnect() = default;
  ~BackgroundConnect() {
    if (thread_.joinable()) thread_.join();
  }
  BackgroundConnect(const BackgroundConnect&) = delete;
  BackgroundConnect& operator=(const BackgroundConnect&) = delete;

  // Not while Running.
  void Begin(std::function<std::unique_ptr<T>()> make) {
    done_.store(false);
    thread_ = std::thread([this, make = std::move(make)] {
      result_ = make();
      done_.store(true);
    });
  }
  bool Running() const { return thread_.joinable(); }
  bool Done() const { return done_.load(); }
  std::unique_ptr<T> Take() {
    thread_.join();
    return std::move(result_);
  }

 private:
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::unique_ptr<T> result_;  // the thread's until done
};

// "Связь с <what> потеряна: <why>. Повтор через N с" (the first time) or
// "Нет связи с <what>: <why>. Повтор через N с" (after a failed attempt).
std::string LinkDownText(const std::string& what, const std::string& why, int retryMs, bool first);
// "Связь с <what> восстановлена".
std::string LinkUpText(const std::string& what);

}  // namespace mv
