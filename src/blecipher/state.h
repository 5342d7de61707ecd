// Process-wide seed and last encryption result, all zero at load. Kept in
// relaxed atomics: callers serialise, and a stray concurrent call is then no
// data race.
#pragma once

#include <cstdint>

#include "blecipher/cipher.h"

namespace ovx::ble {

struct Seed {
  std::uint8_t bytes[kSeedSize];
};

Seed loadSeed();
void storeSeed(const std::uint8_t* bytes);  // kSeedSize bytes
Pair loadResult();
void storeResult(Pair p);
void resetState();  // seed and result words back to zero

}  // namespace ovx::ble
