#pragma once
// How the emulator's start, reload and stop, which run off the GUI thread,
// report to the window: log lines go to the status panel, questions are
// asked on the GUI thread while the operation waits. Once shut down (the
// window closes) questions get the negative answer and the operation is
// asked to give up.
#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/OperationSink.h"

class QWidget;

namespace mv {

class EmulatorSink : public OperationSink {
 public:
  // Reports run through `context` (a GUI-thread object); questions are
  // asked with `parent` and `caption`.
  EmulatorSink(QObject* context, QWidget* parent, QString caption);
  ~EmulatorSink() override;

  void Log(const std::string& line) override;
  Answer Ask(const std::string& text, Buttons buttons) override;
  // No more questions, no more reports; the operation is cancelled.
  void Shutdown();
  void Reset();  // before the next operation

  // Gets the log lines on the GUI thread.
  std::function<void(const QString&)> onLog;

 private:
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool down = false;
  };
  QObject* context_;
  QWidget* parent_;
  QString caption_;
  std::shared_ptr<Shared> sh_ = std::make_shared<Shared>();
};

// The core's question texts break lines with a lone CR.
QString ShownText(const std::string& cp1251);

}  // namespace mv
