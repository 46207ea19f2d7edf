/*
 * Carries the log lines and questions of the emulator operations from a worker thread to the GUI
 * thread, queuing each to the context object. Each queued call first checks the shared down flag.
 * A question from another thread blocks on the condition variable until the GUI side answers or
 * Shutdown sets the flag, so a waiting worker wakes with the negative answer. The state lives in a
 * shared_ptr that the queued lambdas copy, and they check it before touching the sink.
 */
#include "EmulatorSink.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <optional>

#include "Prompts.h"
#include "QtText.h"

namespace mv {

// CR LF is replaced first so that a pair becomes one newline, not two; only then does a lone CR
// become a newline.
QString ShownText(const std::string& cp1251) {
  QString t = Q(cp1251);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace('\r', '\n');
  return t;
}

EmulatorSink::EmulatorSink(QObject* context, QWidget* parent, QString caption)
    : context_(context), parent_(parent), caption_(std::move(caption)) {}

EmulatorSink::~EmulatorSink() { Shutdown(); }

// The flag is set under the lock before the notify, so a worker blocked in Ask sees it when it
// wakes.
void EmulatorSink::Shutdown() {
  {
    std::lock_guard<std::mutex> g(sh_->m);
    sh_->down = true;
  }
  sh_->cv.notify_all();
  RequestCancel();
}

// Clears the flag and the cancel request so the next operation can report and ask again.
void EmulatorSink::Reset() {
  std::lock_guard<std::mutex> g(sh_->m);
  sh_->down = false;
  ResetCancel();
}

void EmulatorSink::Log(const std::string& line) {
  QString text = ShownText(line);
  std::shared_ptr<Shared> sh = sh_;
  QMetaObject::invokeMethod(
      context_,
      [this, sh, text] {
        {
          std::lock_guard<std::mutex> g(sh->m);
          if (sh->down) return;
        }
        if (onLog) onLog(text);
      },
      Qt::QueuedConnection);
}

Answer EmulatorSink::Ask(const std::string& text, Buttons buttons) {
  // The negative answer is No when the buttons offer it and Cancel otherwise; for example,
  // Buttons::YesNo gives No.
  const Answer no = buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::No : Answer::Cancel;
  const QString shown = ShownText(text);
  // On the GUI thread the question is asked directly, because a queued call would never run while
  // this thread waits.
  if (QThread::currentThread() == context_->thread())
    return CurrentPrompts().ask(parent_, caption_, shown, buttons);
  struct Reply {
    bool done = false;
    Answer answer = Answer::Cancel;
  };
  auto reply = std::make_shared<Reply>();
  std::shared_ptr<Shared> sh = sh_;
  // The lock is held from before the post until wait releases it, so the GUI side cannot set done
  // and notify before this thread waits.
  std::unique_lock<std::mutex> lock(sh->m);
  if (sh->down) return no;
  QMetaObject::invokeMethod(
      context_,
      [this, sh, reply, shown, buttons, no] {
        {
          std::lock_guard<std::mutex> g(sh->m);
          if (sh->down) return;
        }
        Answer a = CurrentPrompts().ask(parent_, caption_, shown, buttons);
        std::lock_guard<std::mutex> g(sh->m);
        // A shutdown during the dialog turns the user's answer into the negative one.
        reply->answer = sh->down ? no : a;
        reply->done = true;
        sh->cv.notify_all();
      },
      Qt::QueuedConnection);
  sh->cv.wait(lock, [&] { return reply->done || sh->down; });
  return reply->done ? reply->answer : no;
}

}  // namespace mv
