// The handle behind a TCP or UDP module: socket, stop flag, preallocated
// frame buffers and flags. INIT creates it, CLOSE destroys it.
#pragma once

#include <cstdint>

#include "ovx/comm.h"
#include "runtime/mono_clock.h"
#include "runtime/socket.h"
#include "runtime/sync.h"
#include "transport/link_policy.h"
#include "transport/raw_envelope.h"

namespace ovx {

struct CommLink {
  Mutex lock;              // guards stopFlag
  int stopFlag = 0;        // 1: a waiting read gives up
  CActiveSocket* socket = nullptr;
  int32_t frameCapacity = 0;  // PackageSize + 16: Dorn frame limit
  int32_t sendCapacity = 0;   // holds a Dorn frame (raw packets are sent from the caller's bytes)
  uint8_t* sendBuffer = nullptr;
  int32_t recvBufLen = 0;     // = frameCapacity
  uint8_t* recvBuffer = nullptr;
  uint16_t flags = 0;
  int32_t timeout = 0;        // ms, bounds send retries
  LinkPolicy policy;          // set by the engine after INIT
  // TCP only: stream bytes a raw read took past an envelope it dropped,
  // served to the next raw read; carry[carryPos .. carryLen) is pending.
  uint8_t* carry = nullptr;
  int32_t carryCapacity = 0;
  int32_t carryPos = 0;
  int32_t carryLen = 0;

  bool dumping() const { return (flags & COMM_FLAG_DUMP) != 0; }
  bool dumpFrame(int command) const { return dumping() && policy.dumpFrame(command); }
  bool dumpPacket(const uint8_t* packet, int length) const {
    return dumping() && policy.dumpPacket(packet, length);
  }
  void setStop(int value) {
    Mutex::Autolock guard(lock);
    stopFlag = value;
  }
  bool stopRequested() {
    Mutex::Autolock guard(lock);
    return stopFlag == 1;
  }
  // Largest raw payload (terminal packet) a SEND accepts.
  int32_t rawSendLimit() const {
    return (sendCapacity > kMaxTerminalPacket + 8 ? sendCapacity : kMaxTerminalPacket + 8) - 8;
  }
};

// Opens a socket of `kind` on address:port and sizes the buffers from the
// parameters. `tag` names the module in logs. Null on any failure.
CommLink* openCommLink(CSimpleSocket::CSocketType kind, const ST_COMM_PARAMS* params,
                       const char* address, uint16_t port, const char* tag);
void closeCommLink(CommLink* link);
// Allocates the stream link's carry buffer if it has none yet; false when
// memory is exhausted (or the link keeps no carry).
bool ensureCarry(CommLink* link);
// setPolicy of the TCP and UDP modules.
void setCommLinkPolicy(void* handle, const LinkPolicy* policy);

// Address a UDP link binds to when it opens a broadcast target, in network
// byte order; any-address by default. Tests set loopback.
void setCommLocalBindAddress(uint32_t addrNetOrder);
uint32_t commLocalBindAddress();

}  // namespace ovx
