/*
 * Gives tests a TCP server and a UDP socket on the loopback address, plus helpers that frame and
 * unframe byte messages. Sockets are bound to port 0 and the port the system picked is read back,
 * so a stored port of 0 means setup failed. Receives wait in poll before they read, and TCP sends
 * are limited by a timeout set on the accepted connection. The TCP peer needs a successful accept
 * before it can move data.
 */
#include "support/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace ovx::test {

namespace {

constexpr int kSendLimitMs = 5000;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A socket of `type` bound to 127.0.0.1:0, or -1.
int boundSocket(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  if (fd < 0) return -1;
  const sockaddr_in a = loopback(0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // A result of 1 also covers hang-up and error events, which the following read then reports. A
  // timeout gives 0 and a failed poll gives -1; both count as not readable.
  return ::poll(&p, 1, timeoutMs) == 1;
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 300. The caller must make sure that offset + 3
// lies inside b.
uint32_t u32At(const Bytes& b, size_t offset) {
  return static_cast<uint32_t>(b[offset]) | (static_cast<uint32_t>(b[offset + 1]) << 8) |
         (static_cast<uint32_t>(b[offset + 2]) << 16) |
         (static_cast<uint32_t>(b[offset + 3]) << 24);
}

}  // namespace

Bytes envelope(const Bytes& payload) {
  const uint32_t n = static_cast<uint32_t>(payload.size());
  Bytes e = {0x50, 0x50, 0x82, 0x7D, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  e.insert(e.end(), payload.begin(), payload.end());
  return e;
}

bool takeEnvelope(Bytes& stream, Bytes& payload) {
  if (stream.size() < 8) return false;
  const uint32_t len = u32At(stream, 4);
  // The size is at least 8 here, so the subtraction cannot wrap, whatever length the stream
  // claims. With 20 bytes buffered, a len of 12 is complete and a len of 13 waits for more.
  if (stream.size() - 8 < len) return false;
  const auto end = stream.begin() + 8 + static_cast<std::ptrdiff_t>(len);
  // The payload is copied out first because the erase moves any following envelope to the front
  // and invalidates these iterators.
  payload.assign(stream.begin() + 8, end);
  stream.erase(stream.begin(), end);
  return true;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

uint16_t localPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

TcpPeer::TcpPeer() {
  listenFd_ = boundSocket(SOCK_STREAM);
  if (listenFd_ >= 0 && ::listen(listenFd_, 8) == 0) port_ = localPort(listenFd_);
}

TcpPeer::~TcpPeer() {
  closeConnection();
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool TcpPeer::accept(int timeoutMs) {
  // The old connection goes before the wait, so a timeout leaves the peer with no connection.
  closeConnection();
  if (listenFd_ < 0 || !readable(listenFd_, timeoutMs)) return false;
  connFd_ = ::accept(listenFd_, nullptr, nullptr);
  if (connFd_ < 0) return false;
  const timeval limit{kSendLimitMs / 1000, 0};
  ::setsockopt(connFd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return true;
}

bool TcpPeer::send(const uint8_t* data, size_t n) {
  size_t off = 0;
  while (off < n) {
    // One call may take only part of the data, so the loop resumes at off. MSG_NOSIGNAL turns a
    // closed connection into an error return instead of a SIGPIPE that would end the process.
    const ssize_t sent = ::send(connFd_, data + off, n - off, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    off += static_cast<size_t>(sent);
  }
  return true;
}

bool TcpPeer::sendSplit(const Bytes& data, size_t piece, int pauseMs) {
  // The piece size must be above 0, or off never advances. Ten bytes in pieces of 4 go out as 4, 4
  // and 2, with a pause after the last one too.
  for (size_t off = 0; off < data.size(); off += piece) {
    const size_t n = std::min(data.size() - off, piece);
    if (!send(data.data() + off, n)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return true;
}

Bytes TcpPeer::receive(size_t n, int timeoutMs) {
  Bytes out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Waits in slices of up to 50 ms and rechecks the deadline between them. Asking only for the
  // remaining count leaves later bytes in the socket for the next call.
  while (out.size() < n && std::chrono::steady_clock::now() < end)
    if (!receiveSome(out, 50, n - out.size())) break;
  return out;
}

bool TcpPeer::receiveSome(Bytes& out, int timeoutMs, size_t most) {
  if (connFd_ < 0) return false;
  // Silence is not the end of the stream: out stays as it was and the caller may try again.
  if (!readable(connFd_, timeoutMs)) return true;
  uint8_t buf[65536];
  const ssize_t got = ::recv(connFd_, buf, std::min(sizeof buf, most), 0);
  if (got <= 0) return false;
  out.insert(out.end(), buf, buf + got);
  return true;
}

void TcpPeer::shutdownWrite() {
  if (connFd_ >= 0) ::shutdown(connFd_, SHUT_WR);
}

void TcpPeer::closeConnection() {
  if (connFd_ >= 0) ::close(connFd_);
  // Marks the connection as gone, so a repeated call cannot close a descriptor number that has
  // since been reused.
  connFd_ = -1;
}

UdpPeer::UdpPeer() {
  fd_ = boundSocket(SOCK_DGRAM);
  if (fd_ >= 0) port_ = localPort(fd_);
}

UdpPeer::~UdpPeer() {
  if (fd_ >= 0) ::close(fd_);
}

bool UdpPeer::sendTo(uint16_t port, const uint8_t* data, size_t n) {
  const sockaddr_in a = loopback(port);
  return ::sendto(fd_, data, n, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a) ==
         static_cast<ssize_t>(n);
}

Bytes UdpPeer::receive(int timeoutMs) {
  if (fd_ < 0 || !readable(fd_, timeoutMs)) return {};
  uint8_t buf[65536];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return {};
  // Kept for reply. A timeout leaves the earlier port in place, while an empty datagram updates it
  // even though the result looks the same.
  lastSenderPort_ = ntohs(from.sin_port);
  return Bytes(buf, buf + n);
}

}  // namespace ovx::test
