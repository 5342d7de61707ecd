// The terminal protocol's wire pieces as the terminal sees them: the 8-byte
// packet header with its Internet checksum, the raw TCP envelope, the data
// hash of buffered copies and uploads, little-endian helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovx::sim::term {

using Bytes = std::vector<uint8_t>;

// Command and reply codes the terminal names.
enum : uint16_t {
  kCmdDbRrq = 7,
  kCmdUserWrq = 8,
  kCmdUserTempRrq = 9,
  kCmdUserTempWrq = 10,
  kCmdOptionsRrq = 11,
  kCmdOptionsWrq = 12,
  kCmdAttLogRrq = 13,
  kCmdClearData = 14,
  kCmdClearAttLog = 15,
  kCmdAppendUser = 16,
  kCmdAppendUserTemp = 17,
  kCmdDeleteUser = 18,
  kCmdDeleteUserTemp = 19,
  kCmdClearAdmin = 20,
  kCmdUnlock = 31,
  kCmdClearOpLog = 33,
  kCmdOpLogRrq = 34,
  kCmdGetFreeSizes = 50,
  kCmdGetPinWidth = 69,
  kCmdQueryDataHash = 119,
  kCmdDataSetRrq = 120,
  kCmdDataSetEnd = 121,
  kCmdGetTime = 201,
  kCmdSetTime = 202,
  kCmdRegEvent = 500,
  kCmdConnect = 1000,
  kCmdExit = 1001,
  kCmdEnableDevice = 1002,
  kCmdDisableDevice = 1003,
  kCmdGetVersion = 1100,
  kCmdAuth = 1102,
  kCmdPrepareData = 1500,
  kCmdData = 1501,
  kCmdFreeData = 1502,
  kCmdQueryData = 1503,
  kCmdReadData = 1504,
  kCmdLargeBegin = 2017,
  kCmdLargeRead = 2018,
  kCmdLargeEnd = 2019,
  kCmdLargeProbe = 2221,

  kAckOk = 2000,
  kAckError = 2001,
  kAckData = 2002,
  kAckRetry = 2003,
  kAckRepeat = 2004,
  kAckUnauth = 2005,
  kAckUnknown = 0xFFFF,
};

constexpr size_t kHeaderSize = 8;
constexpr uint8_t kEnvelopeMagic[4] = {0x50, 0x50, 0x82, 0x7D};
constexpr size_t kEnvelopeSize = 8;

inline uint16_t getU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void putU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void appendU16(Bytes& b, uint16_t v);
void appendU32(Bytes& b, uint32_t v);
// Appends exactly `width` bytes of `s` (cut or zero-padded).
void appendText(Bytes& b, const std::string& s, size_t width);
// Text of a zero-padded field of at most `width` bytes.
std::string fieldText(const uint8_t* p, size_t width);

// The ones' complement sum the packet checksum is made of, folded to 16
// bits; sums of even-length pieces add up to the sum of their concatenation.
uint32_t onesSum(const uint8_t* p, size_t n);
// RFC 1071 checksum of the packet bytes (the checksum field must be 0).
uint16_t packetChecksum(const uint8_t* p, size_t n);

struct Header {
  uint16_t command = 0, checksum = 0, sessionId = 0, replyId = 0;
};

// A whole packet with its checksum filled in.
Bytes buildPacket(uint16_t command, uint16_t sessionId, uint16_t replyId, const uint8_t* data,
                  size_t len);
inline Bytes buildPacket(uint16_t command, uint16_t sessionId, uint16_t replyId,
                         const Bytes& data) {
  return buildPacket(command, sessionId, replyId, data.data(), data.size());
}
// Parses the header of a packet of at least 8 bytes; *ok tells whether the
// checksum matches. False for a shorter run.
bool parsePacket(const uint8_t* p, size_t n, Header* h, bool* ok);
// Rewrites the reply id and the checksum of a built packet.
void setReplyId(Bytes& packet, uint16_t replyId);

Bytes envelope(const Bytes& packet);

// The hash of buffered copies and uploads, modulo 0xFEFFFF.
uint32_t dataHash(const uint8_t* p, size_t n);

// LZO1X-1 compression (liblzo2 itself, not a client's wrapper); false when
// the library fails.
bool lzoCompress(const uint8_t* p, size_t n, Bytes* out);

}  // namespace ovx::sim::term
