// soak_online: the online links kept running against stand-in peers that
// fail on purpose, for a given time (default 10 minutes):
//   - a COM debug session on a pseudo-terminal behind a symbolic link (the
//     port setting names the link), whose controller answers garbage, goes
//     mute, cuts replies short and is unplugged and plugged in again;
//   - a TCP debug session over the tag bus and one over mvsvr, and a
//     jtviewer-style tag-bus client, each through a proxy that drops
//     connections in the middle of an answer, stalls longer than the
//     time-outs, sends garbage, leaves connections half-open and refuses
//     connections for a while.
// A counter moves every 100 ms on every peer; a link has values while it
// sees the counter move. After each fault the values must come back within
// the link's detection time, its longest reconnect wait and one period; the
// memory (RSS), threads and open descriptors of the process must stay flat
// from the end of the warm-up to the end. The figures are printed at the
// end; the exit code is 1 when one breaks its bound, so CI can run it
// briefly (--seconds 60).
//
//   soak_online [--minutes N | --seconds N] [--quiet]
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DebugStandIn.h"
#include "FaultProxy.h"
#include "HeapCount.h"
#include "ModelUtil.h"
#include "model/Project.h"
#include "online/DataClients.h"
#include "online/DebugSession.h"
#include "online/JtbusLink.h"
#include "online/MvTcpClient.h"
#include "online/Reconnect.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"
#include "standin/JtbusServer.h"
#include "standin/MvsvrServer.h"
#include "standin/TagStore.h"
#include "text/Cp1251.h"

namespace {

using namespace mv;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---------------------------------------------------------------- the process

struct ProcessFigures {
  long rssKb = 0;
  long heapKb = 0;  // what new holds: RSS also keeps pages the allocator has not given back
  int threads = 0;
  int fds = 0;
};

ProcessFigures Sample() {
  ProcessFigures f;
  f.heapKb = static_cast<long>(mv::bench::gInUse.load() / 1024);
  if (std::FILE* s = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, s)) {
      if (std::strncmp(line, "VmRSS:", 6) == 0) f.rssKb = std::strtol(line + 6, nullptr, 10);
      if (std::strncmp(line, "Threads:", 8) == 0) f.threads = static_cast<int>(std::strtol(line + 8, nullptr, 10));
    }
    std::fclose(s);
  }
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++f.fds;
    ::closedir(d);
    --f.fds;  // the listing's own
  }
  return f;
}

// ---------------------------------------------------------------- one link's values

struct Watch {
  std::string name;
  int boundMs = 0;  // a fault's end to values again
  std::string last;
  Clock::time_point lastFresh{};
  bool seen = false;
  double longestGapMs = 0;
  int faults = 0;
  uint64_t reconnects = 0;
  // The end of the fault being recovered from, if any.
  bool recovering = false;
  Clock::time_point faultEnd{};
  double worstRecoveryMs = 0;
  int late = 0;      // recoveries beyond the bound
  int pending = 0;   // faults that were never recovered from (at the end)

  void See(const std::string& v, Clock::time_point now) {
    if (v.empty() || v == last) return;
    last = v;
    if (seen) longestGapMs = std::max(longestGapMs, Ms(now - lastFresh));
    seen = true;
    lastFresh = now;
    if (recovering && now >= faultEnd) {
      const double r = Ms(now - faultEnd);
      worstRecoveryMs = std::max(worstRecoveryMs, r);
      if (r > boundMs) ++late;
      recovering = false;
    }
  }
  void Fault(Clock::time_point end) {
    ++faults;
    recovering = true;
    faultEnd = end;
  }
  // Values moved within the last second and no fault waits for recovery.
  bool Flowing(Clock::time_point now) const { return seen && !recovering && now - lastFresh < std::chrono::seconds(1); }
};

// ---------------------------------------------------------------- set-up

std::string MakeHome() {
  char dir[] = "/tmp/soak_online.XXXXXX";
  if (!::mkdtemp(dir)) return {};
  MakeDirs(std::string(dir) + "/cfg");
  return dir;
}

