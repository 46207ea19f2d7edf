// Online debugging in the main window with 5,120 watched outputs (20 blocks
// of 256 outputs bound to the tags of a tag-bus server in this process): the
// GUI-thread time of one refresh of the online values, with the lists
// showing a block of 256 outputs whose values all changed, with and without
// a trend of 8 outputs holding five minutes of samples. The refresh runs every 250 ms; it must stay well
// under a frame (16 ms).
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QAction>
#include <QDateTime>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "ActionTable.h"
#include "BlockPanel.h"
#include "ComponentLists.h"
#include "Document.h"
#include "MainWindow.h"
#include "model/Project.h"
#include "online/DataClients.h"
#include "online/DebugCommands.h"
#include "online/TrendWindow.h"
#include "platform/Fs.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"
#include "standin/JtbusServer.h"

namespace {

constexpr int kBlocks = 20;  // DCD: 256 outputs each

struct Fixture {
  std::string home;
  std::string file;
  std::vector<int> tags;  // store positions of every output's tag
  mv::standin::TagStore store;
  mv::standin::JtbusServer server{store};
  Fixture() {
    home = (std::filesystem::temp_directory_path() / "mvbenchdebug").string();
    std::filesystem::remove_all(home);
    mv::MakeDirs(home + "/cfg");
    mv::MakeDirs(home + "/Projects");
    mv::WriteFileAtomic(home + "/cfg/SpecHlp.dat", "");
    mv::TProject p;
    p.Settings.ModuleName = "B";
    for (int i = 0; i < kBlocks; ++i) {
      auto r = mv::CreateBlockAsDialog(p, "DCD", "D" + std::to_string(i), "D" + std::to_string(i), 0);
      std::lock_guard<std::mutex> g(store.Mutex());
      for (const std::string& name : mv::ComponentTagNames(*p.Dev(r.addr), "B"))
        if (!name.empty()) tags.push_back(store.Add(name, mv::kInt));
    }
    file = home + "/Projects/big.ziv";
    mv::SaveProject(p, file);
    server.Start(0);
    std::ofstream(home + "/cfg/mv.ini", std::ios::binary)
        << "[DebugTcpClient_B]\r\nDataClientProtocol=1\r\njtcl_host=127.0.0.1\r\njtcl_port=" << server.Port()
        << "\r\njtcl_period=20\r\n";
  }
  ~Fixture() {
    server.Stop();
    std::filesystem::remove_all(home);
  }
  void ChangeAll(int step) {
    std::lock_guard<std::mutex> g(store.Mutex());
    for (size_t i = 0; i < tags.size(); ++i) store.SetInt(tags[i], step * 7 + static_cast<int>(i));
  }
};

// Made in main, inside the application object's lifetime.
Fixture* gFixture = nullptr;
Fixture& F() { return *gFixture; }

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void BM_RefreshWatchedOutputs(benchmark::State& state) {
  const int trendSeries = static_cast<int>(state.range(0));
  mv::MainWindow w{mv::ProgramFolder(F().home)};
  w.resize(1280, 800);
  w.show();
  w.OpenProjectFile(F().file);
  w.Blocks()->SelectBlock(0);
  if (!mv::bench::FixtureIs(state, F().tags.size() == kBlocks * 256 && w.Doc().Project().BlockCount() == kBlocks,
                            "the project binds " + std::to_string(F().tags.size()) + " outputs, not 5120"))
    return;
  mv::DebugCommands& debug = *w.Debug();
  for (int i = 0; i < trendSeries; ++i) debug.AddToTrend(0, static_cast<size_t>(1 + i));
  w.Actions().Get("actTcpDebug")->trigger();
  for (int i = 0; i < 500 && !debug.TcpOn(); ++i) Pump(10);
  if (!mv::bench::FixtureIs(state, debug.TcpOn(), "TCP debugging did not start")) return;
  debug.RefreshTimer()->stop();  // the benchmark refreshes by itself
  if (trendSeries > 0) {
    // The trend as after five minutes of debugging: 1,200 samples a series.
    mv::TTrendForm* trend = debug.Trend();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    trend->SetPaused(true);  // drawn once, at the end
    for (int i = 1200; i > 0; --i) {
      F().ChangeAll(i);
      debug.Session().Refresh();
      trend->TakeSample(now - i * 250);
    }
    trend->SetPaused(false);
  }
  QTreeWidget* outputs = w.Lists()->Outputs();
  int step = 0;
  double refreshNs = 0, paintNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    F().ChangeAll(++step);
    Pump(80);  // the client's thread has read every change by now
    state.ResumeTiming();
    QElapsedTimer t;
    t.start();
    debug.Refresh();
    const qint64 refreshed = t.nsecsElapsed();
    QApplication::processEvents();  // the changed cells are painted
    refreshNs += static_cast<double>(refreshed);
    paintNs += static_cast<double>(t.nsecsElapsed() - refreshed);
  }
  // Wall-clock shares of one refresh: the values into the views, then painting.
  state.counters["update_ms"] = refreshNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["paint_ms"] = paintNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["watched"] = static_cast<double>(F().tags.size());
  state.counters["rows_shown"] = outputs->topLevelItemCount();
  state.counters["trend"] = trendSeries;
  w.Doc().Project().Modified = false;
}
BENCHMARK(BM_RefreshWatchedOutputs)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Fixture fixture;
  gFixture = &fixture;
  return mv::bench::Run(argc, argv);
}
