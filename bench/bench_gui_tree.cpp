// The main window on the 28,672-block project: time to a usable window
// (open and block tree), cost per tree node, and filling the lists on a selection.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <filesystem>

#include "BlockPanel.h"
#include "Document.h"
#include "MainWindow.h"
#include "RichProject.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"

namespace {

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
    file = home + "/Projects/big.ziv";
    mv::SaveProject(p, file);
  }
  ~Fixture() { std::filesystem::remove_all(home); }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_OpenToUsableWindow(benchmark::State& state) {
  mv::MainWindow w{mv::ProgramFolder(F().home)};
  double nodes = 0;
  for (auto _ : state) {
    w.Doc().Project().Modified = false;
    w.OpenProjectFile(F().file);
    QApplication::processEvents();
    nodes = static_cast<double>(w.Blocks()->ShownBlocks().size());
  }
  state.counters["blocks"] = nodes;
  state.counters["us_per_node"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  w.Doc().Project().Modified = false;
}
BENCHMARK(BM_OpenToUsableWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CreateTree(benchmark::State& state) {
  mv::MainWindow w{mv::ProgramFolder(F().home)};
  w.OpenProjectFile(F().file);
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
  w.OpenProjectFile(F().file);
  uint16_t largest = 0, other = 0;
  size_t most = 0;
  for (const mv::TBaseDevice* d : w.Doc().Project().Blocks())
    if (d && d->CompCount() > most) {
      most = d->CompCount();
      other = largest;
      largest = d->Addr;
    }
  state.counters["components"] = static_cast<double>(most);
  for (auto _ : state) {
    w.Blocks()->SelectBlock(other);
    w.Blocks()->SelectBlock(largest);
  }
  w.Doc().Project().Modified = false;
}
BENCHMARK(BM_SelectLargestBlock)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