// One project per link: a TRIG and a counter block; the first output of
// block 0 is the value watched.
std::string ProjectText(const std::string& module) {
  TProject p;
  p.Settings.ModuleName = module;
  p.Settings.ProjectName = module;
  test::Add(p, "TRIG", "t");
  test::Add(p, "CNT", "c");
  return WriteZivText(p);
}

int FirstOutput(const TBaseDevice& d) {
  for (size_t i = 0; i < d.Comps.size(); ++i)
    if (!d.Comps[i].IsInp && d.Comps[i].IsVar) return static_cast<int>(i);
  return -1;
}

struct Options {
  int seconds = 600;
  bool quiet = false;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--minutes" || a == "--seconds") && i + 1 < argc) {
      int n = std::atoi(argv[++i]);
      if (n <= 0) return false;
      o.seconds = a == "--minutes" ? n * 60 : n;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the log is read while the run goes on
  Options opt;
  if (!ParseOptions(argc, argv, opt)) {
    std::fputs("usage: soak_online [--minutes N | --seconds N] [--quiet]\n", stderr);
    return 2;
  }
  const std::string home = MakeHome();
  if (home.empty()) {
    std::fputs("soak_online: no temporary folder\n", stderr);
    return 1;
  }

  // The link periods, time-outs and reconnect waits of this run.
  constexpr int kPeriodMs = 200;
  constexpr int kJtbusTimeoutMs = 1000;
  constexpr int kMvsvrTimeoutMs = 2000;
  constexpr int kMvsvrReconnectS = 1;
  constexpr int kComReplyMs = 1000;  // the text dialect's reply time-out
  constexpr int kSlackMs = 2000;     // the refresh and watch loops, scheduling

  // The peers.
  standin::TagStore store;
  standin::JtbusServer jtbus(store);
  standin::MvsvrServer mvsvr(store);
  jtbus.Start(0);
  mvsvr.Start(0);
  test::FaultProxy jtProxy(jtbus.Port()), mvProxy(mvsvr.Port());
  jtProxy.Start();
  mvProxy.Start();
  test::DebugStandIn plc(DebugDialect::Text, 57600);
  plc.KeepLog(false);  // the stand-in's own request log would grow for the whole run
  const std::string link = home + "/ttySOAK";
  plc.LinkAt(link);
  plc.Start();

  const std::string cfg =
      "[ComPort]\r\nLoaderAPort_soakcom=" + link + "\r\nDebugPeriod=" + std::to_string(kPeriodMs) +
      "\r\n[DebugTcpClient_soakjt]\r\nDataClientProtocol=1\r\njtcl_host=127.0.0.1\r\njtcl_port=" +
      std::to_string(jtProxy.Port()) + "\r\njtcl_period=" + std::to_string(kPeriodMs) +
      "\r\njtcl_timeout=" + std::to_string(kJtbusTimeoutMs) +
      "\r\n[DebugTcpClient_soakmv]\r\nDataClientProtocol=0\r\nHost=127.0.0.1\r\nPort=" + std::to_string(mvProxy.Port()) +
      "\r\nPeriod=" + std::to_string(kPeriodMs) + "\r\nTimeReconnect=" + std::to_string(kMvsvrReconnectS) + "\r\nRetr=2\r\n";
  WriteFileAtomic(home + "/cfg/mv.ini", cfg);
  ProgramFolder folder(home);

  TProject com, jt, mv;
  ReadZivText(com, ProjectText("soakcom"), "soakcom.ziv");
  ReadZivText(jt, ProjectText("soakjt"), "soakjt.ziv");
  ReadZivText(mv, ProjectText("soakmv"), "soakmv.ziv");
  com.FileName = home + "/soakcom.ziv";
  const int out = FirstOutput(*com.Dev(0));
  if (out < 0) {
    std::fputs("soak_online: the project has no output\n", stderr);
    return 1;
  }
  const uint8_t outNum = com.Dev(0)->Comps[static_cast<size_t>(out)].Num;

