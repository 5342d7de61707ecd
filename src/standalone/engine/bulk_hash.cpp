#include "standalone/engine/bulk_hash.h"

namespace ovx {

// The fold below shifts a signed value right and relies on the sign
// spreading, as every compiler this library is built with does.
static_assert((-64 >> 4) == -4, "arithmetic right shift of negative values");

namespace {

// Per byte: t = (h << 4) + byte, g = its top nibble, h = t ^ g ^ (g taken
// as a signed number shifted right by 24). With s = h << 4 carried instead
// of h: s' = (t << 4) ^ (g as signed >> 20), since g << 4 vanishes. The
// hash is serial: this is its whole cost.
uint32_t step(uint32_t s, uint8_t byte) {
  const uint32_t t = s + byte;
  return (t << 4) ^ static_cast<uint32_t>(static_cast<int32_t>(t & 0xF0000000u) >> 20);
}

}  // namespace

void DataHasher::update(const uint8_t* data, size_t length) {
  if (data == nullptr || length == 0) return;
  uint32_t s = shifted_;
  if (held_ >= 0) s = step(s, static_cast<uint8_t>(held_));
  for (size_t i = 0; i + 1 < length; ++i) s = step(s, data[i]);
  shifted_ = s;
  held_ = data[length - 1];
}

uint32_t DataHasher::value() const {
  if (held_ < 0) return 0;
  const uint32_t t = shifted_ + static_cast<uint8_t>(held_);
  const uint32_t g = t & 0xF0000000u;
  const uint32_t h = t ^ g ^ static_cast<uint32_t>(static_cast<int32_t>(g) >> 24);
  return h % kDataHashModulus;
}

uint32_t dataHash(const uint8_t* data, size_t length) {
  DataHasher h;
  h.update(data, length);
  return h.value();
}

}  // namespace ovx
