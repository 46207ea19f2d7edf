/*
 * The base of the loader windows. It builds the log memo, the progress bar and "Прервать", runs
 * one operation at a time on a separate thread through Run, and ends that operation on the GUI
 * thread in Ended. The GuiSink created here reports from the thread into the memo and the bar. Its
 * project step wraps project work in a Watch that sets touched_ before passing the change to the
 * recorder installed earlier. Closing while busy becomes an abort, and the window closes only when
 * Ended sees closePending_.
 */
#include "LoaderWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "QtText.h"

namespace mv {

std::string Text1251(const char* utf8) { return S(QString::fromUtf8(utf8)); }

LoaderWindow::LoaderWindow(TProject& p, QWidget* parent) : QDialog(parent), project_(p) {
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("memo");
  memo_->setReadOnly(true);
  memo_->setUndoRedoEnabled(false);
  memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  stop_ = new QPushButton(QStringLiteral("Прервать"), this);
  stop_->setObjectName("stop");
  stop_->setAutoDefault(false);
  // Hidden until an operation starts; HideStopWhenIdle changes how the button looks while idle.
  stop_->hide();
  // Whatever the operation does (a search, a build, a transfer, a wait), the
  // button asks it to stop.
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (busy_) sink_->RequestCancel();
  });
  sink_ = std::make_unique<GuiSink>(memo_, bar_, this);
  // The outer projectStep, when set, decides how the work runs; the watch sits inside it either
  // way.
  sink_->projectStep = [this](const std::function<void()>& work) {
    auto watched = [&] { Watched(work); };
    if (projectStep)
      projectStep(watched);
    else
      watched();
  };
  SetMemoActive(false);
}

void LoaderWindow::Watched(const std::function<void()>& work) {
  // The watch goes in front of the current recorder for as long as the work runs.
  Watch watch(touched_, project_.Recorder());
  project_.SetRecorder(&watch);
  struct Restore {
    TProject& p;
    Watch& w;
    // Puts the earlier recorder back even if the work throws.
    ~Restore() { p.SetRecorder(w.Next()); }
  } restore{project_, watch};
  work();
}

LoaderWindow::~LoaderWindow() { StopAndJoin(); }

void LoaderWindow::LayOut(QLayout* fields, QPushButton* write, QPushButton* close) {
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(stop_);
  buttons->addStretch(1);
  buttons->addWidget(write);
  buttons->addWidget(close);
  auto* top = new QVBoxLayout(this);
  top->addWidget(memo_, 1);
  top->addWidget(bar_);
  top->addLayout(fields);
  top->addLayout(buttons);
}

void LoaderWindow::StopAndJoin() {
  // Cancel is requested first, so the join waits for work that has already been asked to stop.
  sink_->RequestCancel();
  sink_->Shutdown();
  runner_.Join();
}

void LoaderWindow::HideStopWhenIdle(bool hide) {
  hideStopWhenIdle_ = hide;
  stop_->setVisible(!hide || busy_);
  stop_->setEnabled(busy_);
}

bool LoaderWindow::Run(std::function<void()> work, std::function<void()> after) {
  // One operation at a time: a second call while busy does nothing and returns false.
  if (busy_) return false;
  // The thread of the last operation has nothing left to do but to end.
  runner_.Join();
  // Cancel and abort flags left by the previous operation are cleared; otherwise the new operation
  // would stop at once.
  sink_->ResetCancel();
  sink_->ResetAbort();
  busy_ = true;
  closePending_ = false;
  EnableControls(false);
  stop_->setChecked(false);
  stop_->setEnabled(true);
  stop_->show();
  SetMemoActive(true);
  emit OperationStarted();
  runner_.Start([this, work = std::move(work), after = std::move(after)] {
    work();
    // Ended and after both run on the GUI thread, Ended first, so after sees Busy() false and the
    // controls enabled.
    sink_->Post([this, after] {
      Ended();
      if (after) after();
    });
  });
  return true;
}

void LoaderWindow::Ended() {
  // Flushed first, so the log holds everything the operation reported before the controls come
  // back.
  sink_->Flush();
  busy_ = false;
  SetMemoActive(false);
  EnableControls(true);
  stop_->setChecked(false);
  stop_->setEnabled(false);
  stop_->setVisible(!hideStopWhenIdle_);
  emit OperationEnded();
  // A close asked for during the operation happens now; reject, with busy_ false, really closes
  // the window.
  if (closePending_) {
    closePending_ = false;
    reject();
  }
}

void LoaderWindow::SetMemoActive(bool active) {
  QPalette pal = memo_->palette();
  const QPalette app = QApplication::palette(memo_);
  // While idle the memo's background takes the button face colour; during an operation it takes
  // the normal base colour.
  pal.setColor(QPalette::Base, app.color(active ? QPalette::Base : QPalette::Button));
  memo_->setPalette(pal);
}

std::string LoaderWindow::AskTableFile(bool save, const std::string& dir, bool force) {
  QFileDialog d(this, save ? QStringLiteral("Сохранить как") : QStringLiteral("Открыть"), QFile::decodeName(dir.c_str()),
                QStringLiteral("ZIV Save Table (*.stb)"));
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  d.setDefaultSuffix(QStringLiteral("stb"));
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
  QString file = d.selectedFiles().first();
  QFileInfo fi(file);
  // Forcing keeps the base name: "table.txt" becomes "table.stb", and "a.b.txt" becomes "a.b.stb".
  if (force && fi.suffix().compare(QStringLiteral("stb"), Qt::CaseInsensitive) != 0)
    file = fi.path() + "/" + fi.completeBaseName() + ".stb";
  // Returned in the local 8-bit file name encoding.
  return QFile::encodeName(file).toStdString();
}

void LoaderWindow::reject() {
  if (!busy_) {
    QDialog::reject();
    return;
  }
  // Escape or the window's close: the operation stops, then the window goes.
  if (!closePending_) sink_->Log(Text1251("Прерывание..."));
  closePending_ = true;
  stop_->setChecked(true);
  sink_->Abort();
}

void LoaderWindow::closeEvent(QCloseEvent* e) {
  if (busy_) {
    // Ignored so the window stays open until Ended closes it.
    e->ignore();
    reject();
    return;
  }
  QDialog::closeEvent(e);
}

}  // namespace mv
