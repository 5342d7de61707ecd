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

DornFrameStatus checkDornHead(const uint8_t* head, int capacity, int* frameLength) {
  if (head[0] != kDornHead) return DornFrameStatus::BadHead;
  if (head[1] != kDornVersion) return DornFrameStatus::BadVersion;
  const int expected = getU16le(head + 3) + kDornFrameOverhead;
  if (frameLength != nullptr) *frameLength = expected;
  return expected > capacity ? DornFrameStatus::TooLong : DornFrameStatus::Ok;
}

DornFrameStatus decodeDornFrame(const uint8_t* bytes, int n, DornFrameView* out) {
  if (bytes == nullptr || n < kDornHeadSize) return DornFrameStatus::Short;
  int expected = 0;
  const DornFrameStatus head = checkDornHead(bytes, n, &expected);
  if (head == DornFrameStatus::TooLong) return DornFrameStatus::Short;
  if (head != DornFrameStatus::Ok) return head;
  if (n > expected) return DornFrameStatus::Trailing;
  const int payload = expected - kDornFrameOverhead;
  const uint16_t stored = getU16le(bytes + kDornHeadSize + payload);
  if (stored != crc16(bytes + 1, static_cast<size_t>(payload) + 4)) return DornFrameStatus::BadCrc;
  if (bytes[expected - 1] != kDornTail) return DornFrameStatus::BadTail;
  if (out != nullptr) {
    out->command = bytes[2];
    out->payloadLength = payload;
    out->payload = bytes + kDornHeadSize;
    out->frameLength = expected;
  }
  return DornFrameStatus::Ok;
}

void deliverDornPayload(const DornFrameView& frame, unsigned char* buffer, int* length,
                        NoRoomRule rule) {
  if (length == nullptr) return;
  const int capacity = buffer != nullptr ? *length : 0;
  if (capacity >= frame.payloadLength) {
    if (frame.payloadLength > 0)
      std::memcpy(buffer, frame.payload, static_cast<size_t>(frame.payloadLength));
    *length = frame.payloadLength;
  } else if (capacity > 0 || rule == NoRoomRule::ReportTooLong) {
    *length = kCommPayloadTooLong;
  }
}

}  // namespace ovx
