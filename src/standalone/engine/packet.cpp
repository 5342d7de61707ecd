#include "standalone/engine/packet.h"

#include <cstring>

#include "transport/wire_bytes.h"

namespace ovx {

namespace {

// Adds the little-endian words of [data, data + length) to `sum`; an odd
// last byte counts as 0-255. The 64-bit sum cannot overflow for any packet
// length, and folding once at the end gives the same one's-complement value
// as folding along the way.
uint64_t addWords(uint64_t sum, const uint8_t* data, int length) {
  int i = 0;
  for (; i + 1 < length; i += 2) sum += getU16le(data + i);
  if (i < length) sum += data[i];
  return sum;
}

uint16_t finish(uint64_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFFu);
}

}  // namespace

uint16_t PacketChecksum(const uint8_t* data, int length) {
  if (data == nullptr || length <= 0) return finish(0);
  return finish(addWords(0, data, length));
}

_CmdHdr_ readCmdHdr(const uint8_t* packet) {
  _CmdHdr_ h;
  h.command = getU16le(packet);
  h.checksum = getU16le(packet + 2);
  h.sessionId = getU16le(packet + 4);
  h.replyId = getU16le(packet + 6);
  return h;
}

bool packetChecksumValid(const uint8_t* packet, int length) {
  if (packet == nullptr || length < kCmdHdrSize) return false;
  // The checksum field counts as 0: sum around it instead of clearing it.
  uint64_t sum = addWords(0, packet, 2);
  sum = addWords(sum, packet + 4, length - 4);
  return finish(sum) == getU16le(packet + 2);
}

int buildPacket(uint8_t* out, int capacity, uint16_t command, uint16_t sessionId,
                uint16_t replyId, const uint8_t* data, int dataLength) {
  if (out == nullptr || dataLength < 0 || (dataLength > 0 && data == nullptr)) return -1;
  if (capacity < kCmdHdrSize || dataLength > capacity - kCmdHdrSize) return -1;
  putU16le(out, command);
  putU16le(out + 2, 0);
  putU16le(out + 4, sessionId);
  putU16le(out + 6, replyId);
  if (dataLength > 0) std::memmove(out + kCmdHdrSize, data, static_cast<size_t>(dataLength));
  const int length = kCmdHdrSize + dataLength;
  putU16le(out + 2, PacketChecksum(out, length));
  return length;
}

}  // namespace ovx
