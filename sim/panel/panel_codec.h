// Byte-level helpers of the panel simulator: little-endian integers, the two
// checksums of the panel link, Base64, device time and the frame layout.
// The simulator carries its own copies so that it checks the client from
// outside instead of sharing its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovx::sim {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint16_t getU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// CRC-16/ARC (reflected 0xA001, initial 0): protects every frame.
uint16_t panelCrc16(const uint8_t* data, size_t n);
// CRC-32 of IEEE 802.3: checks chunked transfers; 0 for an empty run.
uint32_t panelCrc32(const uint8_t* data, size_t n);

std::string base64Encode(const uint8_t* data, size_t n);
// False on a character outside the alphabet (CR, LF and space are skipped).
bool base64Decode(const std::string& text, Bytes* out);

// Packed device time: 31-day months, 372-day years, from 2000-01-01.
uint32_t deviceTime(int year, int month, int day, int hour, int minute, int second);
uint32_t deviceTimeNow();
// Parses "YYYY-MM-DD hh:mm:ss"; false when it is not one.
bool parseDeviceTime(const std::string& text, uint32_t* out);

// Frame: AA 01 cmd len16 payload crc16 55; the CRC covers offsets 1 .. 4+len.
constexpr size_t kFrameOverhead = 8;
constexpr uint8_t kFrameHead = 0xAA;
constexpr uint8_t kFrameTail = 0x55;

Bytes buildFrame(uint8_t command, const Bytes& payload);

struct ParsedFrame {
  uint8_t command = 0;
  bool crcOk = false;
  Bytes payload;
  Bytes bytes;  // the whole frame as received
};

// Splits a TCP byte stream into frames. Bytes before a head byte are
// skipped; a frame is complete once its announced length has arrived.
class FrameReader {
 public:
  void feed(const uint8_t* data, size_t n);
  // Takes the next complete frame out of the stream; false when none is.
  bool next(ParsedFrame* out);

 private:
  Bytes buf_;
};

// Parses one datagram as one frame; false when it is not a whole frame.
bool parseDatagram(const uint8_t* data, size_t n, ParsedFrame* out);

// LZO1X-1 compression; empty on failure.
Bytes lzoCompress(const Bytes& in);

}  // namespace ovx::sim
