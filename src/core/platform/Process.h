#pragma once
// Starting external programs without a shell: argument vectors, a working
// folder, waiting, and captured output.
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "ProgramFolder.h"

namespace mv {

struct ProcessResult {
  bool started = false;
  int exitCode = -1;       // -1 when it did not end normally
  std::string output;      // standard output and error, when captured
  std::string error;       // why it could not be started
  bool cancelled = false;  // ended because the caller asked to stop it
};

struct ProcessOptions {
  std::string workDir;
  bool wait = true;
  bool capture = false;
  int timeoutMs = -1;      // with wait: kill the process after this long (-1: no limit)
  std::string outputFile;  // without capture: standard output and error appended to this file
  // With wait: polled while the process runs; once it returns true the
  // process group gets SIGTERM, then SIGKILL after graceMs, and the process
  // is reaped before RunProcess returns.
  std::function<bool()> cancelled;
  int graceMs = 2000;
};

// Runs argv[0] with the arguments. argv[0] without "/" is looked up in PATH.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opt);

// A child that runs beside the caller: started without waiting, ended on
// request, and always reaped. A thread of the object waits for the child's
// end and reaps it at once, so an ended child never stays a zombie; signals
// go to the child's process group only while the child is not reaped, so no
// process id is signalled after it may have been given to another process.
class ChildProcess {
 public:
  ChildProcess() = default;
  // A child still running is terminated (see Terminate).
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv (opt.wait and opt.capture are not used). False, with the
  // reason in Error(), when it cannot be started or a child is still running.
  bool Start(const std::vector<std::string>& argv, const ProcessOptions& opt = {});
  // The process id of the running child; 0 when there is none.
  pid_t Pid() const;
  bool Running() const;
  // Waits at most timeoutMs for the child's end; true when it has ended
  // (or none was started).
  bool Wait(int timeoutMs);
  // SIGTERM to the child's process group, SIGKILL after graceMs if the child
  // has not ended; returns once it is reaped.
  void Terminate(int graceMs);
  // Exit code of the last child: -1 when it did not end normally or still runs.
  int ExitCode() const;
  const std::string& Error() const { return error_; }

 private:
  void Reap(pid_t pid);
  void SignalLocked(int sig);
  mutable std::mutex m_;
  std::condition_variable ended_;
  pid_t pid_ = 0;       // 0 once reaped
  int status_ = -1;
  std::thread reaper_;
  std::string error_;
};

// Starts a program that outlives the call and is never waited for (an
// editor, a browser). A short-lived shell starts it in the background and is
// reaped here, so the program belongs to the system from then on and leaves
// no zombie behind. The arguments are handed over, never parsed by the shell.
bool StartDetached(const std::vector<std::string>& argv);
// The command that shows a file: the program named by the environment
// variable (for example EDITOR or BROWSER, split at blanks) when it is set,
// else xdg-open.
std::vector<std::string> OpenWithCommand(const std::string& file, const char* envVar);

// The command line for an external tool file: a ".bat" or ".exe" file gets
// the runner named in cfg/mv.ini [Tools] BatchRunner or ExeRunner (split at
// blanks) in front; without one the file itself is executed.
std::vector<std::string> ToolCommand(const ProgramFolder& home, const std::string& file);

}  // namespace mv
