// String list at 1,000 / 10,000 / 100,000 entries: adding, lookups by name
// and by whole text, and splitting one text, with std::unordered_map doing
// the same lookups in the same run as the baseline. Per-entry cost is
// 1 / items_per_second; the run ends with a table of ns per lookup of ours
// at 1,000 and 100,000 entries beside the map's at 100,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "runtime/strlist.h"

namespace {

namespace sl = ovx::sl;

struct Data {
  std::vector<std::string> names, texts;
  std::vector<std::string> shuffledNames;  // the names in a random order
  std::string joined;  // all texts separated by ","
};

const Data& data(int n) {
  static std::unordered_map<int, Data> cache;
  Data& d = cache[n];
  if (d.names.empty()) {
    for (int i = 0; i < n; ++i) {
      d.names.push_back("field" + std::to_string(i * 7919 % 1000003));
      d.texts.push_back(d.names.back() + "=value" + std::to_string(i));
      d.joined += d.texts.back();
      if (i + 1 < n) d.joined += ',';
    }
    d.shuffledNames = d.names;
    std::shuffle(d.shuffledNames.begin(), d.shuffledNames.end(), std::mt19937(42));
  }
  return d;
}

// Bytes the list holds per entry: the record and its private tables, both
// arrays, both chains, both hash arrays and the arena.
double bytesPerEntry(const _strList_* list, int n) {
  const double perSlot = 2 * sizeof(char*) + 4 * sizeof(int);
  const uint32_t buckets = sl::bucketCount(list);
  const double tables = buckets > SL_HASH_BUCKETS ? 4.0 * sizeof(int) * buckets : 0.0;
  return (sizeof(_strList_) + perSlot * list->capacity + list->arenaSize + tables) / n;
}

ovx::StrListPtr filled(const Data& d) {
  ovx::StrListPtr list = ovx::makeStrList();
  for (const std::string& t : d.texts) sl::add(list.get(), t.c_str());
  return list;
}

void perEntry(benchmark::State& state, int n) {
  // Widened before multiplying, so the item count does not overflow int.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_SlAdd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  for (auto _ : state) {
    // Creating and destroying the list is timed too, as BM_MapInsert does with its map.
    ovx::StrListPtr list = ovx::makeStrList();
    for (const std::string& t : d.texts) benchmark::DoNotOptimize(sl::add(list.get(), t.c_str()));
  }
  perEntry(state, n);
}

// Building and then one lookup: the first lookup after adds chains them in.
void BM_SlAddThenFind(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  for (auto _ : state) {
    ovx::StrListPtr list = ovx::makeStrList();
    for (const std::string& t : d.texts) sl::add(list.get(), t.c_str());
    benchmark::DoNotOptimize(sl::indexOfName(list.get(), d.names[0].c_str()));
  }
  perEntry(state, n);
  ovx::StrListPtr list = filled(d);
  sl::indexOfName(list.get(), d.names[0].c_str());
  state.counters["bytes_per_entry"] = bytesPerEntry(list.get(), n);
}

void BM_SlIndexOfName(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  ovx::StrListPtr list = filled(d);
  for (auto _ : state) {
    // Fetches the value and not just a position, to match the map baseline, which also reaches the
    // value.
    for (const std::string& name : d.names) benchmark::DoNotOptimize(sl::getValue(list.get(), name.c_str()));
  }
  perEntry(state, n);
}

// Names looked up in a random order: no help from positions that follow
// each other.
void BM_SlIndexOfNameShuffled(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  ovx::StrListPtr list = filled(d);
  for (auto _ : state) {
    for (const std::string& name : d.shuffledNames) {
      benchmark::DoNotOptimize(sl::getValue(list.get(), name.c_str()));
    }
  }
  perEntry(state, n);
}

void BM_SlIndexOfText(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  ovx::StrListPtr list = filled(d);
  for (auto _ : state) {
    for (const std::string& t : d.texts) benchmark::DoNotOptimize(sl::indexOf(list.get(), t.c_str()));
  }
  perEntry(state, n);
}

void BM_SlSetText(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  // One list serves all iterations, so from the second on setText meets the entries of the
  // previous round.
  ovx::StrListPtr list = ovx::makeStrList();
  for (auto _ : state) benchmark::DoNotOptimize(sl::setText(list.get(), d.joined.c_str(), ","));
  perEntry(state, n);
}

