// CActiveSocket: TCP connect with time-out, UDP broadcast/multicast set-up.
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/log.h"
#include "runtime/socket.h"

namespace ovx {

namespace {

// Broadcast targets are recognised by their text, as the device tools write them.
bool looksBroadcast(const char* text) { return std::strstr(text, "255") != nullptr; }

// First number of the text (before the first '.') in 224..239.
bool looksMulticast(const char* text) {
  int value = 0;
  int digits = 0;
  for (const char* p = text; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits)
    value = value * 10 + (*p - '0');
  return digits > 0 && digits < 4 && value >= 224 && value <= 239;
}

}  // namespace

CActiveSocket::CActiveSocket(CSocketType type) : CSimpleSocket(type) {}

// Close sets socket_ to -1, so the base destructor that runs next does not close the descriptor
// again.
CActiveSocket::~CActiveSocket() {
  if (IsSocketValid()) Close();
}

bool CActiveSocket::Resolve(const char* addr, uint16_t port) {
  std::memset(&serverAddr_, 0, sizeof serverAddr_);
  serverAddr_.sin_family = AF_INET;
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  struct addrinfo* found = nullptr;
  const int rc = getaddrinfo(addr, nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    if (rc == EAI_NONAME
#ifdef EAI_NODATA
        || rc == EAI_NODATA
#endif
    ) {
      SetSocketError(SocketInvalidAddress);
      OVX_LOGD(" GETHOSTBYNAME fail\n");
    } else {
      // Not a failure to report as success: the comm modules return this code.
      SetSocketError(SocketEunknown);
    }
    if (found != nullptr) freeaddrinfo(found);
    return false;
  }
  // Only the first result is used, and its address must be copied out before the list is freed.
  serverAddr_.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  serverAddr_.sin_port = htons(port);
  return true;
}

namespace {

bool isAllOnes(const sockaddr_in& addr) { return addr.sin_addr.s_addr == htonl(INADDR_BROADCAST); }

}  // namespace

bool CActiveSocket::RefuseAllOnesPeer() {
  if (!isAllOnes(serverAddr_)) return false;
  TranslateSocketError();
  if (socketErrno_ == SocketSuccess) SetSocketError(SocketInvalidAddress);
  OVX_LOGD(" TranslateSocketError\n");
  return true;
}

bool CActiveSocket::ConnectTCP(const char* addr, uint16_t port) {
  if (!Resolve(addr, port)) return false;
  if (RefuseAllOnesPeer()) return false;
  timer_.Initialize();
  timer_.SetStartTime();
  bool ok;
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&serverAddr_), sizeof serverAddr_) == 0) {
    OVX_LOGD(" connect succ\n");
    ok = true;
  } else {
    TranslateSocketError();
    ok = false;
    // A non-blocking connect normally fails with EINPROGRESS and goes on in the background; Select
    // waits for it and reads the outcome from SO_ERROR. A connect time-out of 0 s and 0 us waits
    // without limit. A blocking socket is not given this second wait.
    if (IsNonblocking() &&
        (socketErrno_ == SocketEwouldblock || socketErrno_ == SocketEinprogress)) {
      ok = Select(connectTimeoutSec_, connectTimeoutUsec_);
      OVX_LOGD(" Select\n");
    }
  }
  timer_.SetEndTime();
  OVX_LOGD(" ConnectTCP ret=%d\n", ok ? 1 : 0);
  return ok;
}

bool CActiveSocket::ConnectUDP(const char* addr, uint16_t port) {
  if (!Resolve(addr, port)) return false;
  if (looksBroadcast(addr)) return SetBroadcast(true);
  if (looksMulticast(addr)) return SetMulticast(true, 1);
  if (RefuseAllOnesPeer()) return false;
  timer_.Initialize();
  timer_.SetStartTime();
  const int r = ::connect(socket_, reinterpret_cast<const sockaddr*>(&serverAddr_), sizeof serverAddr_);
  timer_.SetEndTime();
  if (r != 0) {
    TranslateSocketError();
    return false;
  }
  return true;
}

bool CActiveSocket::Open(const uint8_t* addrBytes, uint16_t port) {
  if (!RequireValid()) return false;
  if (addrBytes == nullptr) {
    SetSocketError(SocketInvalidAddress);
    return false;
  }
  if (port == 0) {
    SetSocketError(SocketInvalidPort);
    return false;
  }
  const char* addr = reinterpret_cast<const char*>(addrBytes);
  const bool udp = socketType_ == SocketTypeUdp;
  bool ok;
  switch (socketType_) {
    case SocketTypeTcp: ok = ConnectTCP(addr, port); break;
    case SocketTypeUdp: ok = ConnectUDP(addr, port); break;
    default: return false;
  }
  if (!ok) return false;  // keep the error of the failed step

  // Only UDP targets are ever left unconnected (broadcast, multicast); a TCP
  // peer is always connected and already bound.
  const bool broadcastTarget = udp && looksBroadcast(addr);
  // Repeats the tests of ConnectUDP and must stay in step with them: getpeername() fails on a
  // socket that is not connected, so serverAddr_ keeps the resolved target instead.
  const bool unconnected = broadcastTarget || (udp && looksMulticast(addr));
  socklen_t len = sizeof serverAddr_;
  if (!unconnected) getpeername(socket_, reinterpret_cast<sockaddr*>(&serverAddr_), &len);
  // The call takes len as the room available and overwrites it, so it is set again each time.
  len = sizeof clientAddr_;
  getsockname(socket_, reinterpret_cast<sockaddr*>(&clientAddr_), &len);

  if (broadcastTarget) {
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = localBindAddr_;
    local.sin_port = 0;
    SetOptionReuseAddr();
    // Port 0 lets the system choose a free port; getsockname() is called again below to learn it.
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      const int err = errno;
      OVX_LOGE("socket binding error %d %d\n", -1, err);
      errno = err;
      TranslateSocketError();
      return false;
    }
    len = sizeof clientAddr_;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&clientAddr_), &len);
  }
  // Clears the SocketEinprogress that a completed non-blocking connect leaves behind.
  SetSocketError(SocketSuccess);
  return true;
}

// Makes a single attempt without waiting: on a non-blocking socket a connect still under way
// returns false with SocketEinprogress. Neither port 0 nor broadcast targets are singled out, and
// clientAddr_ is not refreshed.
bool CActiveSocket::ConnectRAW(const uint8_t* addrBytes, uint16_t port) {
  if (!RequireValid()) return false;
  if (addrBytes == nullptr) {
    SetSocketError(SocketInvalidAddress);
    return false;
  }
  if (!Resolve(reinterpret_cast<const char*>(addrBytes), port)) return false;
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&serverAddr_), sizeof serverAddr_) != 0) {
    TranslateSocketError();
    return false;
  }
  SetSocketError(SocketSuccess);
  return true;
}

}  // namespace ovx
