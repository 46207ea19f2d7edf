// VX-30: translation throughput of a full-size project, and what the
// bootstrap loader puts on the line per image byte.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include "Vx30Support.h"
#include "platform/OperationSink.h"
#include "vx30/TexasBsl.h"
#include "vx30/TexasProject.h"
#include "vx30/VxConf.h"

namespace {

using namespace mv;

// Every address a block may have: 0x0000-0x6FFF.
constexpr size_t kBlocks = 28672;

const TProject& FullProject() {
  static TProject* p = [] {
    auto* proj = new TProject;
    proj->Settings.ProgId = "01012024000000000";
    test::FillVxProject(*proj, kBlocks);
    return proj;
  }();
  return *p;
}

// The tables in memory, with the progress line the window would show.
// The benchmarks below translate the largest project.
bool Full(benchmark::State& state, const TProject& p) {
  return bench::FixtureIs(state, p.BlockCount() == kBlocks,
                          "the project holds " + std::to_string(p.BlockCount()) + " blocks, not 28672");
}

void BM_TranslateProject(benchmark::State& state) {
  const TProject& p = FullProject();
  if (!Full(state, p)) return;
  std::string last;
  size_t bytes = 0;
  for (auto _ : state) {
    VxTables t = TranslateProject(p, [&](const std::string& s, bool) { last = s; });
    bytes = t.object.size() + t.cls.size() + t.oram.size() + t.cycles.size() + t.channel.size() + t.tags.size() +
            t.storedTags.size();
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["table_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TranslateProject)->Unit(benchmark::kMillisecond);

// The same with the files written (prjset.asm and the seven tables).
void BM_GenerateFiles(benchmark::State& state) {
  const TProject& p = FullProject();
  if (!Full(state, p)) return;
  test::TempDir dir;
  for (auto _ : state) {
    TVXConf conf("p149_1", nullptr);
    if (conf.Generate(p, dir.path()) != 0) state.SkipWithError("Generate failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlocks));
}
BENCHMARK(BM_GenerateFiles)->Unit(benchmark::kMillisecond);

class QuietSink : public OperationSink {
 public:
  void Log(const std::string&) override {}
  Answer Ask(const std::string&, Buttons) override { return Answer::No; }
};

// A load of a 4 KB image (one odd block) against the BSL stand-in. The line
// carries 11 bits per byte (start, 8 data, even parity, stop) at 9600 bit/s,
// and every exchange ends with the 50 ms silence that closes the answer.
void BM_BslWire(benchmark::State& state) {
  TTexasProject img;
  std::string text = "@4001\n";
  for (int i = 0; i < 4096; ++i) text += "A5" + std::string(i % 16 == 15 ? "\n" : " ");
  img.LoadText(text + "q\n");
  if (!bench::FixtureIs(state, img.Loaded && img.TotalBytes() == 4096, "the image is not 4 KB")) return;
  uint64_t sent = 0, received = 0;
  size_t exchanges = 0;
  for (auto _ : state) {
    test::BslStandIn bsl;
    bsl.Start();
    TTexasBSLLoader loader;
    loader.SetPort(ProgramFolder(), bsl.device());
    loader.SetResetPauseMs(0);
    QuietSink sink;
    if (loader.LoadImage(img, sink) != 0) state.SkipWithError("load failed");
    bsl.Stop();
    sent = loader.BytesSent();
    received = loader.BytesReceived();
    exchanges = bsl.frames().size();
  }
  const double image = static_cast<double>(img.TotalBytes());
  const double wire = static_cast<double>(sent + received);
  const double lineSeconds = wire * 11.0 / 9600.0;
  state.counters["image_bytes"] = image;
  state.counters["wire_bytes_per_image_byte"] = wire / image;
  state.counters["sent_per_image_byte"] = static_cast<double>(sent) / image;
  state.counters["exchanges"] = static_cast<double>(exchanges);
  state.counters["line_s_at_9600_8E1"] = lineSeconds;
  state.counters["line_s_with_answer_gaps"] = lineSeconds + 0.05 * static_cast<double>(exchanges);
  state.counters["line_s_per_60KB"] = (lineSeconds + 0.05 * static_cast<double>(exchanges)) * 60.0 * 1024.0 / image;
}
BENCHMARK(BM_BslWire)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

MV_BENCHMARK_MAIN()
