// Byte bit maps: bit i is bit (i % 8) of byte i / 8, least significant first.
#include "runtime/text_utils.h"

namespace ovx {

void setBit(unsigned char* map, int i) {
  if (map != nullptr && i >= 0) map[i >> 3] = static_cast<unsigned char>(map[i >> 3] | (1u << (i & 7)));
}

void clearBit(unsigned char* map, int i) {
  if (map != nullptr && i >= 0) map[i >> 3] = static_cast<unsigned char>(map[i >> 3] & ~(1u << (i & 7)));
}

int getBit(const unsigned char* map, int i) {
  if (map == nullptr || i < 0) return 0;
  return (map[i >> 3] >> (i & 7)) & 1;
}

void memOr(void* dst, const void* src, int n) {
  if (dst == nullptr || src == nullptr) return;
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  for (int i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(d[i] | s[i]);
}

}  // namespace ovx
