#include "standalone/engine/bulk_hash.h"

namespace ovx {

// The fold below shifts a signed value right and relies on the sign
// spreading, as every compiler this library is built with does.
static_assert((-64 >> 4) == -4, "arithmetic right shift of negative values");

uint32_t dataHash(const uint8_t* data, size_t length) {
  // Per byte: t = (h << 4) + byte, g = its top nibble, h = t ^ g ^ (g taken
  // as a signed number shifted right by 24). The loop carries s = h << 4
  // instead of h, which is one step shorter per byte (the hash is serial):
  // s' = (t << 4) ^ (g as signed >> 20), since g << 4 vanishes.
  if (length == 0) return 0;
  uint32_t s = 0;
  for (size_t i = 0; i + 1 < length; ++i) {
    const uint32_t t = s + data[i];
    s = (t << 4) ^ static_cast<uint32_t>(static_cast<int32_t>(t & 0xF0000000u) >> 20);
  }
  const uint32_t t = s + data[length - 1];
  const uint32_t g = t & 0xF0000000u;
  const uint32_t h = t ^ g ^ static_cast<uint32_t>(static_cast<int32_t>(g) >> 24);
  return h % kDataHashModulus;
}

}  // namespace ovx
