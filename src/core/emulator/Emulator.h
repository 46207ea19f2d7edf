#pragma once
// The emulator as the main window drives it: prepare a start, start the
// runtime and connect its console, reload the project, stop. One object for
// the program. Prepare runs on the caller's thread (quick, no questions);
// the start, the reload and the stop wait for the runtime and the console,
// so a window runs them on an OperationRunner, one at a time, and answers
// their questions through the sink. Connected() and Buttons() may be asked
// from any thread at any time.
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "../platform/OperationSink.h"
#include "../platform/Process.h"
#include "EmulatorConsole.h"
#include "EmulatorFiles.h"
#include "EmulatorSettings.h"

namespace mv {

// The answer to the question of a start without the runtime archive.
enum class MissingRuntimeChoice {
  OpenSite,  // the window opens the help page; the start goes on as with Cancel
  StandIn,   // start morvantis-simrt in the runtime's place
  Cancel,    // only the command of an earlier start in this run is started, if there was one
};

// What Prepare found and wrote.
struct EmulatorPlan {
  std::string error;        // nothing can start, and why (shown to the user)
  ProgramFolder home;
  std::string projectFile;
  std::string module;
  EmulatorSettings settings;
  EmulatorFiles files;
  bool runtimeMissing = false;  // ask `question`; pass the answer to StartEmulator
  std::string question;         // the question, with the stand-in offer when standInCommand is set
  std::vector<std::string> standInCommand;  // empty when morvantis-simrt was not found
  std::vector<std::string> command;         // the runtime's command, when its archive is there
  bool configKept = false;  // the configuration holds hand edits and was not rewritten
};

struct EmulatorStartResult {
  bool started = false;    // a process was started
  bool connected = false;  // its console answered
  // Connected, and the debug settings point at the emulator: the window
  // switches TCP debugging off (when on) and on, so it connects anew.
  bool restartTcpDebug = false;
  // Not connected, and the user wants to see the runtime's error log.
  bool openErrorLog = false;
  std::string errorLog;
  std::string message;  // why nothing was started
};

// The enabled state of the three tool buttons.
struct EmulatorButtons {
  bool start = true;
  bool stop = false;
  bool reload = false;
};

class TEmulator {
 public:
  struct Options {
    ConsoleTiming console;
    int quitGraceMs = 3000;  // after "quit", before SIGTERM
    int termGraceMs = 2000;  // after SIGTERM, before SIGKILL
    std::string programDir;  // where to look for morvantis-simrt; empty: this program's folder
  };

  TEmulator();
  explicit TEmulator(Options o);
  // Stops a running emulator.
  ~TEmulator();
  TEmulator(const TEmulator&) = delete;
  TEmulator& operator=(const TEmulator&) = delete;

  // The values a start would use, for the settings dialog. Creates a missing
  // emulator.ini as a start does.
  EmulatorSettings LoadSettings(const ProgramFolder& home, const std::string& module) const;

  // The first part of "Запустить эмулятор": loads the settings and, when the
  // runtime archive is there, writes the configuration and the start script.
  // projectFile is the saved project (.ziv), module its module name.
  EmulatorPlan Prepare(const ProgramFolder& home, const std::string& projectFile, const std::string& module);
  // The rest of it: starts the runtime (or what `choice` says when the
  // archive is missing), connects the console, asks to point the project's
  // debug settings at the emulator and writes them. When the console does
  // not answer, the runtime is ended and the user is asked about the log.
  EmulatorStartResult StartEmulator(const EmulatorPlan& plan, MissingRuntimeChoice choice, OperationSink& sink);
  // "Выполнить RELOAD проекта в эмуляторе": the runtime reads the saved
  // project again. Reconnects the console when needed; asks to repeat a
  // failed command. False when it was not done.
  bool ReloadEmulator(OperationSink& sink);
  // "Остановить эмулятор", also when the main window closes (the window
  // switches TCP debugging off first): "quit" to the console, then the
  // runtime is ended if it has not ended by itself. Errors are ignored.
  void StopEmulator();

  bool Connected() const { return connected_.load(); }
  EmulatorButtons Buttons() const;
  // The module name of the last start: its debug settings section is
  // "DebugTcpClient_" + this name.
  std::string Name() const;
  // The runtime's process id while it runs, else 0.
  pid_t Pid() const { return child_.Pid(); }

 private:
  bool ConnectConsole(int port, OperationSink& sink);
  Options opt_;
  ChildProcess child_;
  EmulatorConsole console_;
  std::atomic<bool> connected_{false};
  mutable std::mutex m_;  // guards the fields below
  std::string name_;
  int protocol_ = 0;      // the protocol of the last start, for a new emulator.ini
  std::vector<std::string> lastCommand_;
  std::string lastErrorLog_;
  std::string lastWorkDir_;
  int consolePort_ = 0;
};

}  // namespace mv
