/*
 * Computes the key by mixing the bit-reversed password, session id, tick and mask bytes, and
 * offers a wipe for secrets.
 */
#include "standalone/engine/comm_key.h"

#include <cstddef>

#ifndef OVX_TERMINAL_KEY_MASK1
#error "link ovx_terminal_settings for the key mask bytes"
#endif

namespace ovx {

namespace {

constexpr uint8_t kMask1 = static_cast<uint8_t>(OVX_TERMINAL_KEY_MASK1);
constexpr uint8_t kMask2 = static_cast<uint8_t>(OVX_TERMINAL_KEY_MASK2);
constexpr uint8_t kMask3 = static_cast<uint8_t>(OVX_TERMINAL_KEY_MASK3);

}  // namespace

uint32_t reverseBits32(uint32_t value) {
  uint32_t r = 0;
  // Bits leave at the low end and enter r from the right, so bit 0 ends up as bit 31: 1 becomes
  // 0x80000000.
  for (int i = 0; i < 32; ++i) {
    r = (r << 1) | (value & 1u);
    value >>= 1;
  }
  return r;
}

void makeCommKey(uint32_t password, uint16_t sessionId, uint8_t tick, uint8_t out[kCommKeySize]) {
  // Unsigned sum: a carry out of bit 31 is dropped.
  const uint32_t s = reverseBits32(password) + sessionId;
  const auto byte = [s](int i) { return static_cast<uint8_t>(s >> (8 * i)); };
  out[0] = static_cast<uint8_t>(byte(2) ^ kMask1 ^ tick);
  out[1] = static_cast<uint8_t>(byte(3) ^ kMask2 ^ tick);
  out[2] = tick;
  out[3] = static_cast<uint8_t>(byte(1) ^ kMask3 ^ tick);
}

void wipeSecret(void* data, int length) {
  // Through a volatile pointer the compiler can't drop the writes as dead stores.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (int i = 0; i < length; ++i) p[i] = 0;
}

}  // namespace ovx
