/*
 * Builds Dorn frames and checks their CRC; the encoder and the checker must agree on the same
 * covered range, from the version byte to the last payload byte.
 */
#include "transport/dorn_frame.h"

#include <cstring>

#include "runtime/crc.h"
#include "transport/comm_module.h"
#include "transport/wire_bytes.h"

namespace ovx {

int encodeDornFrame(uint8_t* out, int capacity, int command, const uint8_t* data, int length,
                    const _SessionHdr_* header) {
  // Reserves 8 bytes of overhead and 4 for a session header, present or not: capacity 1040 allows
  // at most 1028 data bytes.
  if (length < 0 || length >= capacity - 11) return kCommTooLarge;
  const int hdrLen = header != nullptr ? 4 : 0;
  const int payload = length + hdrLen;
  if (payload > kDornMaxPayload) return kCommTooLarge;
  out[0] = kDornHead;
  out[1] = kDornVersion;
  out[2] = static_cast<uint8_t>(command);
  putU16le(out + 3, static_cast<uint16_t>(payload));
  if (header != nullptr) {
    putU16le(out + 5, header->session_id);
    putU16le(out + 7, header->reply_counter);
  }
  if (length > 0) std::memcpy(out + kDornHeadSize + hdrLen, data, static_cast<size_t>(length));
  // With a session header and 3 data bytes, payload is 7: the CRC covers offsets 1 to 11 and sits
  // at 12, the tail at 14, and 15 is returned.
  putU16le(out + kDornHeadSize + payload, crc16(out + 1, static_cast<size_t>(payload) + 4));
  out[kDornHeadSize + payload + 2] = kDornTail;
  return payload + kDornFrameOverhead;
}

uint16_t dornPayloadLength(const uint8_t* head) { return getU16le(head + 3); }

bool dornFrameCrcOk(const uint8_t* frame, int payloadLength) {
  const uint16_t stored = getU16le(frame + kDornHeadSize + payloadLength);
  return stored == crc16(frame + 1, static_cast<size_t>(payloadLength) + 4);
}

}  // namespace ovx
