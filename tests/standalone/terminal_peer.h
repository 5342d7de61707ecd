// Test helpers for the terminal engine: packets built by hand, a scripted
// terminal on a loopback TCP or UDP socket (OS-chosen port, bounded life),
// and a connection over the built-in TCP or UDP module with a worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standalone/engine/handle_header.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

// RFC 1071 checksum written independently of the engine: plain 32-bit sum of
// little-endian words, odd byte as the low byte of a last word, folded,
// complemented.
uint16_t referenceChecksum(const Bytes& packet);
// Header + data with the checksum stored.
Bytes terminalPacket(uint16_t command, uint16_t sessionId, uint16_t replyId,
                     const Bytes& data = {});
// 50 50 82 7D, u32 length, payload.
Bytes rawEnvelope(const Bytes& payload);
uint16_t u16At(const Bytes& b, size_t offset);

// What the peer sends after a pause.
struct PeerSend {
  Bytes bytes;      // sent as they are (TCP: wrap packets with rawEnvelope)
  int delayMs = 0;  // pause before sending
};

// A scripted terminal. For every request packet received (envelope removed
// on TCP), the handler returns what to send back. The peer stops when the
// test ends it, or by itself after `lifeMs`.
class TerminalPeer {
 public:
  enum class Kind { Tcp, Udp };
  using Handler = std::function<std::vector<PeerSend>(const Bytes& request, size_t index)>;

  TerminalPeer(Kind kind, Handler handler, int lifeMs = 20000);
  ~TerminalPeer();
  TerminalPeer(const TerminalPeer&) = delete;
  TerminalPeer& operator=(const TerminalPeer&) = delete;

  uint16_t port() const { return port_; }
  std::vector<Bytes> requests() const;
  size_t requestCount() const;
  // Waits until at least `n` requests came (bounded).
  bool waitForRequests(size_t n, int timeoutMs = 2000) const;

 private:
  void serveTcp();
  void serveUdp();
  void record(const Bytes& packet);
  bool pause(int ms);  // false when stopping
  bool alive() const;
  void reply(int fd, const std::vector<PeerSend>& sends, const void* to, unsigned toLen);

  Kind kind_;
  Handler handler_;
  int lifeMs_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Bytes> requests_;
  std::chrono::steady_clock::time_point start_;
  std::thread thread_;
};

// Realtime events seen by recordEvent, the callback tests install.
struct SeenEvent {
  int userValue;
  int eventCode;
  int length;
  Bytes data;
};
void recordEvent(int userValue, int eventCode, int dataLength, intptr_t data);
std::vector<SeenEvent> seenEvents(int userValue);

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

}  // namespace ovx::test
