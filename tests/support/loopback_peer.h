// Loopback peers on plain BSD sockets, independent of the library's own
// socket code: a TCP server that accepts one connection at a time and a UDP
// socket, both on 127.0.0.1 with OS-chosen ports. Every wait is bounded and
// every send goes to 127.0.0.1. Free of GoogleTest, so fuzz targets can
// compile it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

// 50 50 82 7D, u32 length, payload.
Bytes envelope(const Bytes& payload);
// Takes the first complete envelope off the front of `stream` into
// `payload`. False (stream unchanged) while it is incomplete.
bool takeEnvelope(Bytes& stream, Bytes& payload);
Bytes bytesOf(const std::string& text);

// Local port of a bound socket (0 when unknown).
uint16_t localPort(int fd);

class TcpPeer {
 public:
  TcpPeer();  // listens on 127.0.0.1:0
  ~TcpPeer();
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  uint16_t port() const { return port_; }
  // Accepts the next connection within timeoutMs, replacing the current
  // one. False when none came.
  bool accept(int timeoutMs = 2000);
  bool connected() const { return connFd_ >= 0; }
  // Sends all of it; a peer that stops reading fails the send after 5 s.
  bool send(const uint8_t* data, size_t n);
  bool send(const Bytes& data) { return send(data.data(), data.size()); }
  // Sends in pieces of `piece` bytes, pausing `pauseMs` between them.
  bool sendSplit(const Bytes& data, size_t piece, int pauseMs);
  // Reads exactly n bytes within timeoutMs (fewer when the time ran out or
  // the stream ended).
  Bytes receive(size_t n, int timeoutMs = 2000);
  // Appends what arrives within timeoutMs, at most `most` bytes, to `out`.
  // False once the stream has ended or failed.
  bool receiveSome(Bytes& out, int timeoutMs, size_t most = 65536);
  // Ends this side's stream; the other side reads end-of-stream.
  void shutdownWrite();
  void closeConnection();

 private:
  int listenFd_ = -1;
  int connFd_ = -1;
  uint16_t port_ = 0;
};

class UdpPeer {
 public:
  UdpPeer();  // bound to 127.0.0.1:0
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  uint16_t port() const { return port_; }
  // Sends one datagram to 127.0.0.1:port.
  bool sendTo(uint16_t port, const uint8_t* data, size_t n);
  bool sendTo(uint16_t port, const Bytes& data) { return sendTo(port, data.data(), data.size()); }
  // Replies to the sender of the last datagram received.
  bool reply(const Bytes& data) { return sendTo(lastSenderPort_, data); }
  // One datagram within timeoutMs (empty when none came).
  Bytes receive(int timeoutMs = 2000);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  uint16_t lastSenderPort_ = 0;
};

}  // namespace ovx::test
