// Attendance calculation of one month (31 device days) for 1,000, 5,000 and
// 20,000 users with two time-class slots and four punches a day; the
// per-user time ("s_per_user") should stay flat as the user count grows.
// A second benchmark writes the abnormity report of the same month.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ovx/attendance.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Also the length that the packed date arithmetic below counts for every month.
constexpr int kDays = 31;
// Years since 2000 (24), zero-based month (4) and zero-based day (0) packed as if every month had
// 31 days: 292 * 31 * 86400 = 782092800. Adding up to 30 days of 86400 seconds therefore stays in
// May.
const std::uint32_t kStart = ((24u * 12u + 4u) * 31u) * 86400u;  // 2024-05-01

// Little-endian on any host. The caller must keep o + 1 inside the buffer, since operator[] does
// not check.
void put16(Bytes& b, std::size_t o, std::uint16_t v) {
  b[o] = static_cast<std::uint8_t>(v);
  b[o + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[o + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void save(const fs::path& p, const Bytes& b) {
  FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

struct DataSet {
  fs::path dir;
  std::string log, users, depts, classes, rules, out;
};

// Input files for n users, written once per size and kept for the run.
const DataSet& dataSet(int n) {
  // Elements of a std::map never move, so a returned reference stays valid when further sizes are
  // added.
  static std::map<int, DataSet> sets;
  auto it = sets.find(n);
  if (it != sets.end()) return it->second;
  DataSet d;
  // The process id keeps simultaneous runs apart, and Cleanup finds the directories by this same
  // prefix.
  d.dir = fs::temp_directory_path() / ("ovx_bench_att_" + std::to_string(::getpid()) + "_" + std::to_string(n));
  fs::create_directories(d.dir);
  d.log = (d.dir / "log.dat").string();
  d.users = (d.dir / "user.dat").string();
  d.depts = (d.dir / "dept.dat").string();
  d.classes = (d.dir / "class.dat").string();
  d.rules = (d.dir / "rules.dat").string();
  // The trailing slash matters: the report benchmark appends its file name directly to this
  // string.
  d.out = d.dir.string() + "/";

  // Zero filling leaves every field not set below at 0.
  Bytes users(static_cast<std::size_t>(n) * 72, 0);
  for (int u = 0; u < n; ++u) {
    std::size_t o = static_cast<std::size_t>(u) * 72;
    // Users are numbered from 1 in 16 bits, so n must stay within 65535; runMonth asks for the
    // same numbers.
    put16(users, o, static_cast<std::uint16_t>(u + 1));
    std::snprintf(reinterpret_cast<char*>(&users[o + 11]), 24, "User%d", u + 1);
    users[o + 39] = 1;
    put16(users, o + 40, 1);
    put16(users, o + 42, 2);
    std::snprintf(reinterpret_cast<char*>(&users[o + 48]), 24, "%d", u + 1);
  }
  // Two 20-byte records. The second repeats the first one's layout 20 bytes further on: offsets 13
  // and 17 become 33 and 37, giving 8 to 12 and 13 to 17.
  Bytes classes(40, 0);
  put16(classes, 0, 1);
  classes[13] = 8;
  classes[17] = 12;
  put16(classes, 20, 2);
  classes[33] = 13;
  classes[37] = 17;
  Bytes dept(36, 0);
  dept[0] = 1;
  std::snprintf(reinterpret_cast<char*>(&dept[4]), 32, "Dept");
  Bytes rules(136, 0);
  std::snprintf(reinterpret_cast<char*>(&rules[0]), 48, "Bench");
  put32(rules, 60, 3);
  put32(rules, 64, 5);
  put32(rules, 76, 5);
  put32(rules, 96, 480);
  for (int i = 0; i < 4; ++i) put32(rules, 120 + 4 * static_cast<std::size_t>(i), 1);

  // The terminal's order: day by day, punch by punch, all users interleaved.
  const int punches[4] = {7 * 3600 + 58 * 60, 12 * 3600 + 2 * 60, 12 * 3600 + 57 * 60, 17 * 3600 + 5 * 60};
  Bytes log(static_cast<std::size_t>(n) * kDays * 4 * 40, 0);
  std::size_t o = 0;
  for (int day = 0; day < kDays; ++day) {
    for (int p = 0; p < 4; ++p) {
      // o runs on through all three loops and ends at the buffer size, 99,200,000 bytes for 20,000
      // users.
      for (int u = 0; u < n; ++u, o += 40) {
        put16(log, o, static_cast<std::uint16_t>(u + 1));
        // u % 7 spreads users over 0 to 6 seconds, so the first punch falls between 07:58:00 and
        // 07:58:06.
        put32(log, o + 27, kStart + static_cast<std::uint32_t>(day) * 86400u +
                               static_cast<std::uint32_t>(punches[p] + u % 7));
        log[o + 31] = static_cast<std::uint8_t>(p % 2);
      }
    }
  }
  save(d.log, log);
  save(d.users, users);
  save(d.depts, dept);
  save(d.classes, classes);
  save(d.rules, rules);
  // Entered only after the five files are written, so a set found in the map already has its
  // files.
  return sets.emplace(n, d).first->second;
}

// Leaves the calculated month loaded for the caller, which must call SSRfree when done with it.
void runMonth(const DataSet& d, int n) {
  Openattdb(d.log.c_str(), d.users.c_str(), d.depts.c_str(), d.classes.c_str(), d.rules.c_str(),
            d.out.c_str());
  Initssratt();
  // Midnight at the start of the 31st day, not its end.
  const std::uint32_t end = kStart + (kDays - 1) * 86400u;
  for (int u = 1; u <= n; ++u) Calcssruseratt(u, kStart, end);
}

void BM_CalcMonth(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const DataSet& d = dataSet(n);
  for (auto _ : state) {
    runMonth(d, n);
    // Inside the timed loop, so releasing the month is part of the measured cost and the next
    // iteration loads it afresh.
    SSRfree();
  }
  // Inverting the rate n * iterations / time gives seconds per user: 1,000 users, 10 iterations
  // and 2 s make 0.0002.
  state.counters["s_per_user"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_AbnormityReport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const DataSet& d = dataSet(n);
  // Run once before the loop, so the timing covers only the report; the results must stay loaded
  // until the SSRfree after it.
  runMonth(d, n);
  _TAttRules rules{};
  ReadAttRule(&rules);
  const std::string html = d.out + "report.htm";
  for (auto _ : state) {
    OpenHtmFd(12, html.c_str());
    OutAttAbnorhtm(&rules, kStart, kStart + (kDays - 1) * 86400u);
  }
  SSRfree();
  state.counters["s_per_user"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

BENCHMARK(BM_CalcMonth)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AbnormityReport)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Removes the data sets after the run.
struct Cleanup {
  // Runs at process exit, after the map in dataSet has been destroyed, so the directories are
  // found by name and not through the map.
  ~Cleanup() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
      // rfind with position 0 is a starts-with test. The closing underscore keeps process 12 from
      // matching the directories of process 123.
      if (e.path().filename().string().rfind("ovx_bench_att_" + std::to_string(::getpid()) + "_", 0) == 0) {
        fs::remove_all(e.path(), ec);
      }
    }
  }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
