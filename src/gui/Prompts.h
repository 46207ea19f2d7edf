#pragma once
// Questions, input boxes and error boxes of the windows. The windows call
// these instead of the message boxes directly, so tests can answer them.
#include <QString>
#include <functional>
#include <optional>

#include "platform/OperationSink.h"

class QWidget;

namespace mv {

struct Prompts {
  std::function<Answer(QWidget*, const QString& caption, const QString& text, Buttons)> ask;
  std::function<std::optional<QString>(QWidget*, const QString& caption, const QString& prompt, const QString& def)> input;
  std::function<void(QWidget*, const QString& text)> error;
  std::function<void(QWidget*, const QString& text)> info;

  // The message boxes and input dialogs of Qt.
  static Prompts Dialogs();
};

// The prompts the windows use (tests replace them).
Prompts& CurrentPrompts();

}  // namespace mv
