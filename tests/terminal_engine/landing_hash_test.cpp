// The copy hash taken piece by piece, and while the copy is still landing.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "standalone/engine/bulk_hash.h"
#include "standalone/engine/landing_hash.h"

namespace ovx {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that reach the sign-extended fold often (high bytes, long runs).
Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (auto& v : b) {
    x = x * 1664525u + 1013904223u;
    v = static_cast<uint8_t>((x >> 24) | ((x & 0x100) ? 0xF0 : 0));
  }
  return b;
}

TEST(DataHasher, PiecesGiveTheHashOfTheWhole) {
  const Bytes data = pattern(97, 5);
  const uint32_t whole = dataHash(data.data(), data.size());
  for (size_t cut = 0; cut <= data.size(); ++cut) {
    for (size_t second = cut; second <= data.size(); second += 13) {
      DataHasher h;
      h.update(data.data(), cut);
      h.update(data.data() + cut, second - cut);
      h.update(nullptr, 0);
      h.update(data.data() + second, data.size() - second);
      ASSERT_EQ(h.value(), whole) << "cuts at " << cut << " and " << second;
    }
  }
  // One byte at a time, and nothing at all.
  DataHasher bytewise;
  for (uint8_t b : data) bytewise.update(&b, 1);
  EXPECT_EQ(bytewise.value(), whole);
  EXPECT_EQ(DataHasher().value(), 0u);
}

TEST(LandingHash, HashesWhileTheCopyLands) {
  const Bytes source = pattern(3u << 20, 9);
  const uint32_t expected = dataHash(source.data(), source.size());
  // The copy is written range by range on another thread, each range
  // reported only after it is in place, as the ranged fetch does.
  Bytes copy(source.size(), 0);
  LandingHash hash(copy.data());
  std::thread fetch([&] {
    const size_t range = 300000;
    for (size_t done = 0; done < copy.size();) {
      const size_t n = std::min(range, copy.size() - done);
      std::copy(source.begin() + static_cast<std::ptrdiff_t>(done),
                source.begin() + static_cast<std::ptrdiff_t>(done + n),
                copy.begin() + static_cast<std::ptrdiff_t>(done));
      done += n;
      hash.landed(done);
    }
  });
  fetch.join();
  EXPECT_EQ(hash.value(copy.size()), expected);
}

TEST(LandingHash, ValueCoversBytesNeverReportedAndAbandonedOnesEnd) {
  const Bytes data = pattern(1u << 20, 3);
  // Destroyed without value() (a failed fetch): the helper ends with its
  // owner instead of hanging or reading on.
  for (int i = 0; i < 20; ++i) {
    LandingHash abandoned(data.data());
    abandoned.landed(data.size() / 2);
  }
  // Nothing reported: value() hashes the whole length itself.
  LandingHash none(data.data());
  EXPECT_EQ(none.value(data.size()), dataHash(data.data(), data.size()));
  // Part reported: the rest is taken too.
  LandingHash part(data.data());
  part.landed(1000);
  part.landed(500);  // never moves back
  EXPECT_EQ(part.value(data.size()), dataHash(data.data(), data.size()));
  LandingHash empty(data.data());
  EXPECT_EQ(empty.value(0), 0u);
}

}  // namespace
}  // namespace ovx
