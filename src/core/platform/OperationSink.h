#pragma once
// How a long operation (a load, a build, the bootstrap loader, a connection
// test) reports: log lines, progress, questions, and a cancel request. The
// windows implement it with queued signals and modal questions; the command
// line prints and answers from --yes / --no. Texts are Windows-1251.
#include <atomic>
#include <functional>
#include <string>

namespace mv {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, YesCancel };
enum class Answer { Ok, Cancel, Yes, No };

class OperationSink {
 public:
  virtual ~OperationSink() = default;
  virtual void Log(const std::string& line) = 0;
  // A progress line that takes the place of the last line logged (a build
  // showing the block it is at); sinks that cannot replace lines log it.
  virtual void LogReplaceLast(const std::string& line) { Log(line); }
  // Text added to the end of the last log line (a controller's console
  // output as it arrives). Sinks that cannot extend a line log it as a line.
  virtual void Append(const std::string& text) { Log(text); }
  virtual void Progress(int /*percent*/) {}
  // A question; the operation waits for the answer.
  virtual Answer Ask(const std::string& text, Buttons buttons) = 0;
  // An error the person must see before the operation goes on (a box with
  // the error icon and "OK" in a window).
  virtual void Error(const std::string& text) { Ask(text, Buttons::Ok); }
  // Runs work that reads or changes the open project. A window runs it on
  // its own thread, where the project lives and the person may be editing
  // it meanwhile, and the operation waits; elsewhere it runs at once.
  virtual void UseProject(const std::function<void()>& work) { work(); }
  // Polled by the operation between its steps ("Прервать").
  virtual bool Cancelled() const { return cancel_.load(); }
  void RequestCancel() { cancel_.store(true); }
  void ResetCancel() { cancel_.store(false); }

 private:
  std::atomic<bool> cancel_{false};
};

}  // namespace mv
