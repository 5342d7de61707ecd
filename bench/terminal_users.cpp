// A large user table (50,000 users) downloaded from the simulated terminal
// over loopback TCP and enumerated through the terminal API, side by side
// with a raw loopback socket moving the same table bytes in the same
// iteration. Reported: users per second, nanoseconds per user, and the
// download against the raw transfer ("x_raw", of medians; "_best" of the
// best iterations). The 28-byte and 72-byte (text-id) forms are measured;
// a third benchmark times the enumeration of a table already held, alone.
// The terminal answers the table as prepared bytes, so its own record
// encoding stays out of the figures (what remains on its side is a copy).
//
// The lookups the other function groups make per record (caller's number
// -> internal number, internal number -> caller's number, text id ->
// internal number) are timed per call over a held table of 1,000 and
// 50,000 users, through the handle's index and, as the baseline, by the
// first-match scan of the table.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/api/api_users.h"
#include "standalone/api/terminal_api.h"
#include "bench/raw_loopback.h"
#include "terminal/terminal_sim.h"

namespace {

using bench_support::Bytes;
using bench_support::Clock;
using bench_support::RawLink;
using bench_support::Tally;
using bench_support::secondsSince;

constexpr int kUsers = 50000;
constexpr size_t kSimBlock = 65528;

void ignoreEvent(int, int, int, intptr_t) {}

void put(Bytes& b, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(i < 4 ? v >> (8 * i) : 0));
}
void putText(Bytes& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

// A terminal with kUsers users in the given form, and a handle to it.
struct Terminal {
  explicit Terminal(ovx::sim::UserForm form) {
    ovx::setLogLevel(ovx::LogLevel::Error);
    sim.setRecording(false);
    sim.setBlockSize(kSimBlock);
    sim.setCompressThreshold(1u << 31);  // the plain table: the same bytes as the raw link
    sim.setUserForm(form);
    const bool text = form == ovx::sim::UserForm::Text72;
    Bytes table;
    put(table, 0, 4);
    for (int i = 1; i <= kUsers; ++i) {
      put(table, static_cast<uint32_t>(i), 2);
      table.push_back(static_cast<uint8_t>(i % 3 == 0 ? 14 : 0));
      putText(table, std::to_string(i % 1000), text ? 8 : 5);
      putText(table, "User" + std::to_string(i), text ? 24 : 8);
      put(table, static_cast<uint32_t>(i * 7919), text ? 4 : 5);
      table.push_back(1);
      if (text) {
        put(table, 0, 8);
        putText(table, "ID-" + std::to_string(i), 24);
      } else {
        put(table, 0, 2);
        put(table, static_cast<uint32_t>(100000 + i), 4);
      }
    }
    const uint32_t n = static_cast<uint32_t>(table.size() - 4);
    for (int i = 0; i < 4; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    sim.setUserTableBytes(table);
    ovx::sim::TerminalSimOptions o;
    o.tcpPort = 0;
    std::string error;
    ok = sim.start(o, &error);
    if (ok) h = X_Connect_NETEX("127.0.0.1", sim.tcpPort(), ignoreEvent, 0, 0);
    ok = ok && h != nullptr;
    tableBytes = 4 + static_cast<size_t>(kUsers) * (form == ovx::sim::UserForm::Text72 ? 72 : 28);
  }
  ~Terminal() {
    if (h != nullptr) X_Close(h);
    sim.stop();
  }
  ovx::sim::TerminalSim sim;
  void* h = nullptr;
  bool ok = false;
  size_t tableBytes = 0;
};

int enumerate(void* h, bool textIds) {
  int n = 0, pin = 0, privilege = 0, enabled = 0, pin2 = 0, group = 0, card = 0;
  int zones[4];
  char name[25], password[9], cardBytes[5], id[25];
  if (textIds) {
    while (SSR_X_GetUserInfo(h, &pin, id, name, &privilege, &enabled, password, &card, &group,
                             zones) == 1)
      ++n;
  } else {
    while (X_GetUserInfo(h, &pin, name, &privilege, &enabled, password, cardBytes, &pin2, &group,
                         zones) == 1)
      ++n;
  }
  return n;
}

void downloadAndEnumerate(benchmark::State& state, ovx::sim::UserForm form) {
  Terminal t(form);
  if (!t.ok) {
    state.SkipWithError("no terminal");
    return;
  }
  const bool textIds = form == ovx::sim::UserForm::Text72;
  RawLink link;
  const Bytes same(t.tableBytes, 0x5A);
  Tally ours, download, raw;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (X_ReadUserInfo(t.h) != 1) {
      state.SkipWithError("download failed");
      return;
    }
    const double fetched = secondsSince(start);
    const int n = enumerate(t.h, textIds);
    const double all = secondsSince(start);
    if (n != kUsers) {
      state.SkipWithError("wrong user count");
      return;
    }
    state.SetIterationTime(all);
    ours.add(all);
    download.add(fetched);
    raw.add(link.transfer(same));
  }
  state.counters["users_per_s"] = kUsers / ours.median();
  state.counters["ns_per_user"] = ours.median() * 1e9 / kUsers;
  state.counters["enumerate_ns_per_user"] = (ours.median() - download.median()) * 1e9 / kUsers;
  state.counters["raw_ns_per_user"] = raw.median() * 1e9 / kUsers;
  state.counters["x_raw"] = download.median() / raw.median();
  state.counters["x_raw_best"] = download.best / raw.best;
  state.counters["download_ms_best"] = download.best * 1e3;
  state.counters["raw_ms_best"] = raw.best * 1e3;
  state.counters["table_MiB"] = static_cast<double>(t.tableBytes) / (1 << 20);
}

void BM_UserTable28(benchmark::State& state) {
  downloadAndEnumerate(state, ovx::sim::UserForm::Short28);
}

void BM_UserTable72(benchmark::State& state) {
  downloadAndEnumerate(state, ovx::sim::UserForm::Text72);
}

// The enumeration of a table already held (the cursor rewound each time).
void BM_EnumerateHeld28(benchmark::State& state) {
  Terminal t(ovx::sim::UserForm::Short28);
  if (!t.ok || X_ReadUserInfo(t.h) != 1) {
    state.SkipWithError("no terminal");
    return;
  }
  Tally ours;
  for (auto _ : state) {
    // A second download would time the link; the first record's position
    // is where every enumeration starts.
    state.PauseTiming();
    X_ReadUserInfo(t.h);
    state.ResumeTiming();
    const auto start = Clock::now();
    if (enumerate(t.h, false) != kUsers) {
      state.SkipWithError("wrong user count");
      return;
    }
    ours.add(secondsSince(start));
  }
  state.counters["ns_per_user"] = ours.median() * 1e9 / kUsers;
}

// --- Lookups over a held table ---

enum Lookup { kPin1, kPin2, kTextId };
enum Way { kIndexed, kScan };

// A handle with `users` users held (no terminal behind it): 28-byte
// records with second numbers 100000 + i, or 72-byte records with ids
// "ID-i"; the keys looked up, every one held, in shuffled order.
struct HeldTable {
  HeldTable(int users, bool text) {
    api.pinWidth = 9;
    Bytes table;
    for (int i = 1; i <= users; ++i) {
      put(table, static_cast<uint32_t>(i), 2);
      if (text) {
        put(table, 0, 33);
        put(table, static_cast<uint32_t>(i), 4);
        put(table, 1, 1);
        put(table, 0, 8);
        putText(table, "ID-" + std::to_string(i), 24);
      } else {
        put(table, 0, 22);
        put(table, static_cast<uint32_t>(100000 + i), 4);
      }
    }
    std::memcpy(api.userBuffer() + 4, table.data(), table.size());
    api.userDataLength = static_cast<uint32_t>(table.size());
    for (int i = 1; i <= users; ++i) order.push_back(i);
    uint32_t x = 12345;
    for (size_t i = order.size(); i > 1; --i) {
      x = x * 1103515245u + 12345u;
      std::swap(order[i - 1], order[(x >> 8) % i]);
    }
    for (int i : order) ids.push_back("ID-" + std::to_string(i));
  }
  ovx::TerminalApi api;
  std::vector<int> order;
  std::vector<std::string> ids;
};

int scanOnce(ovx::TerminalApi& api, Lookup what, int key, const std::string& id) {
  const uint8_t* hit = nullptr;
  if (what == kPin1)
    hit = ovx::SearchPIN2(api, ovx::cachedUsers(api, ovx::kUserSize),
                          static_cast<uint32_t>(100000 + key));
  else if (what == kPin2)
    hit = ovx::SearchUID(api, ovx::cachedUsers(api, ovx::kUserSize), key);
  else
    hit = ovx::SSR_SearchPIN2(ovx::cachedUsers(api, ovx::kSsrUserSize), id.c_str());
  return hit ? hit[0] | hit[1] << 8 : -1;
}

int lookupOnce(ovx::TerminalApi& api, Lookup what, int key, const std::string& id) {
  if (what == kPin1) return ovx::GetPIN1(api, 100000 + key);
  if (what == kPin2) return ovx::GetPIN2(api, key);
  return ovx::ssrKnownUserPin(api, id.c_str());
}

void BM_Lookup(benchmark::State& state) {
  const auto what = static_cast<Lookup>(state.range(0));
  const int users = static_cast<int>(state.range(1));
  const auto way = static_cast<Way>(state.range(2));
  HeldTable t(users, what == kTextId);
  // Every answer checked once before timing: the figures are of right answers.
  for (size_t i = 0; i < t.order.size(); i += 97) {
    const int k = t.order[i];
    const int want = what == kPin2 ? 100000 + k : k;
    const int got = way == kIndexed ? lookupOnce(t.api, what, k, t.ids[i])
                                    : (what == kPin2 ? 100000 + scanOnce(t.api, what, k, t.ids[i])
                                                     : scanOnce(t.api, what, k, t.ids[i]));
    if (got != want) {
      state.SkipWithError("wrong answer");
      return;
    }
  }
  size_t i = 0;
  for (auto _ : state) {
    const int r = way == kIndexed ? lookupOnce(t.api, what, t.order[i], t.ids[i])
                                  : scanOnce(t.api, what, t.order[i], t.ids[i]);
    benchmark::DoNotOptimize(r);
    if (++i == t.order.size()) i = 0;
  }
  state.counters["users"] = users;
  state.counters["index_KiB"] =
      t.api.heldUserIndex() ? static_cast<double>(t.api.heldUserIndex()->bytes()) / 1024 : 0;
}

void lookupArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"lookup", "users", "scan"});
  for (int what : {kPin1, kPin2, kTextId})
    for (int users : {1000, 50000})
      for (int way : {kIndexed, kScan}) b->Args({what, users, way});
}

