// Template conversion and the format-33 orientation encoder.
//  - Convert10k: 10,000 templates (old, 32 and 33 mixed) rewritten as format 33
//    with field; the per_template counter is the time per template. ReadOnly10k
//    reads the same templates without writing, for the ratio.
//  - EncodeField/<kind>: the memoised encoder on 32 x 32 fields.
//  - Row16/<kind> against LiteralRow16/<kind>: one 16-cell row coded by the
//    memoised encoder and by the unmemoised exhaustive recursion (the same
//    bytes; full 32-cell smooth rows are out of reach for the recursion).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "template/orient_codec.h"
#include "template/template_codec.h"

namespace {

using namespace ovx::tpl;
using Bytes = std::vector<uint8_t>;

// The numeric values matter: the benchmark arguments and i % 3 in templates10k are cast straight
// to this type.
enum Kind { kSmooth, kRandom, kBackground };

void fillField(BlockedOrients& bo, std::mt19937& rng, Kind kind, int size) {
  // 255 marks an empty cell, while directions run from 0 to 119. Cells outside size x size, and
  // for kBackground those outside the ellipse, keep it.
  std::memset(bo.Field, 255, sizeof bo.Field);
  bo.Width = bo.Height = size;
  const int base = static_cast<int>(rng() % 120);
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      // Twice the distance from the centre, which keeps the arithmetic in integers. The
      // kBackground test then fills an ellipse reaching size / 4 cells sideways and size / 6 up
      // and down: 8 and about 5 for size 32.
      int dx = 2 * c - size, dy = 2 * r - size;
      switch (kind) {
        // The direction rises by one every three cells along a row or column and wraps from 119 to
        // 0.
        case kSmooth: bo.Field[r][c] = static_cast<uint8_t>((base + (r + c) / 3) % 120); break;
        case kRandom: bo.Field[r][c] = static_cast<uint8_t>(rng() % 120); break;
        case kBackground:
          if (dx * dx * 4 + dy * dy * 9 < size * size)
            bo.Field[r][c] = static_cast<uint8_t>((base + (r * 3 + c) / 4) % 120);
          break;
      }
    }
}

std::unique_ptr<Features> makeFeatures(std::mt19937& rng, int minutiae, Kind kind) {
  auto f = std::make_unique<Features>();
  // Everything not set below is zero, so the templates do not depend on leftover memory.
  std::memset(f.get(), 0, sizeof(Features));
  f->G = 70;
  f->MinutiaCount = minutiae;
  for (int i = 0; i < minutiae; ++i) {
    f->X[i] = static_cast<int>(rng() % 400);
    f->Y[i] = static_cast<int>(rng() % 400);
    f->T[i] = static_cast<int>(rng() % 3);
    f->D[i] = static_cast<int>(rng() % 240);
    f->C[i] = static_cast<int>(rng() % 100);
  }
  f->SingularCount = 2;
  fillField(f->BO, rng, kind, 28);
  return f;
}

const std::vector<Bytes>& templates10k() {
  // Built once by the lambda and shared, so Convert10k and ReadOnly10k work on the same bytes.
  static const std::vector<Bytes> all = [] {
    std::mt19937 rng(99);
    std::vector<Bytes> v;
    uint8_t out[kMaxTemplateSize];
    for (int i = 0; i < 10000; ++i) {
      // Minutiae counts cycle through 20 to 59. Kind repeats every three templates and format
      // every two, so all six combinations occur.
      auto f = makeFeatures(rng, 20 + i % 40, static_cast<Kind>(i % 3));
      int n = i % 2 ? writeFormat33(true, *f, out, sizeof out) : writeFormat32(1, true, *f, out, kMaxFormat32Size);
      v.emplace_back(out, out + n);
    }
    return v;
  }();
  return all;
}

