// The terminal packet: an 8-byte header (command or reply code, checksum,
// session id, reply id; all little-endian) followed by the data. The
// transport delimits packets, so their length is not stored in them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx {

struct _CmdHdr_ {
  uint16_t command;    // request: command; reply: reply code; event: 500
  uint16_t checksum;   // computed with this field set to 0
  uint16_t sessionId;  // event: the event code; data block: the block index
  uint16_t replyId;    // request counter, or the terminal's reply/event id
};

static_assert(sizeof(_CmdHdr_) == 8, "packet header is 8 bytes");
static_assert(offsetof(_CmdHdr_, checksum) == 2, "checksum at 2");
static_assert(offsetof(_CmdHdr_, sessionId) == 4, "session id at 4");
static_assert(offsetof(_CmdHdr_, replyId) == 6, "reply id at 6");

constexpr int kCmdHdrSize = 8;

// The Internet checksum (RFC 1071) of `length` bytes: little-endian words
// summed with folding, an odd last byte added as 0-255, the folded sum
// complemented.
uint16_t PacketChecksum(const uint8_t* data, int length);

// Header fields of the first 8 bytes of `packet` (the caller checked them).
_CmdHdr_ readCmdHdr(const uint8_t* packet);

// True when the packet's stored checksum equals the checksum of the packet
// with that field taken as 0. Packets shorter than the header never are.
bool packetChecksumValid(const uint8_t* packet, int length);

// Builds header and data into `out` (capacity bytes) and stores the
// checksum. Returns the packet length, or -1 when it does not fit.
int buildPacket(uint8_t* out, int capacity, uint16_t command, uint16_t sessionId,
                uint16_t replyId, const uint8_t* data, int dataLength);

}  // namespace ovx
