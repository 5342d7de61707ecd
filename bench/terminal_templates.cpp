// Lookups in a large held template set (50,000 users, two fingers each,
// downloaded from the simulated terminal over loopback TCP with the
// large-set read): through the quick index, side by side with the scan of
// the records that a set without a valid index gets. Reported: lookups per
// second and the scan's time against the index's ("x_index", per lookup).
// A second benchmark times the index build over the held set.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/api/terminal_api.h"
#include "terminal/terminal_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kUsers = 50000;
constexpr int kFingers = 2;
constexpr size_t kTemplateBytes = 200;

void ignoreEvent(int, int, int, intptr_t) {}

// The terminal with the set, one handle that downloaded it.
struct HeldSet {
  HeldSet() {
    ovx::setLogLevel(ovx::LogLevel::Error);
    for (int pin = 1; pin <= kUsers; ++pin)
      for (int f = 0; f < kFingers; ++f) {
        ovx::sim::TerminalTemplate t;
        t.pin = static_cast<uint16_t>(pin);
        t.finger = static_cast<uint8_t>(f);
        t.data.assign(kTemplateBytes, static_cast<uint8_t>(pin + f));
        sim.addTemplate(t);
      }
    ovx::sim::TerminalSimOptions o;
    o.tcpPort = 0;
    std::string error;
    ok = sim.start(o, &error);
    if (ok) h = X_Connect_NETEX("127.0.0.1", sim.tcpPort(), ignoreEvent, 0, 0);
    ok = ok && h != nullptr && X_ReadTempData(h) == 1 && api().quickIndexState == 1;
  }
  ~HeldSet() {
    if (h != nullptr) X_Close(h);
    sim.stop();
  }
  ovx::TerminalApi& api() { return *static_cast<ovx::TerminalApi*>(h); }
  ovx::sim::TerminalSim sim;
  void* h = nullptr;
  bool ok = false;
};

HeldSet& held() {
  static HeldSet set;
  return set;
}

// `count` lookups of random users and fingers; seconds taken, or < 0.
double lookups(void* h, int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> user(1, kUsers), finger(0, kFingers - 1);
  std::vector<unsigned char> buf(2048);
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    int length = static_cast<int>(buf.size()), flag = 0;
    const std::string u = std::to_string(user(rng));
    if (X_QueryUserTempEx(h, u.c_str(), finger(rng), &flag, buf.data(), &length) != 1 ||
        length != static_cast<int>(kTemplateBytes))
      return -1;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_LookupIndexAgainstScan(benchmark::State& state) {
  HeldSet& s = held();
  if (!s.ok) {
    state.SkipWithError("set download failed");
    return;
  }
  constexpr int kIndexed = 2000, kScanned = 20;
  double indexTotal = 0, scanTotal = 0;
  uint32_t seed = 1;
  for (auto _ : state) {
    s.api().quickIndexState = 1;
    const double index = lookups(s.h, kIndexed, seed);
    s.api().quickIndexState = 0;
    const double scan = lookups(s.h, kScanned, seed++);
    s.api().quickIndexState = 1;
    if (index < 0 || scan < 0) {
      state.SkipWithError("lookup failed");
      return;
    }
    indexTotal += index / kIndexed;
    scanTotal += scan / kScanned;
    state.SetIterationTime(index + scan);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["index_ns"] = indexTotal / n * 1e9;
  state.counters["scan_ns"] = scanTotal / n * 1e9;
  state.counters["x_index"] = scanTotal / indexTotal;
}

void BM_BuildIndex(benchmark::State& state) {
  HeldSet& s = held();
  if (!s.ok) {
    state.SkipWithError("set download failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(InitQuickUserTempEx(s.h));
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(kUsers) * kFingers, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_LookupIndexAgainstScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
