#pragma once
// A long operation reporting into a window. The operation runs on a thread of
// its own; its log lines and progress reach the window's memo and progress bar
// on the GUI thread, queued and in order; its questions are asked there while
// the operation's thread waits for the answer; "Прервать" is the sink's cancel
// request.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/OperationSink.h"

class QPlainTextEdit;
class QProgressBar;
class QWidget;

namespace mv {

class GuiSink : public QObject, public OperationSink {
  Q_OBJECT
 public:
  // memo and bar may be null; owner is the parent of the questions. The sink
  // belongs to the GUI thread.
  GuiSink(QPlainTextEdit* memo, QProgressBar* bar, QWidget* owner);
  ~GuiSink() override;

  void Log(const std::string& line) override;
  void LogReplaceLast(const std::string& line) override;
  void Append(const std::string& text) override;
  void Progress(int percent) override;
  // Asked on the GUI thread; the negative answer once the sink has shut down.
  Answer Ask(const std::string& text, Buttons buttons) override;
  // An error box (error icon, "OK") on the GUI thread.
  void Error(const std::string& text) override;
  // Runs the work on the GUI thread, through projectStep when one is set;
  // not at all once the sink has shut down.
  void UseProject(const std::function<void()>& work) override;
  // A stop request that a sequence's own "Прервать" cannot take back (the
  // window is closing); ResetAbort clears it for the next operation.
  bool Cancelled() const override { return OperationSink::Cancelled() || aborted_.load(); }
  void Abort() { aborted_.store(true); }
  void ResetAbort() { aborted_.store(false); }

  // Runs fn on the GUI thread and gives its result: at once when called
  // there, else queued while the caller waits. Nothing once shut down.
  template <class T>
  std::optional<T> Call(std::function<T()> fn);
  // Runs fn on the GUI thread later, after the reports sent before it.
  void Post(std::function<void()> fn);
  // Shows the reports that wait (GUI thread).
  void Flush();
  // Empties the memo (GUI thread).
  void Clear();
  // The window goes away: a question that waits gets the negative answer, and
  // nothing more is shown or run.
  void Shutdown();

  // Answers questions instead of the person (the automatic load); called on
  // the GUI thread.
  std::function<Answer(const std::string& text, Buttons)> answerer;
  // Gets every log line, appended text and replaced line as well, on the
  // thread that reports them (the automatic load's standard output).
  OperationSink* mirror = nullptr;
  // How the project is changed by an operation: the main window makes each
  // such piece of work a step of its undo (GUI thread).
  std::function<void(const std::function<void()>& work)> projectStep;

  // The answer of the cancel button (or the only one), and of the default button.
  static Answer Negative(Buttons b);
  static Answer Default(Buttons b);
  // The caption of the button that gives an answer ("ОК", "Отмена", "Да", "Нет").
  static QString AnswerText(Answer a);

 private:
  enum class Kind { Line, Replace, Append, Progress };
  struct Report {
    Kind kind;
    std::string text;
    int value = 0;
  };
  // What the operation's thread and the GUI thread share.
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool down = false;
    bool flushPosted = false;
    std::vector<Report> reports;
  };
  template <class T>
  struct CallState {
    bool done = false;
    std::optional<T> value;
  };

  bool OnGuiThread() const;
  void Add(Report r);
  void Show(const Report& r);
  Answer AskNow(const std::string& text, Buttons b);
  // Queues fn to the GUI thread unless shut down (under the lock).
  bool PostLocked(std::function<void()> fn);

  QPointer<QPlainTextEdit> memo_;
  QPointer<QProgressBar> bar_;
  QPointer<QWidget> owner_;
  std::shared_ptr<Shared> sh_ = std::make_shared<Shared>();
  bool hasLines_ = false;  // the memo has a line that text can be added to
  std::atomic<bool> aborted_{false};
};

template <class T>
std::optional<T> GuiSink::Call(std::function<T()> fn) {
  if (OnGuiThread()) {
    if (sh_->down) return std::nullopt;
    return fn();
  }
  auto state = std::make_shared<CallState<T>>();
  std::shared_ptr<Shared> sh = sh_;
  std::unique_lock<std::mutex> lock(sh->m);
  bool posted = PostLocked([sh, state, fn] {
    {
      std::lock_guard<std::mutex> l(sh->m);
      if (sh->down) return;
    }
    std::optional<T> v = fn();
    std::lock_guard<std::mutex> l(sh->m);
    state->value = std::move(v);
    state->done = true;
    sh->cv.notify_all();
  });
  if (!posted) return std::nullopt;
  sh->cv.wait(lock, [&] { return state->done || sh->down; });
  return state->done ? state->value : std::nullopt;
}

}  // namespace mv
