// Undo on the largest project (28,672 blocks): the memory 200 single-block
// edits add, the time of a step's commit on such a project, and one undo and
// redo of a group clone of 500 blocks, and a step that touches every block
// of a project with schemas.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "BenchMain.h"
#include "HeapCount.h"
#include "RichProject.h"
#include "model/Groups.h"
#include "model/Order.h"
#include "model/Project.h"
#include "project/GroupClone.h"
#include "project/UndoStack.h"
#include "schema/SchemaBuild.h"
#include "schema/SchemaEdit.h"

namespace {

constexpr size_t kBlocks = 0x7000;

size_t HeapInUse() { return mv::bench::gInUse.load(); }

std::unique_ptr<mv::TProject> BigProject(size_t blocks) {
  auto p = std::make_unique<mv::TProject>();
  mv::test::GenerateProject(*p, blocks);
  return p;
}

// 200 edits of one block each (a reference, a value, a name): the heap they
// add, counted with the stack's own estimate beside it.
// Every benchmark here works on a generated project of the size it asks for.
bool Generated(benchmark::State& state, const mv::TProject& p, size_t blocks) {
  return mv::bench::FixtureIs(state, p.BlockCount() == blocks && HeapInUse() > 0,
                              "the project holds " + std::to_string(p.BlockCount()) + " blocks, not " +
                                  std::to_string(blocks));
}

void BM_TwoHundredSingleBlockEdits(benchmark::State& state) {
  const size_t empty = HeapInUse();
  auto p = BigProject(kBlocks);
  if (!Generated(state, *p, kBlocks)) return;
  const size_t project = HeapInUse() - empty;
  for (auto _ : state) {
    mv::UndoStack undo;
    const size_t before = HeapInUse();
    for (unsigned i = 0; i < 200; ++i) {
      const unsigned addr = (i * 137u) % static_cast<unsigned>(p->DeviceCount());
      mv::RecordStep(undo, *p, "edit", [&] {
        if (mv::TBaseDevice* d = p->Edit(addr)) d->Name += "x";
      });
    }
    state.counters["added_MB"] = static_cast<double>(HeapInUse() - before) / 1e6;
    state.counters["stack_MB"] = static_cast<double>(undo.MemoryUse()) / 1e6;
    state.counters["steps"] = static_cast<double>(undo.Count());
  }
  state.counters["project_MB"] = static_cast<double>(project) / 1e6;
}
BENCHMARK(BM_TwoHundredSingleBlockEdits)->Unit(benchmark::kMillisecond)->Iterations(1);

// One step on the big project: open, change one block, commit (the project-
// wide parts are copied and compared each time).
void BM_OneStepOnTheBigProject(benchmark::State& state) {
  auto p = BigProject(kBlocks);
  if (!Generated(state, *p, kBlocks)) return;
  mv::UndoStack undo;
  unsigned i = 0;
  for (auto _ : state) {
    const unsigned addr = (i++ * 137u) % static_cast<unsigned>(p->DeviceCount());
    mv::RecordStep(undo, *p, "edit", [&] {
      if (mv::TBaseDevice* d = p->Edit(addr)) d->Descr += "x";
    });
  }
}
BENCHMARK(BM_OneStepOnTheBigProject)->Unit(benchmark::kMicrosecond);

// A group of 500 blocks cloned, then undone and redone.
void BM_UndoRedoOfAGroupCloneOf500(benchmark::State& state) {
  auto p = BigProject(kBlocks - 600);
  if (!Generated(state, *p, kBlocks - 600)) return;
  // Every generated block whose name carries the mark goes into the group.
  for (unsigned a = 0; a < 500; ++a) p->Edit(a)->Name = "Линия 1 блок " + std::to_string(a);
  int32_t g = mv::AddGroup(*p, 0, "Линия 1", "Линия 1*", "");
  mv::UndoStack undo;
  mv::CloneOptions o;
  o.oldText = "Линия 1";
  o.newText = "Линия 2";
  mv::CloneResult r;
  mv::RecordStep(undo, *p, "clone", [&] { r = mv::CloneGroup(*p, g, o); });
  if (!mv::bench::FixtureIs(state, r.ok && r.blocks == 500, "the clone took " + std::to_string(r.blocks) + " blocks, not 500"))
    return;
  for (auto _ : state) {
    undo.Undo(*p);
    undo.Redo(*p);
  }
  state.counters["blocks"] = static_cast<double>(r.blocks);
}
BENCHMARK(BM_UndoRedoOfAGroupCloneOf500)->Unit(benchmark::kMillisecond);

// The processing order reversed (every block touched) on the big project
// with 40 schemas of 100 bricks each; with the argument 1 the stack brings
// the schemas of the touched blocks in step before it records, as the window's does.
void BM_OrderStepWithSchemas(benchmark::State& state) {
  auto p = BigProject(kBlocks);
  for (unsigned g = 0; g < 40; ++g) {
    const std::string name = "Node " + std::to_string(g);
    for (unsigned i = 0; i < 100; ++i) p->Edit(g * 100 + i)->Name = name + " block " + std::to_string(i);
    const int32_t id = mv::AddGroup(*p, 0, name, name + " *", "");
    mv::Build(*p, *mv::CreateSchema(*p, id));
  }
  mv::UndoStack undo;
  if (state.range(0)) undo.SetSchemaEnv(mv::SchemaEnv{});
  for (auto _ : state) {
    std::vector<uint16_t> rows = mv::BlocksInOrder(*p);
    std::reverse(rows.begin(), rows.end());
    mv::RecordStep(undo, *p, "order", [&] { mv::ApplyOrder(*p, rows); });
  }
}
BENCHMARK(BM_OrderStepWithSchemas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

MV_BENCHMARK_MAIN()
