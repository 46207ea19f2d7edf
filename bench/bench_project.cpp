// Opening and saving a generated project of 28,672 blocks (0x7000): throughput
// in MB/s of project text each way, and memory per component.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "RichProject.h"
#include "model/Project.h"
#include "project/ProjectFile.h"
#include "platform/Fs.h"

namespace {

constexpr size_t kBlocks = 0x7000;

size_t HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

size_t CompCount(const mv::TProject& p) {
  size_t n = 0;
  for (const mv::TBaseDevice* d : p.Blocks())
    if (d) n += d->CompCount();
  return n;
}

const std::string& ProjectText() {
  static const std::string text = [] {
    mv::TProject p;
    mv::test::GenerateProject(p, kBlocks);
    return mv::WriteZivText(p);
  }();
  return text;
}

void BM_ReadZivText(benchmark::State& state) {
  const std::string& text = ProjectText();
  size_t comps = 0, heap = 0;
  for (auto _ : state) {
    size_t before = HeapInUse();
    auto p = std::make_unique<mv::TProject>();
    auto r = mv::ReadZivText(*p, text, "bench.ziv");
    if (!r.ok) state.SkipWithError("read failed");
    heap = HeapInUse() - before;
    comps = CompCount(*p);
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["components"] = static_cast<double>(comps);
  state.counters["bytes_per_component"] = static_cast<double>(heap) / static_cast<double>(comps);
}
BENCHMARK(BM_ReadZivText)->Unit(benchmark::kMillisecond);

void BM_WriteZivText(benchmark::State& state) {
  mv::TProject p;
  mv::ReadZivText(p, ProjectText(), "bench.ziv");
  size_t bytes = 0;
  for (auto _ : state) {
    std::string t = mv::WriteZivText(p);
    bytes = t.size();
    benchmark::DoNotOptimize(t.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteZivText)->Unit(benchmark::kMillisecond);

void BM_WriteMvpText(benchmark::State& state) {
  mv::TProject p;
  mv::ReadZivText(p, ProjectText(), "bench.ziv");
  size_t bytes = 0;
  for (auto _ : state) {
    std::string t = mv::WriteMvpText(p);
    bytes = t.size();
    benchmark::DoNotOptimize(t.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteMvpText)->Unit(benchmark::kMillisecond);

// The whole save sequence and the whole open, through the file system.
void BM_SaveAndOpenProject(benchmark::State& state) {
  char tmpl[] = "/tmp/mvbench.XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::string path = dir + "/bench.ziv";
  mv::TProject p;
  mv::ReadZivText(p, ProjectText(), "bench.ziv");
  double saveMs = 0, openMs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    mv::SaveProject(p, path);
    auto t1 = std::chrono::steady_clock::now();
    mv::TProject q;
    mv::OpenProject(q, path);
    auto t2 = std::chrono::steady_clock::now();
    saveMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
    openMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  state.counters["save_ms"] = saveMs;
  state.counters["open_ms"] = openMs;
  for (const char* ext : {".ziv", ".mvp", ".atg", ".ams", ".flt"}) std::remove(mv::ChangeExt(path, ext).c_str());
  ::rmdir(dir.c_str());
}
BENCHMARK(BM_SaveAndOpenProject)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
