// Small loopback peers for the transport tests: a TCP server that accepts
// one connection and a UDP socket, both on 127.0.0.1 with OS-chosen ports,
// written on plain BSD sockets so they do not share code with the module
// under test. Every wait is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ovx/comm.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

// CRC-16/ARC computed bit by bit, independent of the library's table.
uint16_t referenceCrc16(const uint8_t* data, size_t len);
// A Dorn frame built by hand: AA 01 cmd L payload CRC 55.
Bytes dornFrame(uint8_t command, const Bytes& payload);
// 50 50 82 7D, u32 length, payload.
Bytes envelope(const Bytes& payload);
Bytes bytesOf(const std::string& text);

ST_COMM_PARAMS linkParams(int32_t packageSize, int32_t timeoutMs, uint16_t flags = 0);

class TcpPeer {
 public:
  TcpPeer();  // listens on 127.0.0.1:0
  ~TcpPeer();
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  uint16_t port() const { return port_; }
  // Accepts the module's connection (up to 2 s). False when none came.
  bool accept();
  bool send(const Bytes& data);
  // Sends in pieces of `piece` bytes, pausing `pauseMs` between them.
  bool sendSplit(const Bytes& data, size_t piece, int pauseMs);
  // Reads exactly n bytes within timeoutMs (fewer when the time ran out).
  Bytes receive(size_t n, int timeoutMs = 2000);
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
  // Sends to 127.0.0.1:port.
  bool sendTo(uint16_t port, const Bytes& data);
  // Replies to the sender of the last datagram received.
  bool reply(const Bytes& data);
  // One datagram within timeoutMs (empty when none came).
  Bytes receive(int timeoutMs = 2000);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  uint16_t lastSenderPort_ = 0;
};

// Local port of the socket inside a TCP or UDP module handle.
uint16_t linkLocalPort(void* handle);

}  // namespace ovx::test
