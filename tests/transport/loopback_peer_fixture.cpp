/*
 * Implements the two loopback peers and the byte builders that the transport tests use as the far
 * end of a link. A peer binds to port 0 in its constructor and then asks the socket which port it
 * got, so tests can pass that number to the module. The TCP peer needs accept() before it can send
 * or receive; the UDP peer needs a receive() before reply() knows where to send. Waits for
 * incoming data go through poll with a time limit.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "transport/comm_link.h"

namespace ovx::test {

namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

uint16_t boundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // A closed or failed connection also makes poll return 1, so the caller goes on to accept or
  // recv and learns of the end there. A time-out gives 0 and an error -1, and both count as not
  // readable.
  return ::poll(&p, 1, timeoutMs) == 1;
}

}  // namespace

uint16_t referenceCrc16(const uint8_t* data, size_t len) {
  uint16_t crc = 0;
  for (size_t i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

Bytes dornFrame(uint8_t command, const Bytes& payload) {
  Bytes f = {0xAA, 0x01, command, static_cast<uint8_t>(payload.size()),
             static_cast<uint8_t>(payload.size() >> 8)};
  f.insert(f.end(), payload.begin(), payload.end());
  const uint16_t crc = referenceCrc16(f.data() + 1, f.size() - 1);
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  f.push_back(0x55);
  return f;
}

Bytes envelope(const Bytes& payload) {
  // The length covers the payload without the 8-byte head and is stored low byte first: 65544 is
  // 0x00010008 and becomes 08 00 01 00.
  const uint32_t n = static_cast<uint32_t>(payload.size());
  Bytes e = {0x50, 0x50, 0x82, 0x7D, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  e.insert(e.end(), payload.begin(), payload.end());
  return e;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

ST_COMM_PARAMS linkParams(int32_t packageSize, int32_t timeoutMs, uint16_t flags) {
  ST_COMM_PARAMS p{};
  p.header = 0xAA;
  p.tail = 0x55;
  p.flags = flags;
  p.timeout = timeoutMs;
  p.PackageSize = packageSize;
  return p;
}

TcpPeer::TcpPeer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listenFd_, 4);
  port_ = boundPort(listenFd_);
}

TcpPeer::~TcpPeer() {
  closeConnection();
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool TcpPeer::accept() {
  if (!readable(listenFd_, 2000)) return false;
  connFd_ = ::accept(listenFd_, nullptr, nullptr);
  return connFd_ >= 0;
}

bool TcpPeer::send(const Bytes& data) {
  size_t off = 0;
  while (off < data.size()) {
    // One call may take just part of the data, so the loop continues from off. MSG_NOSIGNAL turns
    // a connection closed by the other side into an error result instead of a signal that would
    // end the test program.
    const ssize_t n = ::send(connFd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

bool TcpPeer::sendSplit(const Bytes& data, size_t piece, int pauseMs) {
  // The last piece may be shorter: 708 bytes in pieces of 5 make 142 sends, the last with 3 bytes.
  // piece must be above zero or off would not advance.
  for (size_t off = 0; off < data.size(); off += piece) {
    const size_t end = std::min(data.size(), off + piece);
    if (!send(Bytes(data.begin() + static_cast<long>(off), data.begin() + static_cast<long>(end))))
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return true;
}

Bytes TcpPeer::receive(size_t n, int timeoutMs) {
  Bytes out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  uint8_t buf[65536];
  while (out.size() < n && std::chrono::steady_clock::now() < end) {
    // Waiting in slices of 50 ms lets the loop look at the deadline again, so a call may overrun
    // it by about one slice.
    if (!readable(connFd_, 50)) continue;
    // Asking for no more than is still missing leaves later bytes in the socket for the next
    // receive().
    const ssize_t got = ::recv(connFd_, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

void TcpPeer::closeConnection() {
  if (connFd_ >= 0) ::close(connFd_);
  // Marks the connection as gone, so the destructor does not close the same descriptor number a
  // second time.
  connFd_ = -1;
}

UdpPeer::UdpPeer() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = loopback(0);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  port_ = boundPort(fd_);
}

UdpPeer::~UdpPeer() {
  if (fd_ >= 0) ::close(fd_);
}

bool UdpPeer::sendTo(uint16_t port, const Bytes& data) {
  sockaddr_in a = loopback(port);
  return ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
         static_cast<ssize_t>(data.size());
}

bool UdpPeer::reply(const Bytes& data) { return sendTo(lastSenderPort_, data); }

Bytes UdpPeer::receive(int timeoutMs) {
  if (!readable(fd_, timeoutMs)) return {};
  uint8_t buf[65536];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return {};
  // Remembered for reply(). A receive() that times out leaves the earlier port in place.
  lastSenderPort_ = ntohs(from.sin_port);
  return Bytes(buf, buf + n);
}

uint16_t linkLocalPort(void* handle) {
  // The handle must come from a module whose link is a CommLink; the cast cannot check this.
  auto* link = static_cast<CommLink*>(handle);
  return boundPort(link->socket->GetSocketDescriptor());
}

}  // namespace ovx::test
