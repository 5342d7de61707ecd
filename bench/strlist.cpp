// String list at 1,000 / 10,000 / 100,000 entries: adding, lookups by name
// and by whole text, and splitting one text, with std::unordered_map doing
// the same lookups in the same run as the baseline. Per-entry cost is
// 1 / items_per_second.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/strlist.h"

namespace {

namespace sl = ovx::sl;

// names and texts run in parallel: texts[i] is names[i] followed by "=value" and i.
struct Data {
  std::vector<std::string> names, texts;
  std::string joined;  // all texts separated by ","
};

const Data& data(int n) {
  static std::unordered_map<int, Data> cache;
  // Creates an empty entry on first use, and empty names mean it still has to be filled. Rehashing
  // does not move elements, so references returned earlier stay valid.
  Data& d = cache[n];
  if (d.names.empty()) {
    for (int i = 0; i < n; ++i) {
      // 1000003 is prime, so names are distinct for every n below it, and they do not come in
      // rising order: i = 127 gives 1005713 % 1000003, "field5710". The int product holds up to i
      // = 271181, well above the 100,000 used here.
      d.names.push_back("field" + std::to_string(i * 7919 % 1000003));
      d.texts.push_back(d.names.back() + "=value" + std::to_string(i));
      d.joined += d.texts.back();
      // No separator after the last text, so the joined string has exactly n pieces.
      if (i + 1 < n) d.joined += ',';
    }
  }
  return d;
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

// Continues the call chain after BENCHMARK(...)->, so each registration gets the three sizes.
#define SIZES Arg(1000)->Arg(10000)->Arg(100000)
// Each list benchmark that has a map counterpart is followed by it, which puts the two results on
// neighbouring lines.
BENCHMARK(BM_SlAdd)->SIZES;
BENCHMARK(BM_MapInsert)->SIZES;
BENCHMARK(BM_SlIndexOfName)->SIZES;
BENCHMARK(BM_MapFindName)->SIZES;
BENCHMARK(BM_SlIndexOfText)->SIZES;
BENCHMARK(BM_MapFindText)->SIZES;
BENCHMARK(BM_SlSetText)->SIZES;

}  // namespace

BENCHMARK_MAIN();
