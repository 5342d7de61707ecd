// Framing of terminal packets on a serial line. A packet carries no length
// of its own, so each travels in a frame:
//
//   offset 0  2  A5 5A           start
//   offset 2  1  bus address     0 on a point-to-point line
//   offset 3  4  N               packet length, u32 little-endian, 1..kMaxPacket
//   offset 7  2  header check    CRC-16/ARC of offsets 2..6, low byte first
//   offset 9  N  the packet
//   offset 9+N 2 packet check    CRC-16/ARC of the N packet bytes, low byte first
//
// The header check lets a receiver trust the length before it waits for the
// body, so noise that looks like a start never makes it wait for a made-up
// length. (src/serial/README.md)
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx::serial {

constexpr uint8_t kStart0 = 0xA5;
constexpr uint8_t kStart1 = 0x5A;
constexpr size_t kFrameHeaderSize = 9;
constexpr size_t kFrameTrailerSize = 2;
constexpr size_t kFrameOverhead = kFrameHeaderSize + kFrameTrailerSize;
constexpr uint32_t kMaxPacket = 1u << 20;

// Writes the 9 header bytes for a packet of `length` bytes.
void buildFrameHeader(uint8_t address, uint32_t length, uint8_t out[kFrameHeaderSize]);
// Checks 9 bytes as a frame header; on success sets address and length.
bool parseFrameHeader(const uint8_t* header, uint8_t* address, uint32_t* length);
uint16_t packetCheck(const uint8_t* packet, size_t n);

}  // namespace ovx::serial
