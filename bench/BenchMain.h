#pragma once
// The benchmark programs' common run: the programs' own heap, output that a
// crash cannot swallow, and an exit code that fails when a benchmark ended
// with an error (a fixture that is not what it should be calls
// state.SkipWithError before it times anything) or when none ran.
#include <string>

namespace benchmark {
class State;
}

namespace mv::bench {

int Run(int argc, char** argv);

// A benchmark checks its fixture before it times: when `ok` is false it ends
// with the error "fixture: " + what, and the caller returns at once.
bool FixtureIs(benchmark::State& state, bool ok, const std::string& what);

}  // namespace mv::bench

// In place of BENCHMARK_MAIN().
#define MV_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return ::mv::bench::Run(argc, argv); }
