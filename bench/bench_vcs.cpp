// Comparing and merging the largest project (28,672 blocks): a diff against
// a copy with 100 changes and a merge of two such copies, each beside the
// time it takes to open the three projects they read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "RichProject.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"
#include "vcs/ProjectDiff.h"
#include "vcs/ProjectMerge.h"

namespace {

constexpr size_t kBlocks = 0x7000;
constexpr size_t kChanges = 100;
using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The base and two copies, each with 100 changes of its own (names on one
// side, descriptions on the other, spread over the whole table).
struct Fixture {
  std::string dir, base, ours, theirs;
  bool ok = false;
  Fixture() {
    dir = (std::filesystem::temp_directory_path() / "mvbenchvcs").string();
    std::filesystem::remove_all(dir);
    mv::MakeDirs(dir);
    base = dir + "/base.ziv";
    ours = dir + "/ours.ziv";
    theirs = dir + "/theirs.ziv";
    mv::TProject p;
    mv::test::GenerateProject(p, kBlocks);
    if (!mv::SaveProject(p, base).ok) return;
    auto side = [&](const std::string& path, bool names) {
      mv::TProject s;
      if (!mv::OpenProject(s, base).ok) return false;
      // Integer division spreads the changes over the table: with 28,672 devices the step is 286,
      // so names change at 0, 286, …, 28,314; below 100 devices the step is 0 and every change
      // lands on address 0 or 1.
      const size_t step = s.DeviceCount() / kChanges;
      for (size_t k = 0; k < kChanges; ++k) {
        // The offset of 1 puts the description changes on different blocks from the name changes,
        // so the two sides never edit the same block.
        unsigned addr = static_cast<unsigned>(k * step + (names ? 0 : 1));
        // A missing device is skipped rather than counted, so a side can end with fewer than 100
        // changes; Check then rejects the fixture.
        if (!s.Dev(addr)) continue;
        if (names)
          s.Edit(addr)->Name += " (наш)";
        else
          s.Edit(addr)->Descr = "изменено";
      }
      return mv::SaveProject(s, path).ok;
    };
    // Theirs is only written when ours succeeded, and ok stays false if either save fails.
    ok = side(ours, true) && side(theirs, false);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

// Built on the first call and shared by both benchmarks; its destructor removes the folder when
// the program exits.
Fixture& F() {
  static Fixture f;
  return f;
}

// The fixture must be what it claims before anything is timed.
bool Check(benchmark::State& state) {
  if (!F().ok) {
    state.SkipWithError("the fixture could not be written");
    return false;
  }
  mv::TProject p;
  if (!mv::OpenProject(p, F().base).ok || p.BlockCount() != kBlocks) {
    state.SkipWithError("the base project is not of 28,672 blocks");
    return false;
  }
  mv::TProject o;
  mv::OpenProject(o, F().ours);
  // Exactly kChanges diff entries are required against the names side.
  if (mv::DiffProjects(p, o).entries.size() != kChanges) {
    state.SkipWithError("the copy does not hold 100 changes");
    return false;
  }
  return true;
}

// The projects are destroyed inside the block, so their teardown is timed here just as in the diff
// and merge loops.
double OpenThreeMs() {
  auto t0 = Clock::now();
  {
    mv::TProject a, b, c;
    mv::OpenProject(a, F().base);
    mv::OpenProject(b, F().ours);
    mv::OpenProject(c, F().theirs);
  }
  return Ms(t0, Clock::now());
}

void BM_DiffLargest(benchmark::State& state) {
  if (!Check(state)) return;
  double diff = 0, open3 = 0;
  size_t entries = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      mv::TProject a, b;
      mv::OpenProject(a, F().base);
      mv::OpenProject(b, F().ours);
      entries = mv::DiffProjects(a, b).entries.size();
    }
    diff += Ms(t0, Clock::now());
    // With timing paused, the benchmark's own time covers only the diff; open3 keeps its own
    // clock.
    state.PauseTiming();
    open3 += OpenThreeMs();
    state.ResumeTiming();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["diff_ms"] = diff / n;
  state.counters["open3_ms"] = open3 / n;
  // Both totals share the same iteration count, so this ratio of totals equals the ratio of the
  // averages.
  state.counters["x_open3"] = diff / open3;
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_DiffLargest)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MergeLargest(benchmark::State& state) {
  if (!Check(state)) return;
  double merge = 0, open3 = 0;
  bool ok = true;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      mv::TProject b, o, t, out;
      mv::OpenProject(b, F().base);
      mv::OpenProject(o, F().ours);
      mv::OpenProject(t, F().theirs);
      // Once a merge fails, later iterations skip MergeProjects but still open and time the three
      // projects.
      ok = ok && mv::MergeProjects(b, o, t, out).ok;
    }
    merge += Ms(t0, Clock::now());
    state.PauseTiming();
    open3 += OpenThreeMs();
    state.ResumeTiming();
  }
  // The error is set after the loop, so the counters below are still filled.
  if (!ok) state.SkipWithError("the merge reported conflicts");
  double n = static_cast<double>(state.iterations());
  state.counters["merge_ms"] = merge / n;
  state.counters["open3_ms"] = open3 / n;
  state.counters["x_open3"] = merge / open3;
}
BENCHMARK(BM_MergeLargest)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
