// The transfer paths of the COM loaders on a pseudo-terminal: bytes on the
// wire per payload byte, and the time the software takes beyond the pauses
// the sequences prescribe. A real line at 115200 bit/s (8N1) carries 11,520
// bytes a second; the pseudo-terminal has no such limit, so the measured
// time is the loader's and the stand-in's own cost.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <chrono>

#include "I7188StandIn.h"
#include "LoaderHome.h"
#include "load_i7188/ComLoaders.h"
#include "model/Project.h"
#include "RecordingSink.h"
#include "platform/OperationSink.h"

namespace mv {
namespace {

constexpr double kLineBytesPerSecond = 11520.0;
constexpr size_t kPayload = 64 * 1024;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(benchmark::State& state, uint64_t wire, uint64_t payload, double seconds) {
  state.counters["wire_per_payload"] = static_cast<double>(wire) / static_cast<double>(payload);
  state.counters["line_s"] = static_cast<double>(wire) / kLineBytesPerSecond;
  state.counters["own_us_per_KB"] = seconds * 1e6 / (static_cast<double>(payload) / 1024.0);
  state.SetBytesProcessed(static_cast<int64_t>(payload) * state.iterations());
}

// MiniOS7 "load": 260-byte blocks (256 data bytes), each acknowledged.
void MiniOsLoadBlocks(benchmark::State& state) {
  test::LoaderHome h;
  TProject p;
  RecordingSink sink;
  LoaderConsole c(h.folder(), p, sink);
  test::PtyController plc(test::PtyController::Os::MiniOs7v1);
  plc.Start();
  c.SetPort(plc.Device());
  if (!bench::FixtureIs(state, c.Open(kSpeed115200), "the stand-in's port did not open")) return;
  c.SetReadTimeouts(3000, 3000);
  TLoaderA7188xa loader(c);
  const std::string data = test::LoaderHome::ZivBinary(kPayload);
  const std::string header = MiniOsHeader("ziv.exe", kPayload, {2024, 1, 1, 0, 0, 0});
  uint64_t wire = 0;
  double total = 0;
  for (auto _ : state) {
    c.Send("load\r");
    std::string said;
    c.WaitFor(3000, "download file!\r\n", said);
    uint64_t before = c.Port().BytesWritten();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = loader.SendLoadBlocks(header, data);
    double s = Seconds(std::chrono::steady_clock::now() - t0);
    if (!ok) state.SkipWithError("transfer failed");
    wire = c.Port().BytesWritten() - before;
    total += s;
    state.SetIterationTime(s);
  }
  Report(state, wire, kPayload, total / static_cast<double>(state.iterations()));
  c.Close();
}
BENCHMARK(MiniOsLoadBlocks)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ROM-DOS disk image: "S", length, up to 255 data bytes, sum; each acknowledged.
void RomDosImageBlocks(benchmark::State& state) {
  test::LoaderHome h;
  TProject p;
  RecordingSink sink;
  LoaderConsole c(h.folder(), p, sink);
  test::PtyController plc(test::PtyController::Os::RomDos);
  plc.Start();
  c.SetPort(plc.Device());
  if (!bench::FixtureIs(state, c.Open(kSpeed57600), "the stand-in's port did not open")) return;
  std::string said;
  c.Send("torom.exe\r");
  c.WaitFor(1000, "7188.exe)", said);
  c.SetReadTimeouts(3000, 3000);
  TLoaderA7188 loader(c);
  const std::string image = test::LoaderHome::ZivBinary(kPayload);
  uint64_t wire = 0;
  double total = 0;
  for (auto _ : state) {
    uint64_t before = c.Port().BytesWritten();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = loader.SendImage(image);
    double s = Seconds(std::chrono::steady_clock::now() - t0);
    if (!ok) state.SkipWithError("transfer failed");
    wire = c.Port().BytesWritten() - before;
    total += s;
    state.SetIterationTime(s);
  }
  Report(state, wire, kPayload, total / static_cast<double>(state.iterations()));
  c.Close();
}
BENCHMARK(RomDosImageBlocks)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Hot load: the "U" command, then stuffed frames of up to 230 bytes, each
// answered by 7 bytes. The prescribed pause is the 50 ms purge before the
// upload command.
void HotLoadFrames(benchmark::State& state) {
  test::LoaderHome h;
  h.Write("DiskPLC/ziv.exe", test::LoaderHome::ZivBinary(kPayload));
  TProject p;
  RecordingSink sink;
  LoaderConsole c(h.folder(), p, sink);
  test::PtyController plc(test::PtyController::Os::MiniOs7v1, true);
  plc.Start();
  c.SetPort(plc.Device());
  if (!bench::FixtureIs(state, c.Open(kSpeed57600), "the stand-in's port did not open")) return;
  c.SetReadTimeouts(2000, 2000);
  TLoaderA7188xa loader(c);
  uint64_t wire = 0;
  double total = 0;
  for (auto _ : state) {
    uint64_t before = c.Port().BytesWritten();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = loader.UploadFile(h / "DiskPLC/ziv.exe");
    double s = Seconds(std::chrono::steady_clock::now() - t0) - 0.050;
    if (!ok) state.SkipWithError("transfer failed");
    wire = c.Port().BytesWritten() - before;
    total += s;
    state.SetIterationTime(s);
  }
  Report(state, wire, kPayload, total / static_cast<double>(state.iterations()));
  c.Close();
}
BENCHMARK(HotLoadFrames)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mv

MV_BENCHMARK_MAIN()