void Convert10k(benchmark::State& state) {
  const auto& all = templates10k();
  uint8_t out[kMaxTemplateSize];
  for (auto _ : state)
    for (const Bytes& t : all) benchmark::DoNotOptimize(testTemplate41(t.data(), t.size(), out, sizeof out));
  // The inverted rate is elapsed time divided by iterations * 10,000.
  state.counters["per_template"] = benchmark::Counter(
      static_cast<double>(all.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Convert10k)->Unit(benchmark::kMillisecond);

void ReadOnly10k(benchmark::State& state) {
  const auto& all = templates10k();
  auto f = std::make_unique<Features>();
  for (auto _ : state)
    for (const Bytes& t : all) benchmark::DoNotOptimize(readTemplate(t.data(), t.size(), *f));
  state.counters["per_template"] = benchmark::Counter(
      static_cast<double>(all.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ReadOnly10k)->Unit(benchmark::kMillisecond);

void EncodeField(benchmark::State& state) {
  std::mt19937 rng(5);
  auto f = std::make_unique<Features>();
  fillField(f->BO, rng, static_cast<Kind>(state.range(0)), 32);
  uint8_t out[kMaxCompressedField];
  size_t n = 0;
  // The field never changes, so the size kept from the last iteration holds for all of them.
  for (auto _ : state) benchmark::DoNotOptimize(n = compressBO(f->BO, out, sizeof out));
  state.counters["bytes"] = static_cast<double>(n);
}
BENCHMARK(EncodeField)->ArgName("smooth0_random1_background2")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The unmemoised search, as the encoder was first described.
int stepOf(int from, int to) {
  int s = to - from;
  if (s >= 60) s -= 120;
  else if (s <= -61) s += 120;
  return s;
}
// n is the value coded before v[0]; 120 or more means there is none, which rules out runs and
// steps. Every possible first code is tried and the rest solved recursively, so the time grows
// exponentially with len.
int literalSearch(int n, const uint8_t* v, int len) {  // returns the best length only
  if (len == 0) return 0;
  int best = -1;
  auto offer = [&](int c) { if (best < 0 || c < best) best = c; };
  if (n < 120 && v[0] == n) {
    int i = 1;
    while (i < len && v[i] == n) ++i;
    // One byte covers the whole rest, and no code is shorter, so the search can stop here.
    if (i > 1 && len <= 32 && i == len) return 1;
    // Shorter runs are tried as well, since stopping early may let a cheaper code start sooner.
    for (int r = 2; r <= i && r <= 32; ++r) offer(1 + literalSearch(n, v + r, len - r));
  }
  if (n < 120) {
    // u counts the leading cells whose step from the cell before lies in -8 to 7, the range of
    // four bits.
    int u = 0, prev = n;
    while (u < len) {
      int s = stepOf(prev, v[u]);
      if (s + 8 < 0 || s + 8 > 15) break;
      prev = v[u++];
    }
    // One leading byte plus k bytes of two steps each. From n = 40 the cells 41, 42, 43, 44 take 3
    // bytes with k = 2, against 4 as single values. The search goes on from the last cell covered.
    for (int k = 2; k <= u / 2 && k <= 32; ++k) offer(1 + k + literalSearch(v[2 * k - 1], v + 2 * k, len - 2 * k));
  }
  // A single value is always possible, so best is never still -1 on return.
  offer(1 + literalSearch(v[0], v + 1, len - 1));
  return best;
}

Bytes row16(Kind kind) {
  std::mt19937 rng(8);
  // The smooth row is 40, 40, 40, 41 and so on up to 45.
  Bytes v(16);
  for (int i = 0; i < 16; ++i)
    v[static_cast<size_t>(i)] = static_cast<uint8_t>(kind == kRandom ? rng() % 120 : (40 + i / 3) % 120);
  return v;  // background rows code their empty cells outside the search; the run is smooth
}

void Row16(benchmark::State& state) {
  Bytes v = row16(static_cast<Kind>(state.range(0)));
  uint8_t out[32];
  // 126 is outside 0 to 119, so the first cell has no predecessor to build on; LiteralRow16 starts
  // the same way.
  for (auto _ : state) benchmark::DoNotOptimize(compressBOLine(126, v.data(), 16, out));
}
// Stops at 1 because row16 has no separate background row.
BENCHMARK(Row16)->ArgName("smooth0_random1")->DenseRange(0, 1);

void LiteralRow16(benchmark::State& state) {
  Bytes v = row16(static_cast<Kind>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(literalSearch(126, v.data(), 16));
}
BENCHMARK(LiteralRow16)->ArgName("smooth0_random1")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
