// The Dorn frame shared by the TCP, UDP and Bluetooth modules:
//   AA 01 cmd L(u16) [session header(4)] data CRC-16/ARC(u16) 55
// L counts the session header; the CRC covers offsets 1 .. 4 + L.
#pragma once

#include <cstdint>

#include "ovx/comm.h"

namespace ovx {

constexpr uint8_t kDornHead = 0xAA;
constexpr uint8_t kDornVersion = 0x01;
constexpr uint8_t kDornTail = 0x55;
constexpr int kDornHeadSize = 5;      // AA 01 cmd L
constexpr int kDornFrameOverhead = 8; // head, CRC, tail
constexpr int kDornMaxPayload = 0xFFFF;

// Writes one frame into `out` of `capacity` bytes. Returns the frame length,
// or -110 when `length` >= capacity - 11, the payload would not fit the u16
// length field, or the length is negative.
int encodeDornFrame(uint8_t* out, int capacity, int command, const uint8_t* data, int length,
                    const _SessionHdr_* header);

// Payload length L from a frame head (at least 5 bytes).
uint16_t dornPayloadLength(const uint8_t* head);

// True when the CRC stored after the L payload bytes matches.
bool dornFrameCrcOk(const uint8_t* frame, int payloadLength);

}  // namespace ovx
