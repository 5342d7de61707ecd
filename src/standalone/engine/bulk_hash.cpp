#include "standalone/engine/bulk_hash.h"

namespace ovx {

uint32_t dataHash(const uint8_t* data, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h = (h << 4) + data[i];
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h ^= g;
      // g >> 24 taken as a signed number: the top bit spreads.
      uint32_t spread = g >> 24;
      if ((g & 0x80000000u) != 0) spread |= 0xFFFFFF00u;
      h ^= spread;
    }
  }
  return h % kDataHashModulus;
}

}  // namespace ovx
