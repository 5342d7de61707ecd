// The envelope that carries one standalone-terminal packet over TCP:
//   50 50 82 7D, payload length N (u32), N payload bytes.
#pragma once

#include <cstdint>

#include "transport/wire_bytes.h"

namespace ovx {

constexpr uint8_t kEnvelopeMagic[4] = {0x50, 0x50, 0x82, 0x7D};
constexpr int kEnvelopeHeadSize = 8;

// Largest terminal packet the engines build (a 65,536-byte data block behind
// its header, with slack); the modules' raw buffers hold at least this much.
constexpr int kMaxTerminalPacket = 0x10010;

inline bool isEnvelopeMagic(const uint8_t* p) {
  return p[0] == kEnvelopeMagic[0] && p[1] == kEnvelopeMagic[1] && p[2] == kEnvelopeMagic[2] &&
         p[3] == kEnvelopeMagic[3];
}

// True while the first `n` bytes (n < 8) may still begin an envelope head.
inline bool mayBeginEnvelope(const uint8_t* p, int n) {
  for (int i = 0; i < n && i < 4; ++i)
    if (p[i] != kEnvelopeMagic[i]) return false;
  return true;
}

inline void putEnvelopeHead(uint8_t* p, uint32_t length) {
  for (int i = 0; i < 4; ++i) p[i] = kEnvelopeMagic[i];
  putU32le(p + 4, length);
}

}  // namespace ovx
