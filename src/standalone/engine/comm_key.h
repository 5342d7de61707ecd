// The four-byte communication key that answers a terminal demanding
// authentication: made from the caller's communication password, the
// session id the terminal assigned, the tick byte and three mask bytes
// shared with every terminal (build settings). The key and the password
// never reach a log or a dump.
#pragma once

#include <cstdint>

namespace ovx {

constexpr int kCommKeySize = 4;

// The password's 32 bits in reverse order.
uint32_t reverseBits32(uint32_t value);

// Key bytes for `password`, `sessionId` and the tick byte `tick`:
// S = reversed password + session id; S2^M1^T, S3^M2^T, T, S1^M3^T.
void makeCommKey(uint32_t password, uint16_t sessionId, uint8_t tick, uint8_t out[kCommKeySize]);

// Overwrites a secret so it does not linger in memory.
void wipeSecret(void* data, int length);

}  // namespace ovx
