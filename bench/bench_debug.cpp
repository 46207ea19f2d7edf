// COM debug polling of 500 outputs against a debug-port stand-in on a
// pseudo-terminal: bytes on the wire per value, and values per second, both
// as the software manages them and as the line rate allows. A line at
// 57600 bit/s (8N1) carries 5760 bytes a second, at 38400 bit/s 3840; every
// value is one request and its reply, one after the other. The
// pseudo-terminal has no such limit, so the measured rate is the link's and
// the stand-in's own cost.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <chrono>

#include "DebugStandIn.h"
#include "project/Factory.h"
#include "model/Project.h"
#include "online/DebugThreadCom.h"

namespace mv {
namespace {

constexpr int kOutputs = 500;

void PollOutputs(benchmark::State& state, DebugDialect dialect, int baud, int speedCode) {
  TProject p;
  p.Settings.PlatformId = dialect == DebugDialect::Binary ? 1 : 0;
  std::vector<uint16_t> blocks;
  for (int i = 0; i < kOutputs; ++i) {
    auto r = CreateBlockAsDialog(p, "TRIG", "t" + std::to_string(i), "", 0);
    blocks.push_back(r.addr);
  }
  auto items = DebugPollItems(p, blocks, true);
  if (items.size() != kOutputs) {
    state.SkipWithError(("the poll list holds " + std::to_string(items.size()) + " outputs, not 500").c_str());
    return;
  }
  test::DebugStandIn plc(dialect, baud);
  // Values of every length: the text dialect's replies carry 1 to 4 digits.
  uint32_t x = 12345;
  for (const auto& it : items) {
    x = x * 1103515245u + 12345u;
    plc.Set(it.addr, it.num, static_cast<uint16_t>(x >> 16));
  }
  plc.Start();
  DebugLinkConfig cfg;
  cfg.device = plc.Device();
  cfg.port = plc.Device();
  cfg.dialect = dialect;
  cfg.speedCode = speedCode;
  cfg.periodMs = 0;  // rounds back to back
  TDebugThreadCom link(cfg);
  link.SetPollList(items, false);
  link.Start();
  auto nextRound = [&](uint64_t& seen) {
    for (;;) {
      link.WaitUpdate(100);
      DebugUpdate u = link.Take();
      if (u.rounds > seen) {
        seen = u.rounds;
        return;
      }
    }
  };
  uint64_t seen = 0;
  nextRound(seen);  // the port is open and the first round done
  DebugLinkStats before = link.Stats();
  uint64_t repliedBefore = plc.BytesSent();
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    nextRound(seen);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    total += s;
    state.SetIterationTime(s);
  }
  DebugLinkStats after = link.Stats();
  uint64_t replied = plc.BytesSent() - repliedBefore;
  link.Stop();
  const double values = static_cast<double>(after.valid - before.valid);
  if (values <= 0) {
    state.SkipWithError("no value arrived");
    return;
  }
  const double out = static_cast<double>(after.bytesOut - before.bytesOut);
  // What the controller sent: a line end the link discards unread was on the wire too.
  const double in = static_cast<double>(replied);
  // A busy machine makes the link time out and ask again now and then: the
  // retries are counted, and the bytes they cost stay in the figures.
  state.counters["retries"] = static_cast<double>((after.tries - before.tries) - (after.valid - before.valid));
  const double lineBytesPerSecond = baud / 10.0;
  state.counters["out_per_value"] = out / values;
  state.counters["in_per_value"] = in / values;
  state.counters["bytes_per_value"] = (out + in) / values;
  state.counters["values_per_s"] = kOutputs * static_cast<double>(state.iterations()) / total;
  state.counters["line_values_per_s"] = lineBytesPerSecond / ((out + in) / values);
  state.counters["line_s_per_round"] = kOutputs * ((out + in) / values) / lineBytesPerSecond;
}

void TextAt57600(benchmark::State& state) { PollOutputs(state, DebugDialect::Text, 57600, kSpeed57600); }
void BinaryAt38400(benchmark::State& state) { PollOutputs(state, DebugDialect::Binary, 38400, kSpeed38400); }
BENCHMARK(TextAt57600)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryAt38400)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mv

MV_BENCHMARK_MAIN()
