/*
 * Prints the operation log and answers an operation's questions for the command line. One current
 * line is kept in line_, and printed_ counts how much of it is already written. Log and
 * LogReplaceLast start or replace that line, Append extends it, and EndLineLocked closes it with a
 * newline. On a terminal the text is flushed at once, so a replaced line can be rewritten in
 * place; in a pipe a line waits until the next one begins. Output is taken under mu_ because
 * RunOperation runs the work on another thread, and it also turns SIGINT into a flag that
 * Cancelled reads.
 */
#include "CliSink.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "text/Cp1251.h"
#include "text/Str.h"

namespace mv::cli {
namespace {

// Atomic because the signal handler sets it while the operation thread reads it without the mutex.
std::atomic<bool> gInterrupted{false};

void OnInterrupt(int) {
  gInterrupted.store(true);
  // A second Ctrl+C ends the program at once.
  ::signal(SIGINT, SIG_DFL);
}

// Turns CR LF into LF and then any lone CR into LF, so "a\r\nb\rc" prints as three lines.
void Write(const std::string& text) {
  std::string u = ReplaceAll(cp1251::toUtf8(text), "\r\n", "\n");
  for (char& ch : u)
    if (ch == '\r') ch = '\n';
  std::fputs(u.c_str(), stdout);
}

}  // namespace

// tty_ comes from stdout and is checked once here; Interactive checks stdin each time it is asked.
CliSink::CliSink(const Args& a) : yes_(a.Flag("--yes")), no_(a.Flag("--no")), tty_(::isatty(1) != 0) {}

void CliSink::FlushLocked() {
  progress_.Clear();
  // Only the part not yet written goes out: appending "ok" to a printed "Loading" writes just
  // "ok".
  if (printed_ < line_.size()) Write(line_.substr(printed_));
  printed_ = line_.size();
  std::fflush(stdout);
}

void CliSink::EndLineLocked() {
  progress_.Clear();
  // With no open line, only the progress line is cleared.
  if (!open_) return;
  FlushLocked();
  std::fputc('\n', stdout);
  std::fflush(stdout);
  open_ = false;
  line_.clear();
  printed_ = 0;
}

void CliSink::Log(const std::string& line) {
  std::lock_guard<std::mutex> lock(mu_);
  EndLineLocked();
  line_ = line;
  printed_ = 0;
  open_ = true;
  // In a pipe the line waits in line_ until a later Log, Ask or Finish ends it.
  if (tty_) FlushLocked();
}

void CliSink::LogReplaceLast(const std::string& line) {
  std::lock_guard<std::mutex> lock(mu_);
  // Nothing of the current line is on screen yet, so it is simply replaced and the old text never
  // reaches the output.
  if (printed_ == 0) {
    line_ = line;
    open_ = true;
    if (tty_) FlushLocked();
    return;
  }
  // "\r\033[K" erases only one screen row, so a line holding CR or LF is ended rather than
  // overwritten.
  if (tty_ && line_.find_first_of("\r\n") == std::string::npos) {
    progress_.Clear();
    std::fputs("\r\033[K", stdout);
    line_ = line;
    printed_ = 0;
    FlushLocked();
    return;
  }
  EndLineLocked();
  line_ = line;
  open_ = true;
}

void CliSink::Append(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  open_ = true;
  line_ += text;
  // Flushes even in a pipe, so a held line is printed here and a later LogReplaceLast finds
  // printed_ above 0.
  FlushLocked();
}

// The loaders report 0 when a transfer starts and again when it is over.
void CliSink::Progress(int percent) {
  std::lock_guard<std::mutex> lock(mu_);
  // A percent of 0 or less starts a new progress line and prints nothing.
  if (percent <= 0 || !progress_.Running()) progress_.Start("", ProgressLine::Unit::Percent);
  if (percent <= 0 || !progress_.Due()) return;
  // The line the log holds open on the same terminal ends first: the
  // progress line takes the one below it.
  if (tty_ && open_ && printed_ > 0 && printed_ == line_.size()) {
    std::fputc('\n', stdout);
    open_ = false;
    line_.clear();
    printed_ = 0;
  }
  progress_.Update(static_cast<uint64_t>(percent), 100);
}

Answer CliSink::Ask(const std::string& text, Buttons b) {
  std::lock_guard<std::mutex> lock(mu_);
  EndLineLocked();
  Write(text);
  if (b == Buttons::Ok) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return Answer::Ok;
  }
  const bool yesNo = b == Buttons::YesNo || b == Buttons::YesNoCancel || b == Buttons::YesCancel;
  const Answer positive = yesNo ? Answer::Yes : Answer::Ok;
  // Only YesNo has No as its negative; every other set, YesNoCancel included, gives Cancel. --yes
  // wins when both flags are given.
  const Answer negative = b == Buttons::YesNo ? Answer::No : Answer::Cancel;
  if (yes_ || no_ || !Interactive()) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return yes_ ? positive : negative;
  }
  std::fputs(" [y/N] ", stdout);
  std::fflush(stdout);
  std::string reply;
  // End of input counts as negative, as does any reply not starting with y or Y, an empty Enter
  // included.
  if (!std::getline(std::cin, reply)) return negative;
  reply = Trim(reply);
  return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y') ? positive : negative;
}

bool CliSink::Interactive() const { return ::isatty(0) != 0; }

bool CliSink::Cancelled() const { return OperationSink::Cancelled() || gInterrupted.load(); }

void CliSink::Finish() {
  std::lock_guard<std::mutex> lock(mu_);
  EndLineLocked();
}

void RunOperation(CliSink& sink, std::function<void()> work) {
  // Clears a flag left over from an earlier operation before the handler is installed; the old
  // handler comes back after the join.
  gInterrupted.store(false);
  auto old = ::signal(SIGINT, OnInterrupt);
  OperationRunner runner;
  runner.Start(std::move(work));
  runner.Join();
  ::signal(SIGINT, old);
  sink.Finish();
}

}  // namespace mv::cli
