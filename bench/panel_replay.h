// A panel peer for benchmarks that costs next to nothing per exchange: it
// answers each request with the reply frame the panel simulator sent for
// the same request (by command, chunk requests by offset), with the
// request's session header echoed and the frame CRC patched, so that what
// is measured against it is the client alone. One connection, on loopback;
// it stops when the client closes the link or stays silent for 120 s.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "sim/panel/panel_sim.h"

namespace bench {

class PanelReplay {
 public:
  using Bytes = std::vector<uint8_t>;

  // Learns the replies of recorded exchanges (requests and replies in
  // order, as PanelSim::frames() and replies() give them).
  void learn(const std::vector<ovx::sim::PanelFrame>& requests,
             const std::vector<ovx::sim::PanelFrame>& replies) {
    for (size_t i = 0; i < requests.size() && i < replies.size(); ++i) {
      const auto& q = requests[i];
      Reply r = prepare(replies[i].bytes, q.command == kConnectEx);
      if (q.command == kReadChunk && q.data.size() >= 4)
        chunks_[getU32(q.data.data())] = std::move(r);
      else
        byCommand_[q.command] = std::move(r);
    }
  }

  // Listens on 127.0.0.1 (an OS-chosen port) and serves one connection.
  uint16_t start() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listen_, 1) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      std::abort();
    thread_ = std::thread([this] { serve(); });
    return ntohs(a.sin_port);
  }

  ~PanelReplay() {
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }

 private:
  static constexpr uint8_t kConnectEx = 118;
  static constexpr uint8_t kReadChunk = 14;
  static constexpr size_t kHead = 5;  // 0xAA, 0x01, command, u16 length

  // A reply frame with its header zeroed, the CRC of that frame, and the
  // CRC contributions of each of the 32 header bits (CRC-16/ARC starts at
  // 0 and is linear, so patching the header patches the CRC by XOR).
  struct Reply {
    Bytes frame;
    uint16_t crc = 0;
    std::array<uint16_t, 32> bit{};
    bool keepSessionId = false;  // the connect's reply names the session
    uint16_t sessionId = 0;
  };

  static uint32_t getU32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  static uint16_t crc16(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
  }

  Reply prepare(const Bytes& frame, bool connect) {
    Reply r;
    r.frame = frame;
    const size_t payload = frame.size() - kHead - 3;
    if (payload < 4) std::abort();  // every recorded reply carries a session header
    r.keepSessionId = connect;
    r.sessionId = static_cast<uint16_t>(frame[kHead] | (frame[kHead + 1] << 8));
    for (size_t i = 0; i < 4; ++i) r.frame[kHead + i] = 0;
    r.crc = crc16(r.frame.data() + 1, payload + 4);
    auto cached = basis_.find(payload);
    if (cached == basis_.end()) {
      std::array<uint16_t, 32> b{};
      Bytes m(payload + 4, 0);
      for (int bit = 0; bit < 32; ++bit) {
        m[4 + bit / 8] = static_cast<uint8_t>(1u << (bit % 8));
        b[static_cast<size_t>(bit)] = crc16(m.data(), m.size());
        m[4 + bit / 8] = 0;
      }
      cached = basis_.emplace(payload, b).first;
    }
    r.bit = cached->second;
    return r;
  }

  static bool readAll(int fd, uint8_t* p, size_t n) {
    for (size_t off = 0; off < n;) {
      const ssize_t k = recv(fd, p + off, n - off, 0);
      if (k <= 0) return false;
      off += static_cast<size_t>(k);
    }
    return true;
  }
  static bool sendAll(int fd, const uint8_t* p, size_t n) {
    for (size_t off = 0; off < n;) {
      const ssize_t k = send(fd, p + off, n - off, MSG_NOSIGNAL);
      if (k <= 0) return false;
      off += static_cast<size_t>(k);
    }
    return true;
  }

  void serve() {
    const int s = accept(listen_, nullptr, nullptr);
    if (s < 0) return;
    timeval quiet{120, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &quiet, sizeof quiet);
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Bytes in(1 << 16);
    Reply fallback = prepare({0xAA, 0x01, 200, 4, 0, 0, 0, 0, 0, 0, 0, 0x55}, false);
    while (readAll(s, in.data(), kHead)) {
      const size_t len = in[3] | (in[4] << 8);
      if (!readAll(s, in.data() + kHead, len + 3) || len < 4) break;
      const uint8_t* header = in.data() + kHead;
      Reply* r = &fallback;
      if (in[2] == kReadChunk && len >= 8) {
        auto it = chunks_.find(getU32(header + 4));
        if (it != chunks_.end()) r = &it->second;
      } else {
        auto it = byCommand_.find(in[2]);
        if (it != byCommand_.end()) r = &it->second;
      }
      uint8_t h[4] = {header[0], header[1], header[2], header[3]};
      if (r->keepSessionId) {
        h[0] = static_cast<uint8_t>(r->sessionId);
        h[1] = static_cast<uint8_t>(r->sessionId >> 8);
      }
      uint16_t crc = r->crc;
      for (int bit = 0; bit < 32; ++bit)
        if (h[bit / 8] & (1u << (bit % 8))) crc ^= r->bit[static_cast<size_t>(bit)];
      Bytes& f = r->frame;
      for (size_t i = 0; i < 4; ++i) f[kHead + i] = h[i];
      f[f.size() - 3] = static_cast<uint8_t>(crc);
      f[f.size() - 2] = static_cast<uint8_t>(crc >> 8);
      if (!sendAll(s, f.data(), f.size())) break;
    }
    close(s);
  }

  std::map<uint8_t, Reply> byCommand_;
  std::map<uint32_t, Reply> chunks_;
  std::map<size_t, std::array<uint16_t, 32>> basis_;
  int listen_ = -1;
  std::thread thread_;
};

}  // namespace bench
