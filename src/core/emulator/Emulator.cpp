#include "Emulator.h"

#include <unistd.h>

#include "../platform/Fs.h"
#include "../platform/Ini.h"

namespace mv {
namespace {

std::string ThisProgramDir() {
  char buf[4096];
  // readlink does not end the text with a null, so the string is built from the returned length.
  // On failure (-1) or an empty result the folder is empty.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? DirName(std::string(buf, static_cast<size_t>(n))) : std::string();
}

}  // namespace

TEmulator::TEmulator() : TEmulator(Options{}) {}

TEmulator::TEmulator(Options o) : opt_(std::move(o)), console_(opt_.console) {
  // Only fills in the folder when the caller gave none.
  if (opt_.programDir.empty()) opt_.programDir = ThisProgramDir();
}

TEmulator::~TEmulator() { StopEmulator(); }

EmulatorSettings TEmulator::LoadSettings(const ProgramFolder& home, const std::string& module) const {
  // The protocol is copied under the lock and the settings are loaded after it is released, so
  // file work never holds m_.
  int protocol;
  {
    std::lock_guard<std::mutex> g(m_);
    protocol = protocol_;
  }
  return LoadEmulatorSettings(home, module, protocol);
}

EmulatorPlan TEmulator::Prepare(const ProgramFolder& home, const std::string& projectFile, const std::string& module) {
  EmulatorPlan plan;
  plan.home = home;
  plan.projectFile = projectFile;
  plan.module = module;
  if (Connected()) {
    plan.error = "Эмулятор уже запущен.";
    return plan;
  }
  if (std::string m = CheckEmulatorName(module); !m.empty()) {
    plan.error = m;
    return plan;
  }
  plan.settings = LoadSettings(home, module);
  {
    std::lock_guard<std::mutex> g(m_);
    // Stored before the settings are checked, so a later LoadSettings that creates emulator.ini
    // uses this protocol even when these settings are refused.
    protocol_ = plan.settings.protocol;
  }
  if (std::string m = CheckEmulatorSettings(plan.settings); !m.empty()) {
    plan.error = "Параметры эмулятора. " + m;
    return plan;
  }
  plan.files = EmulatorPaths(home, projectFile, module);
  // With no archive nothing is written and lastCommand_ keeps an earlier start's command, which a
  // Cancel answer then starts again.
  if (!FileExists(plan.files.jar)) {
    plan.runtimeMissing = true;
    std::string simrt = FindStandInRuntime(opt_.programDir, home);
    plan.question = MissingRuntimeQuestion();
    if (!simrt.empty()) {
      plan.standInCommand = StandInCommand(simrt, projectFile, plan.settings);
      plan.question += StandInOffer(plan.settings.dataPort);
    }
    return plan;
  }
  if (!WriteEmulatorFiles(home, plan.files, module, plan.settings, plan.configKept, plan.error)) return plan;
  plan.command = EmulatorCommand(home, plan.files);
  // The command, log and folder are recorded only after the files were written.
  std::lock_guard<std::mutex> g(m_);
  name_ = module;
  lastCommand_ = plan.command;
  lastErrorLog_ = plan.files.errorLog;
  lastWorkDir_ = plan.files.cfgDir;
  return plan;
}

bool TEmulator::ConnectConsole(int port, OperationSink& sink) {
  return console_.Connect(port, sink, [this] { return child_.Running(); });
}

EmulatorStartResult TEmulator::StartEmulator(const EmulatorPlan& plan, MissingRuntimeChoice choice,
                                             OperationSink& sink) {
  EmulatorStartResult r;
  // Returns an all-false result with no message.
  if (!plan.error.empty() || Connected()) return r;
  std::vector<std::string> command;
  ProcessOptions po;
  {
    std::lock_guard<std::mutex> g(m_);
    if (plan.runtimeMissing && choice == MissingRuntimeChoice::StandIn && !plan.standInCommand.empty()) {
      // The stand-in writes what it has to say where the runtime keeps its
      // error log, so the question after a failed start shows it.
      name_ = plan.module;
      command = plan.standInCommand;
      r.errorLog = plan.files.errorLog;
      // Output goes to the error log only if its folder could be made.
      if (MakeDirs(DirName(r.errorLog))) po.outputFile = r.errorLog;
    } else {
      command = lastCommand_;
      po.workDir = lastWorkDir_;
      r.errorLog = lastErrorLog_;
    }
    consolePort_ = plan.settings.consolePort;
  }
  if (command.empty()) return r;
  if (!child_.Start(command, po)) {
    r.message = "Ошибка запуска: " + command[0] + ": " + child_.Error();
    sink.Log(r.message);
    return r;
  }
  r.started = true;
  // The child's Running check makes the connect give up as soon as the runtime exits.
  r.connected = ConnectConsole(plan.settings.consolePort, sink);
  connected_.store(r.connected);
  // started stays true; the runtime is ended and only the log question remains.
  if (!r.connected) {
    console_.Disconnect();
    child_.Terminate(opt_.termGraceMs);
    if (sink.Ask("Ошибка при запуске эмулятора!\rПодробности в log-файле: " + r.errorLog + ". Открыть?",
                 Buttons::OkCancel) == Answer::Ok)
      r.openErrorLog = true;
    return r;
  }
  // Point the project's debug connection at the emulator.
  ProgramFolder home = plan.home;
  std::string section = "DebugTcpClient_" + Name();
  // Asks only when the section differs. Cancelling leaves the emulator connected but
  // restartTcpDebug false.
  if (DebugConnectionDiffers(home.Config(), section, plan.settings)) {
    if (sink.Ask("Изменить настройки отладочного подключения для работы с эмулятором?", Buttons::OkCancel) !=
        Answer::Ok)
      return r;
    // home is a copy, so the plan's folder object is not changed.
    home.UpdateConfig([&](IniFile& ini) { WriteDebugConnection(ini, section, plan.settings); });
    if (!home.SaveConfig()) {
      sink.Log("Ошибка записи в файл данных:\r\n" + home.ConfigPath());
      return r;
    }
  }
  r.restartTcpDebug = true;
  return r;
}

bool TEmulator::ReloadEmulator(OperationSink& sink) {
  if (!Connected()) return false;
  std::string name;
  int port;
  {
    std::lock_guard<std::mutex> g(m_);
    name = name_;
    port = consolePort_;
  }
  // Each round reconnects if the console is closed or a blank line cannot be sent. Success needs
  // the check, a blank line, "reload name" and another blank line in that order. The next Check
  // drains the reply. Rounds repeat until success or until the user declines.
  while (true) {
    if (!console_.Check() || !console_.Send("")) {
      console_.Disconnect();
      ConnectConsole(port, sink);
    }
    bool done = console_.Check() && console_.Send("") && console_.Send("reload " + name) && console_.Send("");
    console_.Check();
    if (done) return true;
    if (sink.Ask("Команда не выполнена. Повторить?", Buttons::OkCancel) != Answer::Ok) return false;
    console_.Disconnect();
    ConnectConsole(port, sink);
  }
}

// "quit" is sent only while connected. The runtime gets quitGraceMs to exit, then termGraceMs
// after SIGTERM.
void TEmulator::StopEmulator() {
  if (connected_.load()) {
    console_.Send("quit");
    console_.Disconnect();
    connected_.store(false);
  }
  console_.Disconnect();
  child_.Wait(opt_.quitGraceMs);
  child_.Terminate(opt_.termGraceMs);
}

EmulatorButtons TEmulator::Buttons() const {
  bool c = Connected();
  // Start is enabled only when disconnected; stop and reload only when connected.
  return {!c, c, c};
}

std::string TEmulator::Name() const {
  std::lock_guard<std::mutex> g(m_);
  return name_;
}

}  // namespace mv
