// morvantis-simrt: a stand-in runtime for development and demos. It reads a
// project, creates the tags the data clients bind the blocks to (outputs and
// constant inputs) and two status tags of its own, serves them over the tag bus and mvsvr with writable
// values and an optional slow drift, and stops cleanly on SIGINT or SIGTERM.
// With a console port it takes the emulator's console commands as well
// ("reload" reads the project again, "quit" stops it), so it can stand in
// for the emulator.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "model/Project.h"
#include "project/ProjectFile.h"
#include "online/DataClients.h"
#include "standin/ConsoleServer.h"
#include "standin/JtbusServer.h"
#include "standin/MvsvrServer.h"
#include "platform/Fs.h"
#include "text/Cp1251.h"
#include "text/Str.h"

namespace {

using namespace mv;

void Usage() {
  std::fputs(
      "usage: morvantis-simrt PROJECT.ziv [--jtbus-port N] [--mvsvr-port N] [--bind ADDR] [--drift]\n"
      "                       [--console-port N [--console-log FILE]]\n"
      "  serves the project's tags over the tag bus (default port 30000) and mvsvr (default 3033);\n"
      "  port 0 picks a free port; stop with Ctrl+C or \"quit\" on the console\n",
      stderr);
}

void Print(const std::string& cp1251) {
  std::fputs((cp1251::toUtf8(cp1251) + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The tags BindOutputs looks for: every output and parameter under its
// external name, every constant input under the block's name with "@".
int CreateTags(const TProject& p, standin::TagStore& store) {
  std::lock_guard<std::mutex> g(store.Mutex());
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    auto names = ComponentTagNames(*d, p.Settings.ModuleName);
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i].empty() || store.Find(names[i]) >= 0) continue;
      const TDevComp& c = d->Comps[i];
      std::string initial = c.IsInp ? std::to_string(c.RefNum) : c.Value;
      store.Add(names[i], c.Type, initial);
    }
  }
  // Two status tags of the stand-in itself, for viewers.
  std::string sys = p.Settings.ModuleName + ".SYSTEM.";
  if (store.Find(sys + "ProjectName") < 0) store.Add(sys + "ProjectName", kString, p.Settings.ProjectName);
  if (store.Find(sys + "Running") < 0) store.Add(sys + "Running", kBool, "1");
  return static_cast<int>(store.Count());
}

}  // namespace

int main(int argc, char** argv) {
  const pid_t parent = ::getppid();
  std::string project, bind = "127.0.0.1";
  std::string consoleLog;
  int jtbusPort = 30000, mvsvrPort = 3033, consolePort = -1;
  bool drift = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](int& out) {
      auto v = i + 1 < argc ? ParseInt(argv[i + 1]) : std::nullopt;
      if (!v || *v < 0 || *v > 65535) return false;
      out = *v;
      ++i;
      return true;
    };
    if (a == "--jtbus-port") {
      if (!value(jtbusPort)) return Usage(), 2;
    } else if (a == "--mvsvr-port") {
      if (!value(mvsvrPort)) return Usage(), 2;
    } else if (a == "--console-port") {
      if (!value(consolePort)) return Usage(), 2;
    } else if (a == "--console-log" && i + 1 < argc) {
      consoleLog = argv[++i];
    } else if (a == "--bind" && i + 1 < argc) {
      bind = argv[++i];
    } else if (a == "--drift") {
      drift = true;
    } else if (a.rfind("--", 0) == 0 || !project.empty()) {
      return Usage(), 2;
    } else {
      project = a;
    }
  }
  if (project.empty()) return Usage(), 2;

  TProject p;
  if (!FileExists(project)) {
    std::fprintf(stderr, "no such project: %s\n", project.c_str());
    return 2;
  }
  FileResult r = OpenProject(p, project);
  if (!r.ok) {
    std::fputs((cp1251::toUtf8(r.message) + "\n").c_str(), stderr);
    return 2;
  }

  // The signals are taken by sigwait below, never by a thread.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  standin::TagStore store;
  int count = CreateTags(p, store);
  standin::JtbusServer jtbus(store);
  standin::MvsvrServer mvsvr(store);
  if (!jtbus.Start(jtbusPort, bind)) {
    std::fprintf(stderr, "cannot listen on %s:%d\n", bind.c_str(), jtbusPort);
    return 1;
  }
  if (!mvsvr.Start(mvsvrPort, bind)) {
    std::fprintf(stderr, "cannot listen on %s:%d\n", bind.c_str(), mvsvrPort);
    return 1;
  }
  Print("morvantis-simrt: " + std::to_string(count) + " tags of module " + p.Settings.ModuleName);
  Print("jtbus " + bind + ":" + std::to_string(jtbus.Port()));
  Print("mvsvr " + bind + ":" + std::to_string(mvsvr.Port()));

  // The console: every line goes to the log; "reload NAME" reads the project
  // again and serves the tags that came new, "quit" stops like a signal.
  std::ofstream log;
  if (!consoleLog.empty()) log.open(consoleLog, std::ios::app | std::ios::binary);
  standin::ConsoleServer console([&](const std::string& line) -> std::string {
    if (log.is_open()) log << line << '\n' << std::flush;
    std::string cmd = Trim(line);
    if (cmd == "quit") {
      ::kill(::getpid(), SIGTERM);
      return "bye\r\n";
    }
    if (cmd.rfind("reload", 0) == 0) {
      TProject again;
      FileResult rr = OpenProject(again, project);
      if (!rr.ok) return cp1251::toUtf8(rr.message) + "\r\n";
      return "reloaded, " + std::to_string(CreateTags(again, store)) + " tags\r\n";
    }
    return {};
  });
  if (consolePort >= 0) {
    if (!console.Start(consolePort, bind)) {
      std::fprintf(stderr, "cannot listen on %s:%d\n", bind.c_str(), consolePort);
      return 1;
    }
    Print("console " + bind + ":" + std::to_string(console.Port()));
  }

  std::mutex m;
  std::condition_variable cv;
  bool stopping = false;
  std::thread drifter;
  if (drift)
    drifter = std::thread([&] {
      std::unique_lock<std::mutex> lk(m);
      for (uint64_t step = 1; !cv.wait_for(lk, std::chrono::seconds(1), [&] { return stopping; }); ++step) {
        std::lock_guard<std::mutex> g(store.Mutex());
        store.Drift(step);
      }
    });

  // The stand-in lives as long as the program that started it: when that
  // ends without stopping it (a crash, a killed test), it stops by itself
  // instead of holding its ports and its parent's output.
  std::thread orphanWatch([&] {
    std::unique_lock<std::mutex> lk(m);
    while (!cv.wait_for(lk, std::chrono::milliseconds(500), [&] { return stopping; }))
      if (::getppid() != parent) {
        ::kill(::getpid(), SIGTERM);
        break;
      }
  });

  int sig = 0;
  sigwait(&stopSignals, &sig);
  {
    std::lock_guard<std::mutex> g(m);
    stopping = true;
  }
  cv.notify_all();
  if (drifter.joinable()) drifter.join();
  orphanWatch.join();
  console.Stop();
  jtbus.Stop();
  mvsvr.Stop();
  Print("morvantis-simrt: stopped");
  return 0;
}
