#pragma once
// Shared pieces of the loader tests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/OperationRunner.h"
#include "RecordingSink.h"
#include "platform/OperationSink.h"

namespace mv::test {

// Runs the work as a loader window does: on a runner's thread, joined.
template <typename Work>
void RunOff(Work work) {
  OperationRunner runner;
  ASSERT_TRUE(runner.Start(work));
  runner.Join();
}

// Says OK or Yes to every question, and keeps them.
class AgreeingSink : public RecordingSink {
 public:
  Answer Ask(const std::string& text, Buttons b) override {
    RecordingSink::Ask(text, b);
    return b == Buttons::YesNo || b == Buttons::YesCancel || b == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
  }
};

// The lines appear in this order, each a whole line of the log.
inline void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
  const std::string text = "\n" + log;
  size_t pos = 0;
  for (const auto& l : lines) {
    size_t f = text.find("\n" + l + "\n", pos);
    ASSERT_NE(f, std::string::npos) << "missing after position " << pos << ": " << l << "\n--- log:\n" << log;
    pos = f + l.size() + 1;
  }
}

// A stand-in handles the last bytes of an operation a moment after the
// loader has sent them.
template <typename Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 500; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

// After an operation: the port is released and nothing more arrives.
template <typename Controller>
void ExpectQuietAfter(Controller& c) {
  c.MarkEnded();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(c.BytesAfterEnd(), 0u);
}

}  // namespace mv::test
