// The main window on the 28,672-block project: time to a usable window
// (open and block tree), cost per tree node, and filling the lists on a selection.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "BlockPanel.h"
#include "Document.h"
#include "MainWindow.h"
#include "RichProject.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"

namespace {

// Builds a temporary program folder with an empty SpecHlp.dat, generates a project of 0x7000
// blocks and saves it as big.ziv. The block count and the save result are kept so each benchmark
// can check them before it times anything.
struct Fixture {
  std::string home;
  std::string file;
  Fixture() {
    home = (std::filesystem::temp_directory_path() / "mvbenchgui").string();
    std::filesystem::remove_all(home);
    mv::MakeDirs(home + "/cfg");
    mv::MakeDirs(home + "/Projects");
    mv::WriteFileAtomic(home + "/cfg/SpecHlp.dat", "");
    mv::TProject p;
    mv::test::GenerateProject(p, 0x7000);
    blocks = p.BlockCount();
    file = home + "/Projects/big.ziv";
    // A failed save leaves saved false, and Opened then ends every benchmark with the fixture
    // error.
    saved = mv::SaveProject(p, file).ok;
  }
  size_t blocks = 0;
  bool saved = false;
  ~Fixture() { std::filesystem::remove_all(home); }
};

// Made in main, inside the application object's lifetime.
Fixture* gFixture = nullptr;
Fixture& F() { return *gFixture; }

// The largest project, saved, and a window that shows all of its blocks.
bool Opened(benchmark::State& state, mv::MainWindow& w) {
  // 0x7000 is 28,672, the count named in the message.
  if (!mv::bench::FixtureIs(state, F().saved && F().blocks == 0x7000,
                            "the project holds " + std::to_string(F().blocks) + " blocks, not 28672"))
    return false;
  w.OpenProjectFile(F().file);
  // Events queued by the open are handled before the shown blocks are counted.
  QApplication::processEvents();
  const size_t shown = w.Blocks()->ShownBlocks().size();
  return mv::bench::FixtureIs(state, shown == F().blocks, "the tree shows " + std::to_string(shown) + " blocks");
}

void BM_OpenToUsableWindow(benchmark::State& state) {
  mv::MainWindow w{mv::ProgramFolder(F().home)};
  if (!Opened(state, w)) return;
  double nodes = 0;
  for (auto _ : state) {
    // Each reopen starts from an unmodified project, as the first open did.
    w.Doc().Project().Modified = false;
    w.OpenProjectFile(F().file);
    QApplication::processEvents();
    nodes = static_cast<double>(w.Blocks()->ShownBlocks().size());
  }
  state.counters["blocks"] = nodes;
  // The inverted iteration-invariant rate turns nodes per second into time per node: three
  // iterations of 600 ms over 28,672 nodes give 1.8 s / 86,016, about 21 µs.
  state.counters["us_per_node"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  w.Doc().Project().Modified = false;
}
BENCHMARK(BM_OpenToUsableWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CreateTree(benchmark::State& state) {
  mv::MainWindow w{mv::ProgramFolder(F().home)};
  if (!Opened(state, w)) return;
  // Rebuilds the tree of group 0 on each iteration; the counter below uses the same inverted rate.
  for (auto _ : state) w.Blocks()->ShowGroup(0, false);
  state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(w.Blocks()->ShownBlocks().size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  w.Doc().Project().Modified = false;
}
BENCHMARK(BM_CreateTree)->Unit(benchmark::kMillisecond);

// Selecting the block with the most components fills both lists.
void BM_SelectLargestBlock(benchmark::State& state) {
  mv::MainWindow w{mv::ProgramFolder(F().home)};
  if (!Opened(state, w)) return;
  uint16_t largest = 0, other = 0;
  size_t most = 0;
  // Keeps the block with the most components in largest and the previous record holder in other;
  // if the first block with components is already the largest, other stays 0.
  for (const mv::TBaseDevice* d : w.Doc().Project().Blocks())
    if (d && d->CompCount() > most) {
      most = d->CompCount();
      other = largest;
      largest = d->Addr;
    }
  state.counters["components"] = static_cast<double>(most);
  for (auto _ : state) {
    // Selecting other first makes each selection of largest a change of block that refills both
    // lists.
    w.Blocks()->SelectBlock(other);
    w.Blocks()->SelectBlock(largest);
  }
  w.Doc().Project().Modified = false;
}
BENCHMARK(BM_SelectLargestBlock)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform lets the windows be made without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Built after the application object and destroyed before it, so no widget outlives it.
  Fixture fixture;
  gFixture = &fixture;
  return mv::bench::Run(argc, argv);
}
