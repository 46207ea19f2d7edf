#pragma once
// The operation log on a terminal or in a pipe, and the questions an operation
// asks, for the commands that load controllers and build their files.
#include <functional>
#include <mutex>
#include <string>

#include "CliCommon.h"
#include "Progress.h"
#include "platform/OperationRunner.h"
#include "platform/OperationSink.h"

namespace mv::cli {

// A line is held back until the next line starts, so a progress line replaced
// by the next one is never printed into a pipe; on a terminal it is rewritten
// in place. Text appended to a line follows on the same line. Questions are
// answered by --yes or --no; without either they are asked on a terminal and
// answered No (or Cancel) elsewhere. Ctrl+C asks the operation to stop.
// The operation's progress shows as a progress line on a terminal below the
// log (see ProgressLine); the log lines themselves stay as they are.
class CliSink : public OperationSink {
 public:
  explicit CliSink(const Args& a);
  ~CliSink() override { Finish(); }

  void Log(const std::string& line) override;
  void LogReplaceLast(const std::string& line) override;
  void Append(const std::string& text) override;
  void Progress(int percent) override;
  Answer Ask(const std::string& text, Buttons buttons) override;
  bool Cancelled() const override;

  // Ends the current line.
  void Finish();
  // Questions can be asked: input comes from a terminal.
  bool Interactive() const;

 private:
  void FlushLocked();
  void EndLineLocked();
  bool yes_, no_, tty_;
  std::mutex mu_;
  std::string line_;       // the current line
  size_t printed_ = 0;     // how much of it is on the screen
  bool open_ = false;      // a current line exists
  ProgressLine progress_;
};

// Runs an operation on its own thread, as the windows do, and waits for it;
// Ctrl+C meanwhile sets the sink's cancel flag instead of ending the program.
void RunOperation(CliSink& sink, std::function<void()> work);

}  // namespace mv::cli
