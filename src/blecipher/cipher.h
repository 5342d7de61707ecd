// The round function and its inverse on a pair of 32-bit words. Only seed
// bytes 0 and 3 take part.
#pragma once

#include <cstdint>

#include "blecipher/settings.h"

namespace ovx::ble {

struct Pair {
  std::uint32_t x;
  std::uint32_t y;
};

inline std::uint32_t mix(std::uint32_t t) { return t + ((t << 3) ^ (t >> 4)); }

inline void encipherRound(std::uint32_t& x, std::uint32_t& y, std::uint8_t k0, std::uint8_t k3) {
  x += mix(y) ^ k0;
  y += mix(x) ^ (k3 + kRoundAddend);
}

inline void decipherRound(std::uint32_t& x, std::uint32_t& y, std::uint8_t k0, std::uint8_t k3) {
  y -= mix(x) ^ (k3 + kRoundAddend);
  x -= mix(y) ^ k0;
}

}  // namespace ovx::ble
