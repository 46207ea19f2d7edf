#pragma once
// What the loader windows share: the log memo with its colours, the progress
// bar, the button "Прервать", the operation thread and the sink that reports
// from it, and the record of whether an operation touched the project.
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "GuiSink.h"
#include "model/Project.h"
#include "platform/OperationRunner.h"

class QLayout;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace mv {

// A text of this program's sources (UTF-8) as the core's Windows-1251 text.
std::string Text1251(const char* utf8);

class LoaderWindow : public QDialog {
  Q_OBJECT
 public:
  LoaderWindow(TProject& p, QWidget* parent);
  ~LoaderWindow() override;

  // Closing while an operation runs stops it; the window closes once it has
  // ended (the port released, the tool ended).
  void reject() override;

  // An operation runs.
  bool Busy() const { return busy_; }
  // An operation changed (or may have changed) blocks of the project.
  bool ProjectTouched() const { return touched_.load(); }
  void ResetTouched() { touched_.store(false); }

  // How the work of an operation that reads or changes the project runs (on
  // the GUI thread): the main window makes it a step of its undo. Unset, it
  // simply runs.
  std::function<void(const std::function<void()>& work)> projectStep;

  QPlainTextEdit* Memo() const { return memo_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* StopButton() const { return stop_; }
  GuiSink& Sink() { return *sink_; }

 signals:
  // An operation starts: the controls wait, "Прервать" is offered.
  void OperationStarted();
  // An operation has ended and the controls are usable again.
  void OperationEnded();

 protected:
  // Runs work on the operation thread with the controls disabled; after()
  // runs on the GUI thread once it has ended. False while another runs.
  bool Run(std::function<void()> work, std::function<void()> after = {});
  // Enables the controls of the window while idle.
  virtual void EnableControls(bool idle) = 0;
  // The I-7188 loader windows' layout: the log, the progress bar, the
  // window's fields, then "Прервать" on the left and write / close on the right.
  void LayOut(QLayout* fields, QPushButton* write, QPushButton* close);
  // The memo in the window colour (working, connected) or the button face colour.
  void SetMemoActive(bool active);
  // Asks a running operation to stop and waits for it; the derived windows
  // call it first in their destructors, before their own parts go.
  void StopAndJoin();
  // "Прервать" is hidden while no operation runs (the I-7188 windows), or
  // shown and disabled (the VX-30 window).
  void HideStopWhenIdle(bool hide);

  // A save table (".stb") to write (save) or to read, in the folder dir;
  // with force the name always ends in ".stb". Empty when cancelled.
  std::string AskTableFile(bool save, const std::string& dir, bool force);

  void closeEvent(QCloseEvent* e) override;

  TProject& project_;
  QPlainTextEdit* memo_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* stop_ = nullptr;
  std::unique_ptr<GuiSink> sink_;

 private:
  // Notes that blocks change and passes the news on to the recorder that
  // was installed before (the undo of the main window).
  class Watch : public BlockChangeRecorder {
   public:
    Watch(std::atomic<bool>& flag, BlockChangeRecorder* next) : flag_(flag), next_(next) {}
    void BlockChanging(const TProject& p, unsigned addr) override {
      flag_.store(true);
      if (next_) next_->BlockChanging(p, addr);
    }
    BlockChangeRecorder* Next() const { return next_; }

   private:
    std::atomic<bool>& flag_;
    BlockChangeRecorder* next_;
  };
  void Ended();
  // Runs the project work of an operation with the watch on the project.
  void Watched(const std::function<void()>& work);

  OperationRunner runner_;
  bool busy_ = false;
  bool closePending_ = false;  // closed while busy: closes when the operation has ended
  bool hideStopWhenIdle_ = true;
  std::atomic<bool> touched_{false};
};

}  // namespace mv
