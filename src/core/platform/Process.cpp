#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Ini.h"
#include "../text/Str.h"
#include "Fs.h"

extern char** environ;

namespace mv {

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& opt) {
  ProcessResult r;
  if (argv.empty()) {
    r.error = "empty command";
    return r;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipefd[2] = {-1, -1};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (opt.capture) {
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
      r.error = std::strerror(errno);
      posix_spawn_file_actions_destroy(&fa);
      return r;
    }
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
  }
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!opt.workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, opt.workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts its own process group so a time-out can end all of it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  int rc = argv[0].find('/') == std::string::npos ? posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ)
                                                  : posix_spawn(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (opt.capture) ::close(pipefd[1]);
  if (rc != 0) {
    r.error = std::strerror(rc);
    if (opt.capture) ::close(pipefd[0]);
    return r;
  }
  r.started = true;
  if (!opt.wait) {
    if (opt.capture) ::close(pipefd[0]);
    return r;
  }
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  bool killed = false;
  if (opt.capture) {
    char buf[4096];
    while (true) {
      pollfd p{pipefd[0], POLLIN, 0};
      int wait = 200;
      int pr = ::poll(&p, 1, wait);
      if (pr > 0) {
        ssize_t n = ::read(pipefd[0], buf, sizeof buf);
        if (n > 0) {
          r.output.append(buf, static_cast<size_t>(n));
          continue;
        }
        if (n == 0 || (n < 0 && errno != EINTR)) break;
      }
      if (opt.timeoutMs >= 0 && elapsed() > opt.timeoutMs && !killed) {
        ::kill(-pid, SIGKILL);
        killed = true;
      }
    }
    ::close(pipefd[0]);
  }
  int status = 0;
  while (true) {
    pid_t w = ::waitpid(pid, &status, opt.timeoutMs >= 0 && !killed ? WNOHANG : 0);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (w == 0) {
      if (elapsed() > opt.timeoutMs) {
        ::kill(-pid, SIGKILL);
        killed = true;
      } else {
        ::usleep(20000);
      }
    }
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  return r;
}

std::vector<std::string> ToolCommand(const ProgramFolder& home, const std::string& file) {
  std::vector<std::string> cmd;
  std::string ext = UpperAscii(ExtOf(file));
  std::string key = ext == ".BAT" ? "BatchRunner" : ext == ".EXE" ? "ExeRunner" : "";
  if (!key.empty()) {
    for (auto w : SplitWords(home.Setting("Tools", key), ' ')) cmd.emplace_back(w);
  }
  cmd.push_back(file);
  return cmd;
}

}  // namespace mv
