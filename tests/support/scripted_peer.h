// A scripted loopback peer on its own thread: a TCP server (one connection)
// or a UDP socket on 127.0.0.1 with an OS-chosen port. For every request it
// receives, a handler says what to send back. It stops when the test ends
// it, or by itself after `lifeMs`.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/loopback_peer.h"

namespace ovx::test {

// What the peer sends after a pause.
struct PeerSend {
  Bytes bytes;      // sent as they are
  int delayMs = 0;  // pause before sending
};

class ScriptedPeer {
 public:
  enum class Kind { Tcp, Udp };
  using Handler = std::function<std::vector<PeerSend>(const Bytes& request, size_t index)>;
  // Cuts the first complete request off the TCP stream (false while
  // incomplete). A UDP request is one datagram.
  using Cutter = std::function<bool(Bytes& stream, Bytes& request)>;

  ScriptedPeer(Kind kind, Handler handler, Cutter cutter = takeEnvelope, int lifeMs = 20000);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  uint16_t port() const;
  std::vector<Bytes> requests() const;
  size_t requestCount() const;
  // Waits until at least `n` requests came (bounded).
  bool waitForRequests(size_t n, int timeoutMs = 2000) const;

 private:
  void serveTcp();
  void serveUdp();
  void record(const Bytes& request);
  bool pause(int ms);  // false when stopping
  bool alive() const;

  Kind kind_;
  Handler handler_;
  Cutter cutter_;
  int lifeMs_;
  std::unique_ptr<TcpPeer> tcp_;
  std::unique_ptr<UdpPeer> udp_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Bytes> requests_;
  std::chrono::steady_clock::time_point start_;
  std::thread thread_;
};

}  // namespace ovx::test
