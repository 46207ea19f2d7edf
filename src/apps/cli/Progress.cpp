/*
 * Draws a single self-overwriting status line on standard error for long-running work. The
 * constructor fixes whether it is enabled (stderr is a terminal, and MORVANTIS_PROGRESS is not an
 * invalid value) and the delay before the first draw. Callers Start with a label and unit, feed
 * done/total through Update, and finish with Stop. Update draws only when Due: enabled, running,
 * past the delay since Start, and past the redraw interval since the last draw. Start, Stop and
 * the destructor all Clear, so no half line is left behind.
 */
#include "Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace mv::cli {
namespace {

// Shown only for work that runs longer than this (MORVANTIS_PROGRESS gives
// another time in milliseconds, or "off"), redrawn at most this often.
constexpr auto kShowAfter = std::chrono::milliseconds(400);
// kBar is the bar width in characters.
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBar = 20;

std::string Duration(double seconds) {
  // Seconds are rounded to the nearest whole one. Examples: 65.6 becomes "1:06", and 3725.4
  // becomes "1:02:05".
  const auto s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

std::string Amount(double v, bool bytes) {
  char buf[32];
  // Byte units are decimal: 1500 gives "1.5 KB" and 2500000 gives "2.5 MB". Non-byte amounts are
  // whole numbers without a unit.
  if (!bytes)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else if (v >= 1e6)
    std::snprintf(buf, sizeof buf, "%.1f MB", v / 1e6);
  else if (v >= 1e3)
    std::snprintf(buf, sizeof buf, "%.1f KB", v / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.0f B", v);
  return buf;
}

}  // namespace

// The line is enabled only when file descriptor 2 is a terminal.
ProgressLine::ProgressLine() : enabled_(::isatty(2) != 0), showAfter_(kShowAfter) {
  const char* setting = std::getenv("MORVANTIS_PROGRESS");
  // An unset or empty variable keeps the default 400 ms.
  if (!setting || !*setting) return;
  char* end = nullptr;
  const long ms = std::strtol(setting, &end, 10);
  // The whole value must be a non-negative integer. "0" shows the line at once, while "off",
  // "250ms" or "-5" disable it.
  if (*end == '\0' && ms >= 0)
    showAfter_ = std::chrono::milliseconds(ms);
  else
    enabled_ = false;  // "off"
}

void ProgressLine::Start(const std::string& label, Unit unit) {
  // Any line from earlier work is erased first.
  Clear();
  label_ = label;
  unit_ = unit;
  running_ = true;
  start_ = Clock::now();
  // drawn_ is set equal to start_, so the first draw is held back only by showAfter_.
  drawn_ = start_;
}

std::string ProgressLine::Text(uint64_t done, uint64_t total, double seconds) const {
  std::string t = label_.empty() ? "" : label_ + "  ";
  const bool known = total > 0;
  // The fraction is capped at 1, so done 150 of total 100 shows 100%.
  const double fraction = known ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 0;
  char buf[64];
  if (known) {
    // The fill is truncated: 0.37 gives 7 '#' and 13 '.', then " 37%".
    const int filled = static_cast<int>(fraction * kBar);
    t += "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBar - filled), '.') + "] ";
    std::snprintf(buf, sizeof buf, "%3d%%", static_cast<int>(fraction * 100));
    t += buf;
  }
  if (unit_ != Unit::Percent) {
    const bool bytes = unit_ == Unit::Bytes;
    t += "  " + Amount(static_cast<double>(done), bytes);
    if (known) t += " of " + Amount(static_cast<double>(total), bytes);
    if (!bytes) t += " blocks";
    // The rate is done/seconds, added only once time has passed, so there is no division by zero.
    if (seconds > 0) t += "  " + Amount(static_cast<double>(done) / seconds, bytes) + "/s";
  }
  t += "  " + Duration(seconds);
  // The time left is elapsed × (1−f)/f: 10 s at 25% gives "0:30 left". It is omitted at 0% and at
  // 100%.
  if (known && fraction > 0 && fraction < 1) t += ", " + Duration(seconds * (1 - fraction) / fraction) + " left";
  return t;
}

bool ProgressLine::Due() const {
  if (!enabled_ || !running_) return false;
  const auto now = Clock::now();
  // The first draw waits only for showAfter_. Later draws also need kRedraw since the last one.
  return now - start_ >= showAfter_ && (!shown_ || now - drawn_ >= kRedraw);
}

void ProgressLine::Update(uint64_t done, uint64_t total) {
  if (!Due()) return;
  const auto now = Clock::now();
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // Standard output may share the terminal: what it holds goes first.
  std::fflush(stdout);
  // "\r" returns to column 0 and "\033[K" erases what is left of a longer earlier line.
  std::fputs(("\r" + Text(done, total, seconds) + "\033[K").c_str(), stderr);
  shown_ = true;
}

void ProgressLine::Clear() {
  // Nothing is written if the line was never drawn, so fast work leaves stderr untouched.
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  shown_ = false;
}

void ProgressLine::Stop() {
  Clear();
  running_ = false;
}

}  // namespace mv::cli
