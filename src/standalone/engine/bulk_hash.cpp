#include "standalone/engine/bulk_hash.h"

namespace ovx {

uint32_t dataHash(const uint8_t* data, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h = (h << 4) + data[i];
    // The top nibble g is folded back as g taken as a signed number shifted
    // right by 24 (its top bit spreads); with g = 0 both steps do nothing,
    // so no branch is needed.
    const uint32_t g = h & 0xF0000000u;
    h ^= g;
    h ^= (g >> 24) | ((0u - (g >> 31)) & 0xFFFFFF00u);
  }
  return h % kDataHashModulus;
}

}  // namespace ovx