  // The tags the TCP sessions and the viewer bind to; the counter's index per module.
  std::vector<int> counters;
  {
    std::lock_guard<std::mutex> g(store.Mutex());
    for (TProject* p : {&jt, &mv})
      for (const TBaseDevice* d : p->Blocks()) {
        if (!d) continue;
        auto names = ComponentTagNames(*d, p->Settings.ModuleName);
        for (size_t i = 0; i < names.size(); ++i)
          if (!names[i].empty() && store.Find(names[i]) < 0) {
            int k = store.Add(names[i], kInt, "0");
            if (d->Addr == 0 && static_cast<int>(i) == out) counters.push_back(k);
          }
      }
  }
  const std::string viewerTag = ComponentTagNames(*jt.Dev(0), "soakjt")[static_cast<size_t>(out)];

  // The links.
  TDebugSession comSession(com, folder), jtSession(jt, folder), mvSession(mv, folder);
  comSession.SetComPollItems(DebugPollItems(com, {0}, true), false);
  comSession.StartCom();
  jtSession.StartTcp();
  mvSession.StartTcp();
  if (auto* c = dynamic_cast<TDataClientMvsvrtcp*>(mvSession.DataClient())) c->Client().Holder().ReadTimeoutMs = kMvsvrTimeoutMs;
  TJtbusLink viewer;
  viewer.Client().host = "127.0.0.1";
  viewer.Client().port = static_cast<uint16_t>(jtProxy.Port());
  viewer.Client().clientDescr = "soak viewer";
  viewer.Client().period = kPeriodMs;
  viewer.Client().timeout = kJtbusTimeoutMs;
  if (jtSession.TcpDown() || !jtSession.TcpOn() || !mvSession.TcpOn() || !viewer.Start()) {
    std::fputs("soak_online: the links did not start\n", stderr);
    return 1;
  }

  Watch wCom{"COM", kComReplyMs + kReconnectMaxMs + kPeriodMs + kSlackMs};
  Watch wJt{"tag bus", kJtbusTimeoutMs + kReconnectMaxMs + kPeriodMs + kSlackMs};
  Watch wMv{"mvsvr", 2 * kMvsvrTimeoutMs + kMvsvrReconnectS * 1000 + kPeriodMs + kSlackMs};
  Watch wView{"viewer", kJtbusTimeoutMs + kReconnectMaxMs + kPeriodMs + kSlackMs};
  Watch* watches[] = {&wCom, &wJt, &wMv, &wView};

  const auto start = Clock::now();
  auto log = [&](const std::string& who, const std::string& text) {
    if (!opt.quiet)
      std::printf("%8.1f s  %-8s %s\n", Ms(Clock::now() - start) / 1000, who.c_str(), cp1251::toUtf8(text).c_str());
  };

  // Things to do later (the end of a fault).
  std::deque<std::pair<Clock::time_point, std::function<void()>>> later;
  auto at = [&](Clock::time_point t, std::function<void()> f) { later.emplace_back(t, std::move(f)); };

  // The faults, in turn. Each names the watches it hits and returns when it ends.
  using Fault = std::function<Clock::time_point(Clock::time_point)>;
  struct Kind {
    const char* name;
    std::vector<Watch*> hits;
    Fault inject;
  };
  auto stall = [](int ms) { return std::chrono::milliseconds(ms); };
  std::vector<Kind> kinds = {
      {"tag bus: connection dropped mid-frame", {&wJt, &wView}, [&](auto now) { jtProxy.DropMidFrame(); return now; }},
      {"mvsvr: connection dropped mid-frame", {&wMv}, [&](auto now) { mvProxy.DropMidFrame(); return now; }},
      {"COM: garbage and replies cut short", {&wCom},
       [&](auto now) {
         test::DebugStandIn::Faults f;
         f.noise = 3;
         f.malformed = 3;
         plc.SetFaults(f);
         return now;
       }},
      {"tag bus: garbage", {&wJt, &wView}, [&](auto now) { jtProxy.Garbage(40); return now; }},
      {"mvsvr: garbage", {&wMv}, [&](auto now) { mvProxy.Garbage(40); return now; }},
      {"COM: device unplugged for 2 s", {&wCom},
       [&](auto now) {
         plc.Unplug();
         at(now + stall(2000), [&] { plc.Plug(); });
         return now + stall(2000);
       }},
      {"tag bus: stall of 3 s", {&wJt, &wView}, [&](auto now) { jtProxy.Stall(3000); return now + stall(3000); }},
      {"mvsvr: stall of 5 s", {&wMv}, [&](auto now) { mvProxy.Stall(5000); return now + stall(5000); }},
      {"COM: controller mute for 3 s", {&wCom},
       [&](auto now) {
         test::DebugStandIn::Faults f;
         f.mute = true;
         plc.SetFaults(f);
         at(now + stall(3000), [&] { plc.SetFaults({}); });
         return now + stall(3000);
       }},
      {"tag bus: half-open connection", {&wJt, &wView}, [&](auto now) { jtProxy.HalfOpen(); return now; }},
      {"mvsvr: half-open connection", {&wMv}, [&](auto now) { mvProxy.HalfOpen(); return now; }},
      {"tag bus: server down for 2 s", {&wJt, &wView},
       [&](auto now) {
         jtProxy.Refuse(2000);
         jtProxy.DropMidFrame();
         return now + stall(2000);
       }},
      {"mvsvr: server down for 2 s", {&wMv},
       [&](auto now) {
         mvProxy.Refuse(2000);
         mvProxy.DropMidFrame();
         return now + stall(2000);
       }},
  };

