#pragma once
// A sink for tests: keeps the log and the questions.
#include <string>

#include "platform/OperationSink.h"

namespace mv {

// A sink that keeps the lines (tests) and answers every question the same way.
class RecordingSink : public OperationSink {
 public:
  explicit RecordingSink(Answer answer = Answer::Cancel) : answer_(answer) {}
  void Log(const std::string& line) override { lines += line + "\n"; }
  void Append(const std::string& text) override {
    if (lines.empty()) lines = "\n";
    lines.insert(lines.size() - 1, text);
  }
  void Progress(int percent) override { lastProgress = percent; }
  Answer Ask(const std::string& text, Buttons) override {
    questions += text + "\n";
    return answer_;
  }
  std::string lines;
  std::string questions;
  int lastProgress = -1;

 private:
  Answer answer_;
};

}  // namespace mv
