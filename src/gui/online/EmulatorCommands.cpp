/*
 * Runs the emulator commands of the main window (start, stop, reload and the settings dialog) on
 * top of a TEmulator. Start, reload and stop run on one BackgroundJob: each command returns early
 * while Busy, UpdateButtons disables the actions meanwhile, and each completion updates the
 * buttons and emits finished. The sink carries log lines to the status bar. A one-second watch
 * timer, active only while a console is connected, notices a runtime that exited by itself.
 * Stopping turns TCP debugging off first, and a start that asks for it restarts TCP debugging.
 */
#include "EmulatorCommands.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ActionTable.h"
#include "DebugCommands.h"
#include "Document.h"
#include "OnlineWidgets.h"
#include "Prompts.h"
#include "QtText.h"
#include "Widgets.h"
#include "model/Project.h"
#include "platform/Process.h"

namespace mv {

namespace {

const char kCaption[] = "Эмулятор";

}  // namespace

EmulatorCommands::EmulatorCommands(Document& doc, ActionTable& actions, DebugCommands& debug, QWidget* window,
                                   TEmulator::Options options)
    : QObject(window),
      doc_(doc),
      actions_(actions),
      debug_(debug),
      window_(window),
      emulator_(std::make_unique<TEmulator>(std::move(options))),
      sink_(this, window, QString::fromUtf8(kCaption)),
      watch_(new QTimer(this)) {
  // Each log line from the emulator becomes a status message.
  sink_.onLog = [this](const QString& line) { emit status(line); };
  actions.Bind("actEmulatorStart", [this] { Start(); });
  actions.Bind("actEmulatorStop", [this] { Stop(); });
  actions.Bind("actEmulatorReload", [this] { Reload(); });
  actions.Bind("actEmulatorParams", [this] { EditSettings(); });
  AddDropDown(window, actions.Get("actEmulatorStart"), {actions.Get("actEmulatorParams")});
  // A runtime that ended by itself leaves the console connected to nothing:
  // the emulator counts as stopped then.
  watch_->setInterval(1000);
  connect(watch_, &QTimer::timeout, this, [this] {
    // Connected with Pid 0 means the process has gone. The check is skipped while a job runs,
    // since the job is changing the emulator's state itself.
    if (!Busy() && emulator_->Connected() && emulator_->Pid() == 0) {
      emulator_->StopEmulator();
      emit status(QStringLiteral("Эмулятор завершил работу"));
      UpdateButtons();
    }
  });
  UpdateButtons();
}

EmulatorCommands::~EmulatorCommands() { Shutdown(); }

void EmulatorCommands::UpdateButtons() {
  const EmulatorButtons b = emulator_->Buttons();
  const bool busy = Busy();
  // An action is enabled only when the emulator allows it and no job is running.
  actions_.Get("actEmulatorStart")->setEnabled(b.start && !busy);
  actions_.Get("actEmulatorStop")->setEnabled(b.stop && !busy);
  actions_.Get("actEmulatorReload")->setEnabled(b.reload && !busy);
  // The watch timer runs only while a console is connected, which is the one case its check can
  // fire.
  if (emulator_->Connected())
    watch_->start();
  else
    watch_->stop();
}

MissingRuntimeChoice EmulatorCommands::AskMissingRuntime(const EmulatorPlan& plan) {
  const QString text = ShownText(plan.question);
  // With no plan.standInCommand there are only two answers: "Ок" means OpenSite, anything else
  // means Cancel.
  if (plan.standInCommand.empty())
    return CurrentPrompts().ask(window_, QString::fromUtf8(kCaption), text, Buttons::OkCancel) == Answer::Ok
               ? MissingRuntimeChoice::OpenSite
               : MissingRuntimeChoice::Cancel;
  // Three ways on: the help page, the stand-in, nothing.
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(kCaption), text, QMessageBox::NoButton, window_);
  box.setObjectName("missingRuntime");
  QPushButton* site = box.addButton(QStringLiteral("Перейти на сайт"), QMessageBox::AcceptRole);
  QPushButton* standIn = box.addButton(QStringLiteral("Запустить morvantis-simrt"), QMessageBox::ActionRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
  site->setObjectName("site");
  standIn->setObjectName("standIn");
  cancel->setObjectName("cancel");
  // Enter picks MissingRuntimeChoice::StandIn and Escape cancels. Closing the box any other way
  // also returns Cancel.
  box.setDefaultButton(standIn);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == site) return MissingRuntimeChoice::OpenSite;
  if (box.clickedButton() == standIn) return MissingRuntimeChoice::StandIn;
  return MissingRuntimeChoice::Cancel;
}

void EmulatorCommands::Start() {
  if (Busy() || emulator_->Connected()) return;
  const TProject& p = doc_.Project();
  // The emulator reads the saved project file, so an unsaved project cannot be started.
  if (p.FileName.empty()) {
    CurrentPrompts().error(window_, QStringLiteral("Эмулятор читает сохранённый файл проекта: сначала сохраните проект."));
    return;
  }
  const ProgramFolder home = doc_.Home();
  EmulatorPlan plan = emulator_->Prepare(home, p.FileName, p.Settings.ModuleName);
  if (!plan.error.empty()) {
    CurrentPrompts().error(window_, ShownText(plan.error));
    return;
  }
  MissingRuntimeChoice choice = MissingRuntimeChoice::Cancel;
  if (plan.runtimeMissing) {
    choice = AskMissingRuntime(plan);
    // The help page opens at once, and the start job still runs with the choice, so StartEmulator
    // decides what OpenSite or Cancel means.
    if (choice == MissingRuntimeChoice::OpenSite) StartDetached(OpenWithCommand(EmulatorHelpPage(home), "BROWSER"));
  }
  sink_.Reset();
  emit status(QStringLiteral("Запуск эмулятора..."));
  // plan and choice are copied into the worker, while emulator_ and sink_ are shared with it.
  // Shutdown therefore shuts the sink down before dropping the job.
  job_.Start<EmulatorStartResult>([this, plan, choice] { return emulator_->StartEmulator(plan, choice, sink_); },
                                  [this](EmulatorStartResult r) { Started(r); });
  // Called after Start so Busy is already true and the actions turn disabled.
  UpdateButtons();
}

