#include "serial/packet_frame.h"

#include "runtime/crc.h"

namespace ovx::serial {

void buildFrameHeader(uint8_t address, uint32_t length, uint8_t out[kFrameHeaderSize]) {
  out[0] = kStart0;
  out[1] = kStart1;
  out[2] = address;
  for (int i = 0; i < 4; ++i) out[3 + i] = static_cast<uint8_t>(length >> (8 * i));
  const uint16_t check = crc16(out + 2, 5);
  out[7] = static_cast<uint8_t>(check);
  out[8] = static_cast<uint8_t>(check >> 8);
}

bool parseFrameHeader(const uint8_t* h, uint8_t* address, uint32_t* length) {
  if (h[0] != kStart0 || h[1] != kStart1) return false;
  const uint16_t check = static_cast<uint16_t>(h[7] | (h[8] << 8));
  if (check != crc16(h + 2, 5)) return false;
  const uint32_t n = static_cast<uint32_t>(h[3]) | (static_cast<uint32_t>(h[4]) << 8) |
                     (static_cast<uint32_t>(h[5]) << 16) | (static_cast<uint32_t>(h[6]) << 24);
  if (n == 0 || n > kMaxPacket) return false;
  *address = h[2];
  *length = n;
  return true;
}

uint16_t packetCheck(const uint8_t* packet, size_t n) { return crc16(packet, n); }

}  // namespace ovx::serial
