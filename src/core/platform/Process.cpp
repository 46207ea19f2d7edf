/*
 * Starts external programs through posix_spawn with no shell in between. RunProcess is the
 * blocking path: it sends output to a pipe or a file, reads the pipe while checking a time-out and
 * a cancel callback, and then reaps the child. ChildProcess is the non-blocking path: Start spawns
 * the child and hands its id to a reaper thread. Every signal and every status read goes through
 * the mutex m_, so a signal is sent only while pid_ still names the unreaped child. StartDetached,
 * OpenWithCommand and ToolCommand build argument vectors on top of these.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Ini.h"
#include "../text/Str.h"
#include "Fs.h"

extern char** environ;

namespace mv {
namespace {

// File actions run in order: the file is opened as descriptor 1 first, then 1 is copied to 2, so
// both streams append to the same file.
void AddOutputFile(posix_spawn_file_actions_t& fa, const std::string& file) {
  posix_spawn_file_actions_addopen(&fa, 1, file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
}

// The pointers borrow the strings' buffers, so argv must outlive the spawn call; the trailing null
// ends the list as exec expects.
std::vector<char*> ArgPointers(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opt) {
  ProcessResult r;
  if (argv.empty()) {
    r.error = "empty command";
    return r;
  }
  std::vector<char*> args = ArgPointers(argv);

  int pipefd[2] = {-1, -1};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (opt.capture) {
    // O_CLOEXEC keeps the pipe ends out of the program the child runs; only the dup2 copies on 1
    // and 2 stay open there.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
      r.error = std::strerror(errno);
      posix_spawn_file_actions_destroy(&fa);
      return r;
    }
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
  } else if (!opt.outputFile.empty()) {
    AddOutputFile(fa, opt.outputFile);
  }
  // Standard input is /dev/null, so a tool that asks for input reads end of file instead of
  // waiting.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!opt.workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, opt.workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts its own process group so a time-out can end all of it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  // A name without "/" is searched in PATH; anything else is used as a path.
  int rc = argv[0].find('/') == std::string::npos ? posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ)
                                                  : posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // The parent's write end is closed at once; while the parent held a writer, the read loop would
  // never see end of file.
  if (opt.capture) ::close(pipefd[1]);
  if (rc != 0) {
    r.error = std::strerror(rc);
    if (opt.capture) ::close(pipefd[0]);
    return r;
  }
  r.started = true;
  // Without wait this call returns before the child ends and never reaps it.
  if (!opt.wait) {
    if (opt.capture) ::close(pipefd[0]);
    return r;
  }
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  // A time-out kills at once; a cancel asks first and kills after the grace.
  enum { kRunning, kAsked, kKilled } stop = kRunning;
  int askedAt = 0;
  // Called again and again from both loops; each call moves stop at most one state on. Example:
  // with no time-out, graceMs 2000 and a cancel seen at 500 ms, SIGTERM goes out then, and a call
  // at 2600 ms finds 2100 > 2000 and sends SIGKILL. The negative id signals the whole process
  // group.
  auto checkStop = [&] {
    if (stop == kKilled) return;
    if (stop == kRunning && opt.timeoutMs >= 0 && elapsed() > opt.timeoutMs) {
      ::kill(-pid, SIGKILL);
      stop = kKilled;
    } else if (stop == kRunning && opt.cancelled && opt.cancelled()) {
      ::kill(-pid, SIGTERM);
      r.cancelled = true;
      stop = kAsked;
      askedAt = elapsed();
    } else if (stop == kAsked && elapsed() - askedAt > opt.graceMs) {
      ::kill(-pid, SIGKILL);
      stop = kKilled;
    }
  };
  // Only with a time-out or a cancel callback does the wait below poll with WNOHANG; otherwise it
  // blocks.
  const bool watched = opt.timeoutMs >= 0 || static_cast<bool>(opt.cancelled);
  if (opt.capture) {
    char buf[4096];
    while (true) {
      pollfd p{pipefd[0], POLLIN, 0};
      // The 200 ms limit lets checkStop run even while the child writes nothing.
      int pr = ::poll(&p, 1, 200);
      if (pr > 0) {
        ssize_t n = ::read(pipefd[0], buf, sizeof buf);
        if (n > 0) {
          r.output.append(buf, static_cast<size_t>(n));
          checkStop();
          continue;
        }
        // End of file (every writer closed) or a real read error ends the loop; EINTR reads again.
        if (n == 0 || (n < 0 && errno != EINTR)) break;
      }
      checkStop();
    }
    ::close(pipefd[0]);
  }
  int status = 0;
  // The process (not a zombie left behind) is reaped here in every case.
  while (true) {
    // Once SIGKILL has been sent the child will end, so waitpid blocks instead of polling.
    pid_t w = ::waitpid(pid, &status, watched && stop != kKilled ? WNOHANG : 0);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (w == 0) {
      checkStop();
      // Polls every 20 ms while the child runs.
      if (stop != kKilled) ::usleep(20000);
    }
  }
  // A child ended by a signal leaves exitCode at -1.
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  return r;
}

// A running child gets 2000 ms after SIGTERM before SIGKILL.
ChildProcess::~ChildProcess() { Terminate(2000); }

bool ChildProcess::Start(const std::vector<std::string>& argv, const ProcessOptions& opt) {
  error_.clear();
  if (Running()) {
    error_ = "a child is still running";
    return false;
  }
  if (reaper_.joinable()) reaper_.join();  // the reaper of an earlier child has finished
  if (argv.empty()) {
    error_ = "empty command";
    return false;
  }
  std::vector<char*> args = ArgPointers(argv);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!opt.outputFile.empty()) AddOutputFile(fa, opt.outputFile);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!opt.workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, opt.workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so ending it ends whatever it started; no signal
  // blocked or ignored here (a calling thread may block some) carries over.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // These four signals return to their default action in the child, so an ignore set by the caller
  // does not carry over.
  for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  pid_t pid = 0;
  int rc = argv[0].find('/') == std::string::npos ? posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ)
                                                  : posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error_ = std::strerror(rc);
    return false;
  }
  {
    std::lock_guard<std::mutex> g(m_);
    pid_ = pid;
    status_ = -1;
  }
  // The thread uses this object; Terminate, which the destructor calls, joins it before the
  // members go away.
  reaper_ = std::thread([this, pid] { Reap(pid); });
  return true;
}

void ChildProcess::Reap(pid_t pid) {
  // Waits for the end without reaping: the id stays the child's until the
  // lock is held, so a signal sent under the lock cannot reach another process.
  siginfo_t info{};
  // EINTR restarts the wait; any other error falls through to waitpid below.
  while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> g(m_);
  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  // From reaping until pid_ is set to 0 the lock is held, so SignalLocked never sees an id that
  // has already been reaped.
  status_ = w == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = 0;
  ended_.notify_all();
}

void ChildProcess::SignalLocked(int sig) {
  if (pid_ <= 0) return;
  // A child that left its group is still reached by its own id.
  if (::kill(-pid_, sig) != 0) ::kill(pid_, sig);
}

pid_t ChildProcess::Pid() const {
  std::lock_guard<std::mutex> g(m_);
  return pid_;
}

bool ChildProcess::Running() const { return Pid() != 0; }

bool ChildProcess::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  if (timeoutMs < 0) {
    ended_.wait(lk, [&] { return pid_ == 0; });
    return true;
  }
  // wait_for with a predicate returns the predicate's value, so false means the child still runs
  // after timeoutMs.
  return ended_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return pid_ == 0; });
}

void ChildProcess::Terminate(int graceMs) {
  {
    std::unique_lock<std::mutex> lk(m_);
    if (pid_ != 0) {
      SignalLocked(SIGTERM);
      // A negative grace waits 0 ms, so SIGKILL follows at once; the wait after SIGKILL has no
      // limit because that signal cannot be caught.
      if (!ended_.wait_for(lk, std::chrono::milliseconds(graceMs < 0 ? 0 : graceMs), [&] { return pid_ == 0; })) {
        SignalLocked(SIGKILL);
        ended_.wait(lk, [&] { return pid_ == 0; });
      }
    }
  }
  // Joined outside the lock, because Reap needs m_ to finish.
  if (reaper_.joinable()) reaper_.join();
}

int ChildProcess::ExitCode() const {
  std::lock_guard<std::mutex> g(m_);
  return pid_ == 0 ? status_ : -1;
}

bool StartDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  // The shell gets "sh" as $0 and the arguments as "$@", each kept whole, and backgrounds them; it
  // exits at once, so the program is no child of this process. Example: {"xdg-open", "a b.txt"}
  // becomes sh -c '"$@" &' sh xdg-open 'a b.txt'.
  std::vector<std::string> cmd{"/bin/sh", "-c", "\"$@\" &", "sh"};
  cmd.insert(cmd.end(), argv.begin(), argv.end());
  ProcessOptions o;
  // The ten seconds bound the wait for the shell, not for the program.
  o.timeoutMs = 10000;
  ProcessResult r = RunProcess(cmd, o);
  // The exit code is the shell's, so true says nothing about how the program itself fares.
  return r.started && r.exitCode == 0;
}

std::vector<std::string> OpenWithCommand(const std::string& file, const char* envVar) {
  std::vector<std::string> cmd;
  const char* env = envVar ? std::getenv(envVar) : nullptr;
  const std::string program = env ? env : "";  // the words below point into it
  for (auto w : SplitWords(program, ' ')) cmd.emplace_back(w);
  // An unset or blank variable gives no words, so xdg-open is used.
  if (cmd.empty()) cmd.push_back("xdg-open");
  cmd.push_back(file);
  return cmd;
}

std::vector<std::string> ToolCommand(const ProgramFolder& home, const std::string& file) {
  std::vector<std::string> cmd;
  std::string ext = UpperAscii(ExtOf(file));
  // The extension is compared upper-cased, so ".Bat" also counts; other extensions get no runner.
  std::string key = ext == ".BAT" ? "BatchRunner" : ext == ".EXE" ? "ExeRunner" : "";
  if (!key.empty()) {
    // An unset setting gives no words, so the command is the file alone, which is the one-word
    // case MissingInstalledFiles checks.
    const std::string runner = home.Setting("Tools", key);  // the words below point into it
    for (auto w : SplitWords(runner, ' ')) cmd.emplace_back(w);
  }
  cmd.push_back(file);
  return cmd;
}

}  // namespace mv