// Baselines: the same lookups in unordered maps (name -> value, text -> text).
void BM_MapFindName(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  std::unordered_map<std::string, std::string> map;
  for (int i = 0; i < n; ++i) map.emplace(d.names[i], "value" + std::to_string(i));
  for (auto _ : state) {
    // No check against end() is needed, since every name looked up was inserted above.
    for (const std::string& name : d.names) benchmark::DoNotOptimize(map.find(name)->second.data());
  }
  perEntry(state, n);
}

void BM_MapFindNameShuffled(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  std::unordered_map<std::string, std::string> map;
  for (int i = 0; i < n; ++i) map.emplace(d.names[i], "value" + std::to_string(i));
  for (auto _ : state) {
    for (const std::string& name : d.shuffledNames) {
      benchmark::DoNotOptimize(map.find(name)->second.data());
    }
  }
  perEntry(state, n);
}

void BM_MapFindText(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  std::unordered_map<std::string, std::string> map;
  // The text is both key and value, so finding it also reaches a stored string.
  for (const std::string& t : d.texts) map.emplace(t, t);
  for (auto _ : state) {
    for (const std::string& t : d.texts) benchmark::DoNotOptimize(map.find(t)->second.data());
  }
  perEntry(state, n);
}

void BM_MapInsert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Data& d = data(n);
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> map;
    for (int i = 0; i < n; ++i) map.emplace(d.names[i], d.texts[i]);
    benchmark::DoNotOptimize(map.size());
  }
  perEntry(state, n);
}

#define SIZES Arg(1000)->Arg(10000)->Arg(100000)
BENCHMARK(BM_SlAdd)->SIZES;
BENCHMARK(BM_SlAddThenFind)->SIZES;
BENCHMARK(BM_MapInsert)->SIZES;
BENCHMARK(BM_SlIndexOfName)->SIZES;
BENCHMARK(BM_MapFindName)->SIZES;
BENCHMARK(BM_SlIndexOfNameShuffled)->SIZES;
BENCHMARK(BM_MapFindNameShuffled)->SIZES;
BENCHMARK(BM_SlIndexOfText)->SIZES;
BENCHMARK(BM_MapFindText)->SIZES;
BENCHMARK(BM_SlSetText)->SIZES;

// The console report, then ns per entry of the runs the comparison needs
// (the median when repeated).
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = r.run_name.str();
      const double n = std::stod(name.substr(name.rfind('/') + 1));
      const double ns = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      (median ? medians_ : perEntry_)[name].push_back(ns / n);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nns per entry (median of runs); ratio = ours at 100,000 over the other\n");
    std::printf("%-22s %10s %10s %12s %14s %14s\n", "", "ours 1k", "ours 100k", "map 100k",
                "100k / 1k", "ours / map");
    row("lookup by name", "BM_SlIndexOfName", "BM_MapFindName");
    row("lookup by name, shuf.", "BM_SlIndexOfNameShuffled", "BM_MapFindNameShuffled");
    row("lookup by text", "BM_SlIndexOfText", "BM_MapFindText");
    row("build", "BM_SlAdd", "BM_MapInsert");
    row("build + 1 lookup", "BM_SlAddThenFind", "BM_MapInsert");
  }

 private:
  double median(const std::string& name) {
    auto m = medians_.find(name);
    if (m != medians_.end()) return m->second.back();
    auto it = perEntry_.find(name);
    if (it == perEntry_.end() || it->second.empty()) return -1;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

  void row(const char* label, const std::string& ours, const std::string& map) {
    const double small = median(ours + "/1000"), large = median(ours + "/100000");
    const double base = median(map + "/100000");
    if (small < 0 || large < 0 || base < 0) return;  // filtered out
    std::printf("%-22s %10.1f %10.1f %12.1f %14.2f %14.2f\n", label, small, large, base, large / small,
                large / base);
  }

  std::map<std::string, std::vector<double>> perEntry_;  // runs of each benchmark
  std::map<std::string, std::vector<double>> medians_;   // its median when repeated
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter(isatty(STDOUT_FILENO) != 0);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
