// Opening and saving the largest project the address space allows: 28,672
// blocks (0x7000), every type repeated. Measures the full resave (open and
// save with its companion files) against copying the same output bytes into
// the same folder, the open alone, and the heap per component while opening.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchMain.h"
#include "HeapCount.h"
#include "RichProject.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"


namespace {

constexpr size_t kBlocks = 0x7000;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

size_t CompCount(const mv::TProject& p) {
  size_t n = 0;
  for (const mv::TBaseDevice* d : p.Blocks())
    if (d) n += d->CompCount();
  return n;
}

// The saved project and its companion files in a folder of their own.
struct Saved {
  std::string dir, path;
  std::vector<std::pair<std::string, size_t>> files;  // name and size of every file the save writes
  size_t comps = 0;
  size_t blocks = 0;
  bool saved = false;
  Saved() {
    dir = (std::filesystem::temp_directory_path() / "mvbenchproject").string();
    std::filesystem::remove_all(dir);
    mv::MakeDirs(dir);
    path = dir + "/big.ziv";
    mv::TProject p;
    mv::test::GenerateProject(p, kBlocks);
    comps = CompCount(p);
    blocks = p.BlockCount();
    saved = mv::SaveProject(p, path).ok;
    for (const char* ext : {".mvp", ".ziv", ".atg", ".ams", ".flt", ".sch"}) {
      std::string f = mv::ChangeExt(path, ext);
      if (mv::FileExists(f)) files.emplace_back(f, std::filesystem::file_size(f));
    }
  }
  ~Saved() { std::filesystem::remove_all(dir); }
  size_t Bytes() const {
    size_t n = 0;
    for (const auto& f : files) n += f.second;
    return n;
  }
};

Saved& S() {
  static Saved s;
  return s;
}

// Every benchmark here works on the largest project, saved with its XML copy.
bool Largest(benchmark::State& state) {
  const Saved& s = S();
  return mv::bench::FixtureIs(state, s.saved && s.blocks == kBlocks && s.comps > 1000000 && s.files.size() >= 2,
                              "the project holds " + std::to_string(s.blocks) + " blocks and " +
                                  std::to_string(s.comps) + " components, not 28672 and over a million");
}

// What `cat a > b` does for every file of the save: read it and write the
// same bytes to another file in the same folder. Over a copy already there,
// as a save replaces the files it wrote before (the old bytes are dropped),
// or to new files; and either way without or with syncing each to disk, as
// the save syncs every file before it puts it in place.
double CopyOutputMs(bool over, bool sync) {
  static std::vector<char> buf(1 << 16);
  auto copyAll = [&] {
    for (const auto& [file, size] : S().files) {
      int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      std::string copy = file + ".copy";
      int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ssize_t n;
      while ((n = ::read(in, buf.data(), buf.size())) > 0)
        if (::write(out, buf.data(), static_cast<size_t>(n)) != n) break;
      if (sync) ::fsync(out);
      ::close(out);
      ::close(in);
    }
  };
  if (over) {
    copyAll();
    ::sync();
  }
  auto t0 = Clock::now();
  copyAll();
  double ms = Ms(t0, Clock::now());
  for (const auto& f : S().files) std::remove((f.first + ".copy").c_str());
  return ms;
}

// Open and save with the companion files, as `morvantis-cli resave` does,
// beside copying the same bytes.
void BM_Resave(benchmark::State& state) {
  if (!Largest(state)) return;
  const Saved& s = S();
  double open = 0, save = 0, copyOver = 0, copyNew = 0, copySync = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      mv::TProject p;
      if (!mv::OpenProject(p, s.path).ok) state.SkipWithError("open failed");
      auto t1 = Clock::now();
      if (!mv::SaveProject(p, s.path).ok) state.SkipWithError("save failed");
      auto t2 = Clock::now();
      open += Ms(t0, t1);
      save += Ms(t1, t2);
    }
    state.PauseTiming();
    copyOver += CopyOutputMs(true, false);
    copyNew += CopyOutputMs(false, false);
    copySync += CopyOutputMs(true, true);
    state.ResumeTiming();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["open_ms"] = open / n;
  state.counters["save_ms"] = save / n;
  state.counters["resave_ms"] = (open + save) / n;
  state.counters["copy_over_ms"] = copyOver / n;
  state.counters["copy_new_ms"] = copyNew / n;
  state.counters["copy_sync_ms"] = copySync / n;
  state.counters["x_copy_over"] = (open + save) / copyOver;
  state.counters["x_copy_new"] = (open + save) / copyNew;
  state.counters["x_copy_sync"] = (open + save) / copySync;
  state.counters["MB"] = static_cast<double>(s.Bytes()) / 1e6;
}
BENCHMARK(BM_Resave)->Unit(benchmark::kMillisecond)->Iterations(5);

// The open alone, and the heap it needs: the peak over the open and what the
// open project keeps, per component.
void BM_Open(benchmark::State& state) {
  if (!Largest(state)) return;
  const Saved& s = S();
  size_t peak = 0, kept = 0, comps = 0;
  for (auto _ : state) {
    size_t before = mv::bench::gInUse.load();
    mv::bench::gPeak.store(before);
    auto p = std::make_unique<mv::TProject>();
    if (!mv::OpenProject(*p, s.path).ok) state.SkipWithError("open failed");
    peak = mv::bench::gPeak.load() - before;
    kept = mv::bench::gInUse.load() - before;
    comps = CompCount(*p);
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
  state.counters["components"] = static_cast<double>(comps);
  state.counters["peak_bytes_per_component"] = static_cast<double>(peak) / static_cast<double>(comps);
  state.counters["kept_bytes_per_component"] = static_cast<double>(kept) / static_cast<double>(comps);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(5);

const std::string& ProjectText() {
  static const std::string text = [] {
    std::string t;
    mv::ReadWholeFile(S().path, t);
    return t;
  }();
  return text;
}

void BM_ReadZivText(benchmark::State& state) {
  if (!Largest(state)) return;
  const std::string& text = ProjectText();
  for (auto _ : state) {
    auto p = std::make_unique<mv::TProject>();
    if (!mv::ReadZivText(*p, text, "bench.ziv").ok) state.SkipWithError("read failed");
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadZivText)->Unit(benchmark::kMillisecond);

void BM_WriteZivText(benchmark::State& state) {
  if (!Largest(state)) return;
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
  if (!Largest(state)) return;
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

}  // namespace

MV_BENCHMARK_MAIN()
