// Test helpers for the terminal engine: packets built by hand, a scripted
// terminal on a loopback TCP or UDP socket (OS-chosen port, bounded life),
// a connection over the built-in TCP or UDP module with a worker, and a
// handle over an in-memory link.
#pragma once

#include <cstdint>
#include <vector>

#include "standalone/engine/handle_header.h"
#include "support/scripted_peer.h"

namespace ovx::test {

// RFC 1071 checksum written independently of the engine: plain 32-bit sum of
// little-endian words, odd byte as the low byte of a last word, folded,
// complemented.
uint16_t referenceChecksum(const Bytes& packet);
// Header + data with the checksum stored.
Bytes terminalPacket(uint16_t command, uint16_t sessionId, uint16_t replyId,
                     const Bytes& data = {});
uint16_t u16At(const Bytes& b, size_t offset);

// A scripted terminal: on TCP every request is one envelope (removed before
// the handler sees it; wrap replies with envelope()), on UDP one datagram.
using TerminalPeer = ScriptedPeer;
using Kind = TerminalPeer::Kind;

// Realtime events seen by recordEvent, the callback tests install.
struct SeenEvent {
  int userValue;
  int eventCode;
  int length;
  Bytes data;
};
void recordEvent(int userValue, int eventCode, int dataLength, intptr_t data);
std::vector<SeenEvent> seenEvents(int userValue);
// Forgets what was seen for userValue (a test that runs again starts clean).
void forgetEvents(int userValue);

// A connection over the TCP or UDP module to 127.0.0.1:port, with a worker
// (not started) and 64 KiB buffers; freed with the object.
class EngineConnection {
 public:
  EngineConnection(TerminalPeer::Kind kind, uint16_t port, int userValue = 0,
                   ovx_terminal_event_fn callback = recordEvent, int32_t bufferSize = 65536);
  ~EngineConnection();
  EngineConnection(const EngineConnection&) = delete;
  EngineConnection& operator=(const EngineConnection&) = delete;

  _HandleHeader* get() const { return h_; }
  _HandleHeader* operator->() const { return h_; }
  bool ok() const { return h_ != nullptr && h_->commHandle != nullptr; }

 private:
  _HandleHeader* h_ = nullptr;
};

// A handle over `module` with a stand-in link handle and 64-byte buffers,
// no worker; freed with the object.
class InMemoryConnection {
 public:
  explicit InMemoryConnection(const ST_COMM_MODULE& module);
  ~InMemoryConnection();
  InMemoryConnection(const InMemoryConnection&) = delete;
  InMemoryConnection& operator=(const InMemoryConnection&) = delete;

  _HandleHeader* get() const { return h_; }
  _HandleHeader* operator->() const { return h_; }
  bool ok() const { return ok_; }

 private:
  _HandleHeader* h_ = nullptr;
  int link_ = 0;
  bool ok_ = false;
};

}  // namespace ovx::test
