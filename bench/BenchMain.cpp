/*
 * Runs every benchmark program: Run switches to the large-page heap, makes cout unbuffered, lets
 * Google Benchmark parse the command line and runs the chosen benchmarks through ErrorWatch.
 * ErrorWatch forwards each report to the default display reporter and keeps the name and message
 * of each run that ended with an error. After Shutdown those failures are printed to stderr.
 */
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Heap.h"

namespace mv::bench {
namespace {

// Passes everything to the reporter the command line chose and keeps the
// names of the benchmarks that ended with an error.
class ErrorWatch : public benchmark::BenchmarkReporter {
 public:
  explicit ErrorWatch(benchmark::BenchmarkReporter* inner) : inner_(inner) {}
  bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.error_occurred) failed.push_back(r.benchmark_name() + ": " + r.error_message);
    inner_->ReportRuns(runs);
  }
  void Finalize() override { inner_->Finalize(); }
  std::vector<std::string> failed;

 private:
  benchmark::BenchmarkReporter* inner_;
};

}  // namespace

bool FixtureIs(benchmark::State& state, bool ok, const std::string& what) {
  if (!ok) state.SkipWithError(("fixture: " + what).c_str());
  return ok;
}

int Run(int argc, char** argv) {
  UseLargePageHeap();
  std::cout << std::unitbuf;
  benchmark::Initialize(&argc, argv);
  // Flags the library did not consume end the program with exit code 2 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  ErrorWatch watch(benchmark::CreateDefaultDisplayReporter());
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&watch);
  benchmark::Shutdown();
  for (const std::string& f : watch.failed) std::fprintf(stderr, "benchmark failed: %s\n", f.c_str());
  if (ran == 0) std::fputs("no benchmark ran\n", stderr);
  // Exit code 0 only when no run failed and at least one ran.
  return watch.failed.empty() && ran > 0 ? 0 : 1;
}

}  // namespace mv::bench
