// The Dorn frame shared by the TCP, UDP and Bluetooth modules:
//   AA 01 cmd L(u16) [session header(4)] data CRC-16/ARC(u16) 55
// L counts the session header; the CRC covers offsets 1 .. 4 + L.
//
// This is the one place where frames are built and checked. The modules
// only move bytes: a stream module reads the five head bytes, asks
// checkDornHead how long the frame is, reads the rest and hands the whole
// frame to decodeDornFrame; a datagram module hands the datagram over as it
// came. Each module turns the one result below into the codes its callers
// know.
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

enum class DornFrameStatus {
  Ok,
  BadHead,     // first byte is not AA
  BadVersion,  // second byte is not 01
  TooLong,     // the announced frame is longer than the receiver holds
  Short,       // fewer bytes than the length field announces
  Trailing,    // more bytes than the length field announces (datagrams)
  BadCrc,
  BadTail,     // last byte is not 55
};

struct DornFrameView {
  uint8_t command = 0;
  int payloadLength = 0;             // L, session header included
  const uint8_t* payload = nullptr;  // L bytes inside the decoded frame
  int frameLength = 0;               // L + 8
};

// Looks at the five head bytes of a frame: Ok with *frameLength = L + 8, or
// BadHead, BadVersion, or TooLong when L + 8 exceeds `capacity`.
DornFrameStatus checkDornHead(const uint8_t* head, int capacity, int* frameLength);

// Decodes the `n` bytes at `bytes` as exactly one frame. On Ok `out`
// points into `bytes`. Checks in wire order: head, version, length (Short
// or Trailing), CRC, tail. Reads nothing past `n`.
DornFrameStatus decodeDornFrame(const uint8_t* bytes, int n, DornFrameView* out);

// How a module treats a caller that gave no room (length 0 or no buffer)
// for a reply that carries a payload.
enum class NoRoomRule {
  KeepLength,    // the length stays as it was (stream modules)
  ReportTooLong  // the length becomes -112 (datagram module)
};

// Hands the payload to a caller's buffer of *length bytes: copied and
// *length = L when it fits; -112 in *length when a positive length is too
// small; for no room at all as `rule` says. A null `length` takes nothing.
void deliverDornPayload(const DornFrameView& frame, unsigned char* buffer, int* length,
                        NoRoomRule rule);

}  // namespace ovx