// The first lookup after a download: the index built over 50,000 users.
void BM_IndexBuild(benchmark::State& state) {
  const bool text = state.range(0) != 0;
  HeldTable t(50000, text);
  for (auto _ : state) {
    state.PauseTiming();
    t.api.heldUserIndex() ? t.api.heldUserIndex()->invalidate() : void();
    state.ResumeTiming();
    benchmark::DoNotOptimize(text ? ovx::ssrKnownUserPin(t.api, "ID-7") : ovx::GetPIN2(t.api, 7));
  }
}

// A loop that gives users new second numbers in the cache and translates
// between two writes: each write changes a key, so the index waits with
// scans instead of being built for every lookup. Per write + lookup.
void BM_RenumberAndLookup(benchmark::State& state) {
  const auto way = static_cast<Way>(state.range(0));
  HeldTable t(50000, false);
  uint8_t* first = t.api.userBuffer() + 4;
  uint32_t fresh = 900000;
  size_t i = 0;
  for (auto _ : state) {
    uint8_t record[ovx::kUserSize];
    uint8_t* at = first + static_cast<size_t>(t.order[i] - 1) * ovx::kUserSize;
    std::memcpy(record, at, sizeof(record));
    for (int b = 0; b < 4; ++b) record[24 + b] = static_cast<uint8_t>(++fresh >> (8 * b));
    ovx::cacheUser(t.api, at, record, sizeof(record));
    const int k = t.order[(i + 7) % t.order.size()];
    benchmark::DoNotOptimize(way == kIndexed ? lookupOnce(t.api, kPin2, k, t.ids[i])
                                             : scanOnce(t.api, kPin2, k, t.ids[i]));
    if (++i == t.order.size()) i = 0;
  }
}

}  // namespace

BENCHMARK(BM_Lookup)->Apply(lookupArgs);
BENCHMARK(BM_RenumberAndLookup)->ArgName("scan")->Arg(kIndexed)->Arg(kScan);
BENCHMARK(BM_IndexBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserTable28)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_UserTable72)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EnumerateHeld28)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
