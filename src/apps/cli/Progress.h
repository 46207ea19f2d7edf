#pragma once
// The progress line of long work on a terminal: how far it is (percent, or
// bytes or blocks out of the total), the rate and the time left. It goes to
// standard error and only when that is a terminal, so pipes, log files and
// scripts see nothing of it. Work that ends within a moment shows none.
#include <chrono>
#include <cstdint>
#include <string>

namespace mv::cli {

class ProgressLine {
 public:
  enum class Unit { Percent, Bytes, Blocks };
  ProgressLine();
  ~ProgressLine() { Clear(); }

  // A new piece of work: the label before the figures (may be empty).
  void Start(const std::string& utf8Label, Unit unit);
  // done of total (total 0: not known, then no percentage and no time left).
  void Update(uint64_t done, uint64_t total);
  // Takes the line off the screen, for other output; the next Update draws
  // it again.
  void Clear();
  // Clears and forgets the work.
  void Stop();
  // An Update now would draw the line.
  bool Due() const;
  bool Running() const { return running_; }
  bool Enabled() const { return enabled_; }
  bool Shown() const { return shown_; }

 private:
  using Clock = std::chrono::steady_clock;
  std::string Text(uint64_t done, uint64_t total, double seconds) const;
  bool enabled_;
  std::chrono::milliseconds showAfter_;
  bool running_ = false;
  bool shown_ = false;
  std::string label_;
  Unit unit_ = Unit::Percent;
  Clock::time_point start_, drawn_;
};

}  // namespace mv::cli
