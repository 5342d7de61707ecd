/*
 * Holds the seed and the last result as separate atomics. Each byte or word is read and written
 * whole, but the group is not: a load that overlaps a store can return a mix of old and new parts.
 */
#include "blecipher/state.h"

#include <atomic>

namespace ovx::ble {
namespace {

std::atomic<std::uint8_t> ucCRYPTO_DAT_FixSeed[kSeedSize] = {};
std::atomic<std::uint32_t> unCRYPTO_DAT_TmpV0_Buffer{0};
std::atomic<std::uint32_t> unCRYPTO_DAT_TmpV1_Buffer{0};

}  // namespace

Seed loadSeed() {
  Seed s{};
  for (std::size_t i = 0; i < kSeedSize; ++i)
    s.bytes[i] = ucCRYPTO_DAT_FixSeed[i].load(std::memory_order_relaxed);
  return s;
}

// Reads kSeedSize bytes without a null check, so callers test the pointer first.
void storeSeed(const std::uint8_t* bytes) {
  for (std::size_t i = 0; i < kSeedSize; ++i)
    ucCRYPTO_DAT_FixSeed[i].store(bytes[i], std::memory_order_relaxed);
}

Pair loadResult() {
  return Pair{unCRYPTO_DAT_TmpV0_Buffer.load(std::memory_order_relaxed),
              unCRYPTO_DAT_TmpV1_Buffer.load(std::memory_order_relaxed)};
}

void storeResult(Pair p) {
  unCRYPTO_DAT_TmpV0_Buffer.store(p.x, std::memory_order_relaxed);
  unCRYPTO_DAT_TmpV1_Buffer.store(p.y, std::memory_order_relaxed);
}

void resetState() {
  const std::uint8_t zero[kSeedSize] = {};
  storeSeed(zero);
  storeResult(Pair{0, 0});
}

}  // namespace ovx::ble
