// Codec costs side by side with plain baselines doing the same work:
// our CRCs against a byte-at-a-time table loop, and bufferDecrypt (mask,
// decompress, key pass) against a bare lzo1x_decompress_safe of the same
// stream. Both decompression variants copy their input first, since
// bufferDecrypt unmasks it in place.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/crc.h"
#include "runtime/lzo_buffer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixed seed gives the same bytes on each call, so the benchmark under test and its baseline
// work on equal data.
Bytes randomBytes(std::size_t n) {
  std::mt19937 rng(11);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Rows of a table answer: repetitive text with changing numbers.
Bytes tableText(std::size_t n) {
  // Whole rows are appended until at least n bytes are there; the resize at the end then cuts the
  // last row wherever n falls.
  Bytes b;
  std::mt19937 rng(5);
  while (b.size() < n) {
    char row[96];
    // Every field has a fixed width, so a row is 59 characters and never truncated in the 96-byte
    // buffer. The order in which the rng() arguments are evaluated is up to the compiler, so the
    // digits, but not the lengths, may differ between builds.
    const int len = std::snprintf(row, sizeof row, "CardNo=%08u,Pin=%05u,Time=2015-06-%02u %02u:%02u:%02u,Door=%u\r\n",
                                  static_cast<unsigned>(rng() % 100000000), static_cast<unsigned>(rng() % 100000),
                                  static_cast<unsigned>(rng() % 28 + 1), static_cast<unsigned>(rng() % 24),
                                  static_cast<unsigned>(rng() % 60), static_cast<unsigned>(rng() % 60),
                                  static_cast<unsigned>(rng() % 4 + 1));
    b.insert(b.end(), row, row + len);
  }
  b.resize(n);
  return b;
}

// Entry i is what the low byte i contributes after eight shifts of the bit-reflected CRC. For i =
// 128 seven shifts leave 1, and the eighth yields the polynomial itself, so t[128] is 0xEDB88320.
std::array<std::uint32_t, 256> crc32Table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[i] = c;
  }
  return t;
}

// Same construction as crc32Table with a 16-bit polynomial; c never exceeds 16 bits, so the
// narrowing cast loses nothing.
std::array<std::uint16_t, 256> crc16Table() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[i] = static_cast<std::uint16_t>(c);
  }
  return t;
}

constexpr std::size_t kCrcLen = 64 * 1024;