  const int total = opt.seconds;
  const int warmupS = std::clamp(total / 10, 5, 60);
  const int faultEveryMs = total >= 120 ? 5000 : 3000;
  // No new faults in the last stretch, so that every fault is recovered from.
  const auto faultsUntil = start + std::chrono::seconds(total) - std::chrono::seconds(10);
  const auto end = start + std::chrono::seconds(total);
  auto nextFault = start + std::chrono::seconds(warmupS);
  auto nextCount = start;
  size_t kindIndex = 0;
  int32_t counter = 0;
  int faultsInjected = 0;
  bool haveStartFigures = false;
  ProcessFigures atStart, atEnd;

  auto step = [&] {
    const auto now = Clock::now();
    if (now >= nextCount) {
      nextCount += std::chrono::milliseconds(100);
      ++counter;
      {
        std::lock_guard<std::mutex> g(store.Mutex());
        for (int k : counters) store.SetInt(k, counter);
      }
      plc.Set(0, outNum, static_cast<uint16_t>(counter));
    }
    while (!later.empty() && later.front().first <= now) {
      auto f = std::move(later.front().second);
      later.pop_front();
      f();
    }
    // The sessions' refresh, as the window's timer runs it.
    for (auto [s, w, who] : {std::tuple{&comSession, &wCom, "COM"}, std::tuple{&jtSession, &wJt, "tag bus"},
                             std::tuple{&mvSession, &wMv, "mvsvr"}}) {
      TDebugSession::RefreshResult r = s->Refresh();
      if (r.tcpSwitchedOff) log(who, "TCP debugging switched off");
      for (const DebugEvent& e : r.events) {
        if (e.kind == DebugEventKind::LinkUp) ++w->reconnects;
        if (e.kind == DebugEventKind::LinkDown || e.kind == DebugEventKind::LinkUp) log(who, e.text);
      }
    }
    std::vector<std::string> viewerLog;
    viewer.Poll(&viewerLog);
    for (const auto& t : viewerLog) log("viewer", t);
    wView.reconnects = viewer.Reconnects();

    const TDevComp& cc = com.Dev(0)->Comps[static_cast<size_t>(out)];
    wCom.See(comSession.OutputCell(cc, false), now);
    wJt.See(jtSession.OutputCell(jt.Dev(0)->Comps[static_cast<size_t>(out)], false), now);
    wMv.See(mvSession.OutputCell(mv.Dev(0)->Comps[static_cast<size_t>(out)], false), now);
    if (viewer.Client().Connected()) {
      const TTag* t = viewer.Client().Tags().Find(viewerTag);
      wView.See(t ? t->AsString() : std::string(), now);
    }
  };
  auto allFlowing = [&] {
    const auto now = Clock::now();
    for (Watch* w : watches)
      if (!w->Flowing(now)) return false;
    return later.empty();
  };
  // The figures are taken when every link has values and nothing is pending:
  // the least of a few samples, so that a thread on its way out does not count.
  auto settledFigures = [&](int waitS) {
    const auto until = Clock::now() + std::chrono::seconds(waitS);
    while (!allFlowing() && Clock::now() < until) {
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ProcessFigures f = Sample();
    for (int i = 0; i < 10; ++i) {
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ProcessFigures g = Sample();
      f.rssKb = std::min(f.rssKb, g.rssKb);
      f.heapKb = std::min(f.heapKb, g.heapKb);
      f.threads = std::min(f.threads, g.threads);
      f.fds = std::min(f.fds, g.fds);
    }
    return f;
  };

  auto nextReport = start + std::chrono::minutes(1);
  while (Clock::now() < end) {
    step();
    const auto now = Clock::now();
    if (now >= nextReport) {
      // A line a minute, so that a slow growth shows before the end.
      nextReport += std::chrono::minutes(1);
      const ProcessFigures f = Sample();
      if (!opt.quiet)
        std::printf("%8.1f s  process  RSS %.1f MB, heap %.2f MB, %d threads, %d descriptors, %d faults so far\n",
                    Ms(now - start) / 1000, f.rssKb / 1024.0, f.heapKb / 1024.0, f.threads, f.fds, faultsInjected);
    }
    if (!haveStartFigures && now >= start + std::chrono::seconds(warmupS) - std::chrono::seconds(1)) {
      atStart = settledFigures(10);
      haveStartFigures = true;
      nextFault = Clock::now();
    }
    if (haveStartFigures && now >= nextFault && now < faultsUntil) {
      Kind& k = kinds[kindIndex++ % kinds.size()];
      const auto faultEnd = k.inject(now);
      for (Watch* w : k.hits) w->Fault(faultEnd);
      ++faultsInjected;
      log("fault", k.name);
      nextFault = now + std::chrono::milliseconds(faultEveryMs);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  atEnd = settledFigures(30);
  for (Watch* w : watches)
    if (w->recovering) w->pending = 1;

  // The figures.
  std::printf("\nsoak_online: %d s, warm-up %d s, %d faults injected\n", total, warmupS, faultsInjected);
  std::printf("%-8s %7s %11s %13s %16s %10s\n", "link", "faults", "reconnects", "longest gap", "worst recovery", "bound");
  bool ok = true;
  for (Watch* w : watches) {
    std::printf("%-8s %7d %11llu %11.1f s %14.1f s %8.1f s%s\n", w->name.c_str(), w->faults,
                static_cast<unsigned long long>(w->reconnects), w->longestGapMs / 1000, w->worstRecoveryMs / 1000,
                w->boundMs / 1000.0, w->late || w->pending || !w->seen ? "  BROKEN" : "");
    if (w->late || w->pending || !w->seen) ok = false;
  }
  // Flat: a leak grows with the faults; a few kilobytes of caches do not.
  const long rssBound = atStart.rssKb + std::max(8192L, atStart.rssKb / 10);
  const bool rssOk = atEnd.rssKb <= rssBound, threadsOk = atEnd.threads <= atStart.threads,
             fdsOk = atEnd.fds <= atStart.fds;
  std::printf("%-8s %12s %12s\n", "process", "after warm-up", "at the end");
  std::printf("%-8s %9.1f MB %9.1f MB%s\n", "RSS", atStart.rssKb / 1024.0, atEnd.rssKb / 1024.0, rssOk ? "" : "  BROKEN");
  std::printf("%-8s %9.2f MB %9.2f MB\n", "heap", atStart.heapKb / 1024.0, atEnd.heapKb / 1024.0);
  std::printf("%-8s %12d %12d%s\n", "threads", atStart.threads, atEnd.threads, threadsOk ? "" : "  BROKEN");
  std::printf("%-8s %12d %12d%s\n", "fds", atStart.fds, atEnd.fds, fdsOk ? "" : "  BROKEN");
  ok = ok && rssOk && threadsOk && fdsOk;
  std::printf("result: %s\n", ok ? "ok" : "a figure broke its bound");

  comSession.StopCom();
  jtSession.StopTcp();
  mvSession.StopTcp();
  viewer.Stop();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return ok ? 0 : 1;
}