void EmulatorCommands::Started(const EmulatorStartResult& r) {
  UpdateButtons();
  // The status shows the emulator's name when connected, else the start's message, else it is
  // cleared.
  if (r.connected)
    emit status(QStringLiteral("Эмулятор запущен: ") + Q(emulator_->Name()));
  else if (!r.message.empty())
    emit status(ShownText(r.message));
  else
    emit status(QString());
  if (r.openErrorLog) StartDetached(OpenWithCommand(r.errorLog, "EDITOR"));
  // The debug settings point at the emulator now: connect anew with them.
  if (r.restartTcpDebug) debug_.RestartTcp();
  emit finished();
}

void EmulatorCommands::Reload() {
  // Reload needs a connected console and no job in progress.
  if (Busy() || !emulator_->Connected()) return;
  sink_.Reset();
  job_.Start<bool>([this] { return emulator_->ReloadEmulator(sink_); },
                   [this](bool done) {
                     UpdateButtons();
                     emit status(done ? QStringLiteral("Проект перезагружен в эмуляторе")
                                      : QStringLiteral("Команда RELOAD не выполнена"));
                     emit finished();
                   });
  UpdateButtons();
}

void EmulatorCommands::Stop() {
  if (Busy()) return;
  // TCP debugging is switched off on the GUI thread before the runtime it talks to is stopped.
  if (debug_.TcpOn() || debug_.TcpConnecting()) debug_.SetTcp(false);
  emit status(QStringLiteral("Остановка эмулятора..."));
  job_.Start<bool>(
      [this] {
        emulator_->StopEmulator();
        return true;
      },
      [this](bool) {
        // The job's result is always true and is ignored.
        UpdateButtons();
        emit status(QStringLiteral("Эмулятор остановлен"));
        emit finished();
      });
  UpdateButtons();
}

void EmulatorCommands::Shutdown() {
  sink_.Shutdown();  // a question waiting gets no answer, a console still connecting gives up
  job_.Drop();
  // Pid != 0 also covers a process still running without a console.
  if (emulator_->Connected() || emulator_->Pid() != 0) {
    if (debug_.TcpOn() || debug_.TcpConnecting()) debug_.SetTcp(false);
    // StopEmulator blocks on the GUI thread here, hence the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    emulator_->StopEmulator();
    QApplication::restoreOverrideCursor();
  }
  UpdateButtons();
}

void EmulatorCommands::EditSettings() {
  const std::string module = doc_.Project().Settings.ModuleName;
  // The dialog shows the settings stored for the project's module and saves them itself on "Ок".
  const EmulatorSettings shown = emulator_->LoadSettings(doc_.Home(), module);
  TEmulatorSettingsForm f(doc_.Home(), module, shown, window_);
  f.exec();
}

// ---------------------------------------------------------------- settings dialog

TEmulatorSettingsForm::TEmulatorSettingsForm(const ProgramFolder& home, std::string module,
                                             const EmulatorSettings& shown, QWidget* parent)
    : QDialog(parent), home_(home), module_(std::move(module)) {
  setWindowTitle(QStringLiteral("Параметры эмулятора"));
  auto* form = new QFormLayout;
  dataPort_ = AddField(form, QStringLiteral("Tcp порт данных:"), "dataPort", QString::number(shown.dataPort));
  consolePort_ = AddField(form, QStringLiteral("Tcp порт консоли:"), "consolePort", QString::number(shown.consolePort));
  cycleTime_ = AddField(form, QStringLiteral("Время цикла ПЛК, мс:"), "cycleTime", QString::number(shown.cycleTime));
  auto* group = new QGroupBox(QStringLiteral("Протокол"));
  auto* gl = new QVBoxLayout(group);
  const char* names[2] = {"MvSvrTcp", "JTBusTcp"};
  for (int i = 0; i < 2; ++i) {
    protocol_[i] = new QRadioButton(QString::fromLatin1(names[i]));
    protocol_[i]->setObjectName(names[i]);
    gl->addWidget(protocol_[i]);
  }
  // A stored protocol of 1 selects JTBusTcp; any other value selects MvSvrTcp.
  protocol_[shown.protocol == 1 ? 1 : 0]->setChecked(true);
  auto* buttons = OkCancelButtons(this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  l->addLayout(form);
  l->addWidget(group);
  l->addWidget(buttons);
}

void TEmulatorSettingsForm::accept() {
  if (Apply()) QDialog::accept();
}

// The fields go over as raw text. SaveEmulatorSettings checks them and fills message on failure,
// and the dialog then stays open with the message shown.
bool TEmulatorSettingsForm::Apply() {
  EmulatorSettingsText t;
  t.dataPort = S(dataPort_->text());
  t.consolePort = S(consolePort_->text());
  t.cycleTime = S(cycleTime_->text());
  t.protocol = protocol_[1]->isChecked() ? 1 : 0;
  std::string message;
  if (!SaveEmulatorSettings(home_, module_, t, message)) {
    CurrentPrompts().error(this, ShownText(message));
    return false;
  }
  return true;
}

}  // namespace mv