void BM_Crc32_Ours(benchmark::State& state) {
  const Bytes data = randomBytes(kCrcLen);
  // DoNotOptimize keeps the compiler from dropping a call whose result is otherwise unused.
  for (auto _ : state) benchmark::DoNotOptimize(ovx::crc32(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_Crc32_ByteTableBaseline(benchmark::State& state) {
  const Bytes data = randomBytes(kCrcLen);
  const auto t = crc32Table();
  for (auto _ : state) {
    // CRC-32 starts from all ones and is inverted at the end; the CRC-16 baseline below starts
    // from 0 and has no final inversion.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : data) c = (c >> 8) ^ t[(c ^ b) & 0xFF];
    benchmark::DoNotOptimize(~c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_Crc16_Ours(benchmark::State& state) {
  const Bytes data = randomBytes(kCrcLen);
  for (auto _ : state) benchmark::DoNotOptimize(ovx::crc16(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_Crc16_ByteTableBaseline(benchmark::State& state) {
  const Bytes data = randomBytes(kCrcLen);
  const auto t = crc16Table();
  for (auto _ : state) {
    unsigned c = 0;
    for (std::uint8_t b : data) c = (c >> 8) ^ t[(c ^ b) & 0xFF];
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// Compressed fixtures: the masked stream for bufferDecrypt, the bare LZO
// stream of the same keyed plain data for the baseline.
struct LzoFixture {
  Bytes plain, bare, masked;
  explicit LzoFixture(Bytes p) : plain(std::move(p)) {
    // bufferEncrypt keys its input in place, so it works on a copy and `plain` stays intact for
    // the later round-trip comparison.
    Bytes in = plain;
    // Sized for the worst case because incompressible input grows under LZO; the resize afterwards
    // trims to the real length.
    masked.resize(ovx::lzoWorstCase(in.size()));
    const int n = ovx::bufferEncrypt(in.data(), in.size(), masked.data(), masked.size(), kKey, sizeof kKey);
    // A result of 0 or less counts as failure and leaves the stream empty.
    masked.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    bare.resize(ovx::lzoWorstCase(in.size()));
    std::size_t bareLen = 0;
    // Must follow bufferEncrypt: only then does `in` hold the keyed bytes, which makes both
    // streams decompress to the same data.
    ovx::lzoCompress(in.data(), in.size(), bare.data(), bare.size(), &bareLen);  // `in` is keyed now
    bare.resize(bareLen);
  }
  static constexpr std::uint8_t kKey[8] = {'b', 'e', 'n', 'c', 'h', 'k', 'e', 'y'};
};

// range(0): 0 table-answer text, 1 incompressible bytes; range(1): plain size.
Bytes lzoPlain(const benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(1));
  return state.range(0) == 0 ? tableText(n) : randomBytes(n);
}

void BM_Decrypt_Bare(benchmark::State& state) {
  LzoFixture f(lzoPlain(state));
  Bytes in(f.bare.size());
  Bytes out(f.plain.size());
  // An error set before the loop makes it run zero times, so nothing is decompressed with an
  // uninitialised library.
  if (lzo_init() != LZO_E_OK) state.SkipWithError("lzo_init");
  for (auto _ : state) {
    std::memcpy(in.data(), f.bare.data(), in.size());
    // In and out parameter: the capacity on entry, the produced length on return. It has to be
    // reset for each call.
    lzo_uint len = out.size();
    if (lzo1x_decompress_safe(in.data(), in.size(), out.data(), &len, nullptr) != LZO_E_OK) {
      state.SkipWithError("decompress");
    }
    // The output here is still keyed data, so it is not compared with f.plain.
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

void BM_Decrypt_Ours(benchmark::State& state) {
  LzoFixture f(lzoPlain(state));
  Bytes in(f.masked.size());
  Bytes out(f.plain.size());
  for (auto _ : state) {
    std::memcpy(in.data(), f.masked.data(), in.size());
    const int n = ovx::bufferDecrypt(in.data(), in.size(), out.data(), out.size(), LzoFixture::kKey,
                                     sizeof LzoFixture::kKey);
    // Only the length is checked while the clock runs; the full comparison comes after the loop
    // and covers the last iteration's output.
    if (n != static_cast<int>(f.plain.size())) state.SkipWithError("bufferDecrypt");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != f.plain) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

// Both variants alternately on the same data in one loop; the counter
// "overhead" is ours / bare - 1, robust against drift of the machine's speed.
void BM_Decrypt_PairedOverhead(benchmark::State& state) {
  // Both variants share one fixture and one output buffer, so they differ only in the input stream
  // and the work done on it.
  LzoFixture f(lzoPlain(state));
  Bytes bareIn(f.bare.size());
  Bytes oursIn(f.masked.size());
  Bytes out(f.plain.size());
  if (lzo_init() != LZO_E_OK) state.SkipWithError("lzo_init");
  using Clock = std::chrono::steady_clock;
  Clock::duration bare{};
  Clock::duration ours{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::memcpy(bareIn.data(), f.bare.data(), bareIn.size());
    lzo_uint len = out.size();
    if (lzo1x_decompress_safe(bareIn.data(), bareIn.size(), out.data(), &len, nullptr) != LZO_E_OK) {
      state.SkipWithError("decompress");
    }
    benchmark::DoNotOptimize(out.data());
    // One reading ends the bare variant and starts ours, so no time falls between the two.
    const auto t1 = Clock::now();
    std::memcpy(oursIn.data(), f.masked.data(), oursIn.size());
    // Ours has to run second: the bare variant leaves keyed bytes in `out`, and the comparison
    // after the loop expects the plain ones.
    const int n = ovx::bufferDecrypt(oursIn.data(), oursIn.size(), out.data(), out.size(), LzoFixture::kKey,
                                     sizeof LzoFixture::kKey);
    if (n != static_cast<int>(f.plain.size())) state.SkipWithError("bufferDecrypt");
    benchmark::DoNotOptimize(out.data());
    const auto t2 = Clock::now();
    bare += t1 - t0;
    ours += t2 - t1;
  }
  if (out != f.plain) state.SkipWithError("round trip differs");
  // Both sums use the same clock ticks, so no conversion is needed: 105 ticks against 100 give
  // 0.05. The benchmark's own reported time is that of both variants together.
  state.counters["overhead"] = static_cast<double>(ours.count()) / static_cast<double>(bare.count()) - 1.0;
}

}  // namespace

BENCHMARK(BM_Crc32_Ours);
BENCHMARK(BM_Crc32_ByteTableBaseline);
BENCHMARK(BM_Crc16_Ours);
BENCHMARK(BM_Crc16_ByteTableBaseline);
// {content kind, plain size}: text or incompressible, 64 KiB or 1 MiB.
BENCHMARK(BM_Decrypt_Bare)->ArgsProduct({{0, 1}, {1 << 16, 1 << 20}});
BENCHMARK(BM_Decrypt_Ours)->ArgsProduct({{0, 1}, {1 << 16, 1 << 20}});
// The framework runs each combination, so there are four results per benchmark.
BENCHMARK(BM_Decrypt_PairedOverhead)->ArgsProduct({{0, 1}, {1 << 16, 1 << 20}});

BENCHMARK_MAIN();
