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

#include "ProgramHelp.h"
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

apphelp::ProgramHelp Help() {
  apphelp::ProgramHelp h;
  h.name = "morvantis-simrt";
  h.summary = "stand-in runtime serving a project's tags";
  h.usage = {"PROJECT.ziv [--jtbus-port N] [--mvsvr-port N] [--bind ADDR] [--drift] [--console-port N [--console-log FILE]]",
             "--help | --version"};
  h.description =
      "A stand-in runtime for development and demonstrations: it reads the project, creates the tags the data "
      "clients bind its blocks to (every output and parameter, every constant input) and two status tags of its "
      "own, and serves them over the tag bus (Jtbustcp) and mvsvr, taking writes. It stops on Ctrl+C, SIGTERM, "
      "\"quit\" on the console, or when the program that started it ends.";
  h.sections = {
      {"Options", "", {
          {"--jtbus-port N", "the tag bus port (default 30000; 0 picks a free port)", {}},
          {"--mvsvr-port N", "the mvsvr port (default 3033; 0 picks a free port)", {}},
          {"--bind ADDR", "the address to listen on (default 127.0.0.1)", {}},
          {"--drift", "let the values change slowly, once a second", {}},
          {"--console-port N", "also take the emulator's console commands on this port: \"reload NAME\" reads "
                               "the project again and serves the new tags, \"quit\" stops", {}},
          {"--console-log FILE", "append every console line to this file", {}},
          {"--help, -h", "this help", {}},
          {"--version", "the program's name and version", {}},
      }, {}},
      {"Exit status", "0 stopped; 1 a port could not be opened; 2 bad usage or unreadable project.", {}, {}},
      {"See also", "morvantis(1), morvantis-cli(1), jtviewer(1)", {}, {}},
  };
  return h;
}

// Bad usage: one line naming what is wrong and where the help is.
int Wrong(const std::string& what) {
  std::fprintf(stderr, "morvantis-simrt: %s; see 'morvantis-simrt --help'\n", what.c_str());
  return 2;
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
  if (int rc = apphelp::AnswerHelpOptions(argc, argv, Help()); rc >= 0) return rc;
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
    const std::string needsPort = "option '" + a + "' needs a port number 0-65535";
    if (a == "--jtbus-port") {
      if (!value(jtbusPort)) return Wrong(needsPort);
    } else if (a == "--mvsvr-port") {
      if (!value(mvsvrPort)) return Wrong(needsPort);
    } else if (a == "--console-port") {
      if (!value(consolePort)) return Wrong(needsPort);
    } else if (a == "--console-log" || a == "--bind") {
      if (i + 1 >= argc) return Wrong("option '" + a + "' needs a value");
      (a == "--bind" ? bind : consoleLog) = argv[++i];
    } else if (a == "--drift") {
      drift = true;
    } else if (a.rfind("--", 0) == 0) {
      return Wrong("unknown option '" + a + "'");
    } else if (!project.empty()) {
      return Wrong("one project only, '" + a + "' is a second");
    } else {
      project = a;
    }
  }
  if (project.empty()) return Wrong("no project given");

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
