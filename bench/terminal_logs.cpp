// A large attendance log (1,000,000 compact records) downloaded from the
// simulated terminal over loopback TCP and enumerated through the terminal
// API (X_ReadLog, then X_GetLog until the end), side by side with the same
// work done bare in the same iteration: a raw loopback socket moving the
// LZO1X-1 copy of the same bytes and its decompression. Reported: records
// per second, nanoseconds per record, the whole against the bare work
// ("x_raw", of medians; "_best" of the best iterations), the set's sizes,
// and memory: the growth of the peak resident size over the first download
// and enumeration (which includes the terminal's one-time compressed copy,
// reported beside it) and the client's own bytes (bulk buffer and the
// compressed copy it fetches before expanding it).
// The terminal answers the log as prepared bytes, so its own record
// encoding stays out of the figures. Two more benchmarks split the
// enumeration of a held set: through the exported function (one handle
// lookup per record) and through its internal twin on the same object.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "runtime/lzo_buffer.h"
#include "standalone/api/api_logs.h"
#include "standalone/api/terminal_api.h"
#include "bench/raw_loopback.h"
#include "terminal/terminal_sim.h"

namespace {

using bench_support::Bytes;
using bench_support::Clock;
using bench_support::RawLink;
using bench_support::Tally;
using bench_support::secondsSince;

constexpr int kRecords = 1000000;
constexpr size_t kSimBlock = 65528;

void ignoreEvent(int, int, int, intptr_t) {}

long peakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void put(Bytes& b, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A busy terminal's log: 800 users punching a few seconds apart, in runs
// of 800 punches that alternate between a shift change (the users in turn,
// 2 s apart) and punches at random; a long record whenever the time has
// moved 1024 s or more past the last one, short records in between. The
// byte count first. Compact records leave LZO1X-1 no repeats to find: its
// copy is no smaller, so the terminal sends the set plain (lzo_MiB shows
// the copy's size) and neither side has anything to expand.
Bytes compactLog() {
  std::mt19937 rng(20261102);
  Bytes b;
  put(b, 0, 4);
  uint32_t time = 849000000u, base = 0;
  bool haveBase = false;
  for (int i = 0; i < kRecords; ++i) {
    const bool shiftChange = (i / 800) % 2 == 0;
    time += shiftChange ? 2 : 1 + rng() % 6;
    const uint16_t pin = static_cast<uint16_t>(1 + (shiftChange ? i % 800 : rng() % 800));
    const uint8_t codes = shiftChange ? 0x08
                                      : static_cast<uint8_t>(((rng() % 3) << 5) |
                                                             ((1 + rng() % 2) << 3));
    if (haveBase && time - base < 1024) {
      const uint32_t delta = time - base;
      put(b, pin, 2);
      b.push_back(static_cast<uint8_t>(codes | 0x04 | (delta >> 8)));
      b.push_back(static_cast<uint8_t>(delta));
    } else {
      put(b, pin, 2);
      b.push_back(codes);
      b.push_back(0);
      put(b, time, 4);
      base = time;
      haveBase = true;
    }
  }
  const uint32_t n = static_cast<uint32_t>(b.size() - 4);
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  return b;
}

// A log LZO1X-1 finds repeats in: every 1024 s the same 200 users punch in
// the same order and spacing (a long record and 199 short ones whose bytes
// repeat from shift to shift), so the terminal sends the set compressed.
Bytes repeatedShifts() {
  Bytes b;
  put(b, 0, 4);
  uint32_t time = 849000000u;
  for (int i = 0; i < kRecords; ++i) {
    const int slot = i % 200;
    const uint16_t pin = static_cast<uint16_t>(1 + slot);
    if (slot == 0) {
      time += 1024;
      put(b, pin, 2);
      b.push_back(0x08);
      b.push_back(0);
      put(b, time, 4);
    } else {
      const uint32_t delta = static_cast<uint32_t>(slot) * 5;
      put(b, pin, 2);
      b.push_back(static_cast<uint8_t>(0x08 | 0x04 | (delta >> 8)));
      b.push_back(static_cast<uint8_t>(delta));
    }
  }
  const uint32_t n = static_cast<uint32_t>(b.size() - 4);
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  return b;
}

int enumerate(void* h) {
  int n = 0, user = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char a = 0, b = 0;
  while (X_GetLog(h, &user, &a, &b, &year, &month, &day, &hour, &minute, &second) == 1) ++n;
  return n;
}

// Arg 0: the busy terminal's log (sent plain); 1: repeated shifts (sent
// LZO-compressed).
void BM_AttendanceLogCompact(benchmark::State& state) {
  ovx::setLogLevel(ovx::LogLevel::Error);
  const Bytes set = state.range(0) == 0 ? compactLog() : repeatedShifts();
  Bytes packed(ovx::lzoWorstCase(set.size()));
  size_t packedSize = 0;
  if (ovx::lzoCompress(set.data(), set.size(), packed.data(), packed.size(), &packedSize) !=
      ovx::kLzoOk) {
    state.SkipWithError("no compressed copy");
    return;
  }
  packed.resize(packedSize);
  Bytes expanded(set.size());

  ovx::sim::TerminalSim sim;
  sim.setRecording(false);
  sim.setBlockSize(kSimBlock);
  sim.setAttLogBytes(set);
  ovx::sim::TerminalSimOptions o;
  o.tcpPort = 0;
  std::string error;
  if (!sim.start(o, &error)) {
    state.SkipWithError("no terminal");
    return;
  }
  void* h = X_Connect_NETEX("127.0.0.1", sim.tcpPort(), ignoreEvent, 0, 0);
  if (h == nullptr) {
    state.SkipWithError("no connection");
    return;
  }
  RawLink link;

  Tally ours, download, bare;
  long rssBefore = peakRssKiB(), rssGrowth = -1;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (X_ReadLog(h, 1) != 1) {
      state.SkipWithError("download failed");
      break;
    }
    const double fetched = secondsSince(start);
    const int n = enumerate(h);
    const double all = secondsSince(start);
    if (n != kRecords) {
      state.SkipWithError("wrong record count");
      break;
    }
    if (rssGrowth < 0) rssGrowth = peakRssKiB() - rssBefore;
    state.SetIterationTime(all);
    ours.add(all);
    download.add(fetched);

    const auto rawStart = Clock::now();
    size_t out = 0;
    if (link.transfer(packed) < 0 ||
        ovx::lzoDecompress(link.received(), packed.size(), expanded.data(), expanded.size(),
                           &out) != ovx::kLzoOk ||
        out != set.size()) {
      state.SkipWithError("bare transfer failed");
      break;
    }
    bare.add(secondsSince(rawStart));
  }
  const size_t bulk = static_cast<ovx::TerminalApi*>(h)->bulkBuffer.size();
  X_Close(h);
  sim.stop();
  state.counters["records_per_s"] = kRecords / ours.median();
  state.counters["ns_per_record"] = ours.median() * 1e9 / kRecords;
  state.counters["enumerate_ns_per_record"] = (ours.median() - download.median()) * 1e9 / kRecords;
  state.counters["download_ms"] = download.median() * 1e3;
  state.counters["bare_ms"] = bare.median() * 1e3;
  state.counters["x_raw"] = ours.median() / bare.median();
  state.counters["x_raw_best"] = ours.best / bare.best;
  state.counters["set_MiB"] = static_cast<double>(set.size()) / (1 << 20);
  state.counters["lzo_MiB"] = static_cast<double>(packedSize) / (1 << 20);
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(rssGrowth) / 1024;
  // The client holds the bulk buffer and, while it expands it, the
  // compressed copy (a copy no smaller than the set travels plain).
  const size_t copy = packedSize < set.size() ? packedSize : 0;
  state.counters["client_MiB"] = static_cast<double>(bulk + copy) / (1 << 20);
}

// A terminal holding the log and a handle that has downloaded it once.
struct Held {
  Held() {
    ovx::setLogLevel(ovx::LogLevel::Error);
    sim.setRecording(false);
    sim.setBlockSize(kSimBlock);
    sim.setAttLogBytes(compactLog());
    ovx::sim::TerminalSimOptions o;
    o.tcpPort = 0;
    std::string error;
    if (sim.start(o, &error)) h = X_Connect_NETEX("127.0.0.1", sim.tcpPort(), ignoreEvent, 0, 0);
    ok = h != nullptr && X_ReadLog(h, 1) == 1;
  }
  ~Held() {
    if (h != nullptr) X_Close(h);
    sim.stop();
  }
  // Back to the first record without a download.
  void rewind() {
    auto* api = static_cast<ovx::TerminalApi*>(h);
    api->attLogCursor = api->attLogStart;
    api->attLogHaveBase = false;
  }
  ovx::sim::TerminalSim sim;
  void* h = nullptr;
  bool ok = false;
};

void BM_EnumerateHeldExported(benchmark::State& state) {
  Held t;
  if (!t.ok) {
    state.SkipWithError("no terminal");
    return;
  }
  for (auto _ : state) {
    t.rewind();
    if (enumerate(t.h) != kRecords) {
      state.SkipWithError("wrong record count");
      return;
    }
  }
  state.counters["ns_per_record"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
}

void BM_EnumerateHeldInternal(benchmark::State& state) {
  Held t;
  if (!t.ok) {
    state.SkipWithError("no terminal");
    return;
  }
  auto& api = *static_cast<ovx::TerminalApi*>(t.h);
  for (auto _ : state) {
    t.rewind();
    int n = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ovx::AttLogEntry e;
    while (ovx::nextAttLog(api, &e) == 1) {
      ovx::putLogTime(e.time, &year, &month, &day, &hour, &minute, &second);
      ++n;
    }
    benchmark::DoNotOptimize(year);
    if (n != kRecords) {
      state.SkipWithError("wrong record count");
      return;
    }
  }
  state.counters["ns_per_record"] =
      benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
}

}  // namespace

// The end-to-end benchmark first: its first case's peak-memory growth is
// measured from a process that has held no log yet (the second case's
// growth comes on top of the first's peak).
BENCHMARK(BM_AttendanceLogCompact)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_EnumerateHeldExported)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EnumerateHeldInternal)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
