// The cipher's operations on the process-wide seed, shared by the exported C
// functions and the Java natives.
#pragma once

#include <cstddef>

#include "blecipher/cipher.h"

namespace ovx::ble {

// Five rounds with the current seed; stores and returns the result.
Pair encryptPair(Pair in);
// Five inverse rounds with the current seed; stores nothing.
Pair decryptPair(Pair in);

// "<x>,<y>" with each word as a signed 32-bit decimal. Returns false (and an
// empty text) when cap is too small; 24 bytes always suffice.
bool formatResult(Pair p, char* out, std::size_t cap);
constexpr std::size_t kResultTextMax = 24;

}  // namespace ovx::ble
