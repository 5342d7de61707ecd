// What an engine tells a link about the protocol it carries, so that the
// modules need no command numbers: which frames and packets may be
// hex-dumped (the ones carrying a credential never are) and which
// datagrams from a host other than the peer a raw read takes. Set right
// after INIT through the module's setPolicy (comm_registry.h).
#pragma once

#include <cstdint>

namespace ovx {

struct LinkPolicy {
  // Dorn frames by their command byte; null: none is dumped, since a link
  // that cannot tell a credential from other bytes shows none of them.
  bool (*frameDumpable)(int command) = nullptr;
  // Raw packets by their first `length` bytes (fewer than the whole packet
  // while it is still arriving); null: none is dumped.
  bool (*packetDumpable)(const uint8_t* packet, int length) = nullptr;
  // Raw datagram reads: false drops a datagram that came from a host other
  // than the peer. Null: every datagram is taken.
  bool (*acceptForeign)(const uint8_t* packet, int length) = nullptr;

  bool dumpFrame(int command) const { return frameDumpable != nullptr && frameDumpable(command); }
  bool dumpPacket(const uint8_t* packet, int length) const {
    return packetDumpable != nullptr && packetDumpable(packet, length);
  }
  bool takeForeign(const uint8_t* packet, int length) const {
    return acceptForeign == nullptr || acceptForeign(packet, length);
  }
};

typedef void (*COMM_SETPOLICY_PROC)(void* handle, const LinkPolicy* policy);

}  // namespace ovx
