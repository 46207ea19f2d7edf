// Tag bus: decoding throughput of change pages, and whole poll cycles with
// 100,000 tags of mixed types against a stand-in server on loopback.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstring>
#include <memory>
#include <vector>

#include "online/ByteBuf.h"
#include "online/JtbustcpClient.h"
#include "standin/JtbusServer.h"

namespace {

using namespace mv;

// A change page as the server sends it: about 8000 bytes of values for
// consecutive positions, with a marker now and then, types mixed.
struct Page {
  std::vector<uint8_t> bytes;
  int values = 0;
};

Page MakePage(int tags) {
  Page p;
  std::vector<uint8_t>& b = p.bytes;
  b.assign(9, 0);  // first, count, next
  standin::ServedTag t;
  for (int pos = 0; pos < tags && b.size() < 8000; ++pos) {
    if (pos % 97 == 5) {  // a gap: the next value carries a marker
      ++pos;
      b.insert(b.end(), {0xFE, static_cast<uint8_t>(pos >> 8), static_cast<uint8_t>(pos)});
    }
    t.type = 1 + pos % 5;
    t.i = pos * 37 - 1000;
    t.d = pos * 0.25;
    t.s = "value " + std::to_string(pos);
    standin::wire::PutValue(b, t);
    ++p.values;
  }
  b[5] = static_cast<uint8_t>(p.values);
  b[4] = static_cast<uint8_t>(p.values >> 8);
  return p;
}

void BM_DecodeChangePage(benchmark::State& state) {
  const int kTags = 4000;
  TMutex mutex("bench");
  std::vector<std::unique_ptr<TTagRW>> tags;
  for (int i = 0; i < kTags; ++i) tags.push_back(CreateTagRW(1 + i % 5, "t" + std::to_string(i), &mutex));
  Page page = MakePage(kTags);
  TByteBuf in(16000);
  for (auto _ : state) {
    in.PrepareInput(static_cast<int>(page.bytes.size()));
    std::memcpy(in.Data(), page.bytes.data(), page.bytes.size());
    uint32_t pos = in.Read24();
    uint32_t count = in.Read24();
    in.Read24();
    for (uint32_t j = 0; j < count; ++j) {
      if (in.PeekByte() == kMarker16) {
        in.ReadByte();
        pos = in.ReadWord();
      }
      in.ReadValue(*tags[pos]);
      ++pos;
    }
    benchmark::DoNotOptimize(tags[0].get());
  }
  state.SetItemsProcessed(state.iterations() * page.values);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.bytes.size()));
  state.counters["values_per_page"] = page.values;
}
BENCHMARK(BM_DecodeChangePage);

// 100,000 tags of the five types on a stand-in server; the client without
// its thread runs one cycle per iteration. Arg 1: every value changes
// before each cycle; 0: nothing changes (the fixed cost of a cycle); 2:
// every value changes and 1,000 writes go out.
class Loopback {
 public:
  static constexpr int kTags = 100000;
  Loopback() {
    {
      std::lock_guard<std::mutex> g(store.Mutex());
      for (int i = 0; i < kTags; ++i) store.Add("Plant.Unit" + std::to_string(i / 100) + ".Tag" + std::to_string(i), 1 + i % 5, std::to_string(i));
    }
    server.Start(0);
    client.host = "127.0.0.1";
    client.port = static_cast<uint16_t>(server.Port());
    client.pollThread = false;
    auto t0 = std::chrono::steady_clock::now();
    ok = client.Connect();
    connectMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  standin::TagStore store;
  standin::JtbusServer server{store};
  TJtbustcpClient client;
  bool ok = false;
  double connectMs = 0;
};

void BM_PollCycle100k(benchmark::State& state) {
  static Loopback lb;
  if (!bench::FixtureIs(state, lb.ok && lb.client.Tags().Count() == Loopback::kTags,
                        "the client did not connect to 100,000 tags"))
    return;
  const int mode = static_cast<int>(state.range(0));
  uint64_t step = 0;
  double wait = 0, decode = 0, encode = 0, server = 0;
  int64_t frames = 0, bytesIn = 0, values = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (mode >= 1) {
      std::lock_guard<std::mutex> g(lb.store.Mutex());
      lb.store.Drift(++step);
      // Texts change too, so every value of the list is in the cycle.
      for (int i = 4; i < Loopback::kTags; i += 5) lb.store.SetText(i, "text " + std::to_string(step + static_cast<uint64_t>(i)));
    }
    if (mode == 2)
      for (int i = 0; i < 1000; ++i) lb.client.Tags().Items(i * 97)->WriteInt(static_cast<int32_t>(step) + i);
    int64_t busy0 = lb.server.busyNs.load();
    state.ResumeTiming();
    if (!lb.client.Cycle()) {
      state.SkipWithError("cycle failed");
      return;
    }
    state.PauseTiming();
    const auto& s = lb.client.LastCycle();
    wait += s.waitMs;
    decode += s.decodeMs;
    encode += s.encodeMs;
    frames += s.frames;
    bytesIn += s.bytesIn;
    values += s.values;
    server += static_cast<double>(lb.server.busyNs.load() - busy0) / 1e6;
    state.ResumeTiming();
  }
  double n = static_cast<double>(state.iterations());
  state.counters["values"] = static_cast<double>(values) / n;
  state.counters["frames"] = static_cast<double>(frames) / n;
  state.counters["kB_in"] = static_cast<double>(bytesIn) / n / 1024.0;
  state.counters["wait_ms"] = wait / n;
  state.counters["server_ms"] = server / n;
  state.counters["decode_ms"] = decode / n;
  state.counters["encode_ms"] = encode / n;
  state.counters["connect_ms"] = lb.connectMs;
}
BENCHMARK(BM_PollCycle100k)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

MV_BENCHMARK_MAIN()
