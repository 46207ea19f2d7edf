// Build of a schema of 2,000 bricks and 3,000 lines: from scratch (every
// brick placed, every line made and routed) and again on the built schema,
// which is what the window does each time the schema is shown or a block
// changes.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "ModelUtil.h"
#include "model/Project.h"
#include "schema/SchemaBuild.h"
#include "schema/SchemaEdit.h"
#include "text/Str.h"

namespace {

constexpr int kBricks = 2000;
constexpr int kSecondInputs = 1001;  // with one first input each from block 1 on: 3,000 references

void MakeProject(mv::TProject& p) { mv::test::MakeChainProject(p, kBricks, kSecondInputs); }

mv::TslSchema& NewSchema(mv::TProject& p) {
  p.Schemas.Clear();
  mv::TslSchema& s = *mv::CreateSchema(p, 1);
  mv::SetCanvasSize(s, 6144, 6144);
  return s;
}

// The chain project must give its schema every brick and line.
bool Full(benchmark::State& state, const mv::TslSchema& s) {
  return mv::bench::FixtureIs(state, s.Bricks.size() == kBricks && s.Lines.size() == 3000,
                              "the schema has " + std::to_string(s.Bricks.size()) + " bricks and " +
                                  std::to_string(s.Lines.size()) + " lines, not 2000 and 3000");
}

void Count(benchmark::State& state, const mv::TslSchema& s) {
  state.counters["bricks"] = static_cast<double>(s.Bricks.size());
  state.counters["lines"] = static_cast<double>(s.Lines.size());
}

void BM_BuildNew(benchmark::State& state) {
  mv::TProject p;
  MakeProject(p);
  mv::Build(p, NewSchema(p));
  if (!Full(state, p.Schemas.Items[0])) return;
  for (auto _ : state) {
    state.PauseTiming();
    mv::TslSchema& s = NewSchema(p);
    state.ResumeTiming();
    mv::Build(p, s);
  }
  Count(state, p.Schemas.Items[0]);
}
BENCHMARK(BM_BuildNew)->Unit(benchmark::kMillisecond);

void BM_BuildAgain(benchmark::State& state) {
  mv::TProject p;
  MakeProject(p);
  mv::TslSchema& s = NewSchema(p);
  mv::Build(p, s);
  if (!Full(state, s)) return;
  for (auto _ : state) mv::Build(p, s);
  Count(state, s);
}
BENCHMARK(BM_BuildAgain)->Unit(benchmark::kMillisecond);

}  // namespace

MV_BENCHMARK_MAIN()
