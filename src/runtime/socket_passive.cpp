// CPassiveSocket: bind, listen, accept; UDP replies to the last sender.
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "runtime/socket.h"

namespace ovx {

namespace {

// Null or empty text: any address. False when the text is no IPv4 address.
bool parseLocal(const uint8_t* text, uint32_t* out) {
  if (text == nullptr || text[0] == '\0') {
    *out = htonl(INADDR_ANY);
    return true;
  }
  // inet_pton returns 1 only for a well-formed dotted address and stores it in network byte order,
  // so the result goes into out without another htonl.
  struct in_addr a;
  if (inet_pton(AF_INET, reinterpret_cast<const char*>(text), &a) != 1) return false;
  *out = a.s_addr;
  return true;
}

}  // namespace

CPassiveSocket::CPassiveSocket(CSocketType type) : CSimpleSocket(type) {}

CPassiveSocket::~CPassiveSocket() {
  if (IsSocketValid()) Close();
}

// For TCP this binds and listens, for UDP it only binds, since datagram sockets have no connection
// queue and backlog goes unused. The timer brackets just those system calls, not the address
// parsing before them.
bool CPassiveSocket::Listen(const uint8_t* addr, uint16_t port, int32_t backlog) {
  if (!RequireValid()) return false;
  std::memset(&serverAddr_, 0, sizeof serverAddr_);
  serverAddr_.sin_family = AF_INET;
  serverAddr_.sin_port = htons(port);
  if (!parseLocal(addr, &serverAddr_.sin_addr.s_addr)) {
    SetSocketError(SocketInvalidAddress);
    return false;
  }
  // Has to come before bind, because address reuse is checked at the moment of binding.
  if (socketType_ == SocketTypeTcp) SetOptionReuseAddr();
  timer_.Initialize();
  timer_.SetStartTime();
  bool ok = ::bind(socket_, reinterpret_cast<const sockaddr*>(&serverAddr_), sizeof serverAddr_) == 0;
  if (ok && socketType_ == SocketTypeTcp) ok = ::listen(socket_, backlog) == 0;
  timer_.SetEndTime();
  if (!ok) {
    TranslateSocketError();
    return false;
  }
  // Reads the bound address back, so that after a call with port 0 serverAddr_ holds the port the
  // system picked.
  socklen_t len = sizeof serverAddr_;
  getsockname(socket_, reinterpret_cast<sockaddr*>(&serverAddr_), &len);
  SetSocketError(SocketSuccess);
  return true;
}

// Waits for one connection and returns it as a new object that the caller must delete; null means
// failure, with the reason in the socket error.
CActiveSocket* CPassiveSocket::Accept() {
  if (!RequireValid()) return nullptr;
  if (socketType_ != SocketTypeTcp) {
    SetSocketError(SocketProtocolError);
    return nullptr;
  }
  sockaddr_in peer;
  socklen_t len;
  int fd;
  timer_.Initialize();
  timer_.SetStartTime();
  do {
    // accept overwrites len with the size it stored, so it is reset before each retry. A signal
    // that interrupts the wait restarts it and is not reported as an error.
    len = sizeof peer;
    fd = ::accept(socket_, reinterpret_cast<sockaddr*>(&peer), &len);
  } while (fd < 0 && errno == EINTR);
  timer_.SetEndTime();
  if (fd < 0) {
    TranslateSocketError();
    return nullptr;
  }
  auto* conn = new (std::nothrow) CActiveSocket(SocketTypeTcp);
  // No object owns the new descriptor yet, so it has to be closed here or it would leak.
  if (conn == nullptr) {
    ::close(fd);
    SetSocketError(SocketInvalidSocket);
    return nullptr;
  }
  conn->socket_ = fd;
  conn->socketErrno_ = SocketSuccess;
  conn->clientAddr_ = peer;
  // The accepted socket has its own local address: a listener bound to any address still yields
  // the concrete one this peer connected to.
  len = sizeof conn->serverAddr_;
  getsockname(fd, reinterpret_cast<sockaddr*>(&conn->serverAddr_), &len);
  SetSocketError(SocketSuccess);
  return conn;
}

// For UDP the target is read from clientAddr_ at call time, so whatever changes that field between
// a receive and the reply redirects the reply.
int32_t CPassiveSocket::Send(const uint8_t* buf, uint32_t len) {
  if (socketType_ != SocketTypeUdp) return CSimpleSocket::Send(buf, len);
  return SendTo(buf, len, &clientAddr_);
}

bool CPassiveSocket::BindMulticast(const uint8_t* interfaceAddr, const uint8_t* groupAddr,
                                   uint16_t port) {
  if (socketType_ != SocketTypeUdp) {
    SetSocketError(SocketProtocolError);
    return false;
  }
  if (!RequireValid()) return false;
  if (groupAddr == nullptr) {
    SetSocketError(SocketInvalidAddress);
    return false;
  }
  std::memset(&multicastAddr_, 0, sizeof multicastAddr_);
  multicastAddr_.sin_family = AF_INET;
  multicastAddr_.sin_port = htons(port);
  struct ip_mreq request;
  std::memset(&request, 0, sizeof request);
  if (!parseLocal(interfaceAddr, &multicastAddr_.sin_addr.s_addr) ||
      inet_pton(AF_INET, reinterpret_cast<const char*>(groupAddr), &request.imr_multiaddr) != 1) {
    SetSocketError(SocketInvalidAddress);
    return false;
  }
  // One address serves both the bind and the membership; a null or empty interfaceAddr leaves it
  // at any address, and the system then picks the interface to join on.
  request.imr_interface.s_addr = multicastAddr_.sin_addr.s_addr;
  // The join runs only when the bind succeeded, and multicast_ is set only after both.
  if (::bind(socket_, reinterpret_cast<const sockaddr*>(&multicastAddr_), sizeof multicastAddr_) != 0 ||
      setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
    TranslateSocketError();
    return false;
  }
  multicast_ = true;
  SetSocketError(SocketSuccess);
  return true;
}

}  // namespace ovx
