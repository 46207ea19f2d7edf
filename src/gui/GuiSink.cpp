/*
 * Carries reports and calls from an operation's thread to the GUI thread. Log, Append,
 * LogReplaceLast and Progress queue Report entries in the shared state under its mutex and post at
 * most one Flush at a time, which draws the whole batch into the memo and bar. Ask, Error and
 * UseProject go through Call, so a worker thread waits on the condition variable while the GUI
 * thread does the work. Shutdown sets down, drops pending reports and wakes every waiter.
 */
#include "GuiSink.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include "Prompts.h"
#include "QtText.h"

namespace mv {

GuiSink::GuiSink(QPlainTextEdit* memo, QProgressBar* bar, QWidget* owner) : memo_(memo), bar_(bar), owner_(owner) {}

GuiSink::~GuiSink() { Shutdown(); }

bool GuiSink::OnGuiThread() const { return QThread::currentThread() == thread(); }

bool GuiSink::PostLocked(std::function<void()> fn) {
  // The caller must hold sh_->m; after shutdown nothing is queued and Add leaves flushPosted
  // false.
  if (sh_->down) return false;
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
  return true;
}

void GuiSink::Add(Report r) {
  std::lock_guard<std::mutex> l(sh_->m);
  if (sh_->down) return;
  sh_->reports.push_back(std::move(r));
  // One flush is enough for every report that arrives before it runs.
  if (!sh_->flushPosted) sh_->flushPosted = PostLocked([this] { Flush(); });
}

void GuiSink::Log(const std::string& line) {
  if (mirror) mirror->Log(line);
  Add({Kind::Line, line});
}

void GuiSink::LogReplaceLast(const std::string& line) {
  if (mirror) mirror->LogReplaceLast(line);
  Add({Kind::Replace, line});
}

void GuiSink::Append(const std::string& text) {
  if (mirror) mirror->Append(text);
  Add({Kind::Append, text});
}

void GuiSink::Progress(int percent) { Add({Kind::Progress, {}, percent}); }

void GuiSink::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> l(sh_->m);
  // The wrapper checks down again when it runs, because Shutdown may come between queuing and
  // running; the lock is released before fn, so fn may call back into the sink.
  PostLocked([sh = sh_, fn = std::move(fn)] {
    {
      std::lock_guard<std::mutex> g(sh->m);
      if (sh->down) return;
    }
    fn();
  });
}

void GuiSink::Flush() {
  std::vector<Report> reports;
  {
    std::lock_guard<std::mutex> l(sh_->m);
    // Swapping under the lock and drawing outside it lets workers keep adding while the memo
    // updates; a report added after flushPosted is cleared posts a fresh flush.
    reports.swap(sh_->reports);
    sh_->flushPosted = false;
  }
  if (reports.empty()) return;
  QTextCursor c;
  if (memo_) {
    c = QTextCursor(memo_->document());
    c.beginEditBlock();
  }
  for (const Report& r : reports) {
    if (r.kind == Kind::Progress) {
      if (bar_) bar_->setValue(r.value);
      continue;
    }
    if (!memo_) continue;
    QString t = Q(r.text);
    // The pair "\r\n" is replaced first, so "a\r\nb" becomes one newline rather than two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\r'), QChar('\n'));
    c.movePosition(QTextCursor::End);
    // A Line starts a new block unless the memo is empty; a Replace selects the last block so
    // insertText overwrites it, for example "50%" becomes "60%"; an Append continues the last
    // line.
    if (r.kind == Kind::Line && hasLines_) c.insertBlock();
    if (r.kind == Kind::Replace && hasLines_) c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    c.insertText(t);
    hasLines_ = true;
  }
  if (memo_) {
    c.endEditBlock();
    memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
  }
}

void GuiSink::Clear() {
  // Pending reports are flushed first so they cannot appear after the clear; hasLines_ is reset so
  // the next Line does not open with an empty block.
  Flush();
  if (memo_) memo_->clear();
  hasLines_ = false;
}

void GuiSink::Shutdown() {
  std::lock_guard<std::mutex> l(sh_->m);
  sh_->down = true;
  sh_->reports.clear();
  sh_->cv.notify_all();
}

Answer GuiSink::AskNow(const std::string& text, Buttons b) {
  // An answerer skips both the flush and the dialog; otherwise pending log lines are shown before
  // the question.
  if (answerer) return answerer(text, b);
  Flush();
  return CurrentPrompts().ask(owner_, QApplication::applicationName(), Q(text), b);
}

Answer GuiSink::Ask(const std::string& text, Buttons b) {
  // Gives the negative answer when Call returns nothing, that is, after shutdown.
  return Call<Answer>([this, text, b] { return AskNow(text, b); }).value_or(Negative(b));
}

void GuiSink::Error(const std::string& text) {
  Call<bool>([this, text] {
    if (answerer) {
      answerer(text, Buttons::Ok);
    } else {
      Flush();
      CurrentPrompts().error(owner_, Q(text));
    }
    return true;
  });
}

void GuiSink::UseProject(const std::function<void()>& work) {
  Call<bool>([this, &work] {
    if (projectStep)
      projectStep(work);
    else
      work();
    return true;
  });
}

Answer GuiSink::Negative(Buttons b) {
  // Ok gives Ok because it is the only button; YesNo gives No; every other set gives Cancel.
  switch (b) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    default: return Answer::Cancel;
  }
}

Answer GuiSink::Default(Buttons b) {
  return b == Buttons::Ok || b == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
}

QString GuiSink::AnswerText(Answer a) {
  switch (a) {
    case Answer::Ok: return QStringLiteral("ОК");
    case Answer::Cancel: return QStringLiteral("Отмена");
    case Answer::Yes: return QStringLiteral("Да");
    case Answer::No: return QStringLiteral("Нет");
  }
  return {};
}

}  // namespace mv
