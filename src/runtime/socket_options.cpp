// CSimpleSocket: socket options, time-outs and the thin I/O wrappers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/socket.h"

namespace ovx {

// Success leaves the stored error unchanged, so callers must go by the result.
bool CSimpleSocket::SetIntOption(int level, int name, int value) {
  if (!RequireValid()) return false;
  if (setsockopt(socket_, level, name, &value, sizeof value) != 0) {
    TranslateSocketError();
    return false;
  }
  return true;
}

// The values are stored before the socket is checked, so the getters return them even when this
// fails. Both 0 means no time-out; when the limit passes, a receive fails with SocketEwouldblock.
bool CSimpleSocket::SetReceiveTimeout(int32_t sec, int32_t usec) {
  recvTimeout_.tv_sec = sec;
  recvTimeout_.tv_usec = usec;
  if (!RequireValid()) return false;
  if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &recvTimeout_, sizeof recvTimeout_) != 0) {
    TranslateSocketError();
    return false;
  }
  return true;
}

bool CSimpleSocket::SetSendTimeout(int32_t sec, int32_t usec) {
  sendTimeout_.tv_sec = sec;
  sendTimeout_.tv_usec = usec;
  if (!RequireValid()) return false;
  if (setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout_, sizeof sendTimeout_) != 0) {
    TranslateSocketError();
    return false;
  }
  return true;
}

bool CSimpleSocket::SetBroadcast(bool enable) {
  if (socketType_ != SocketTypeUdp) {
    SetSocketError(SocketProtocolError);
    return false;
  }
  if (!SetIntOption(SOL_SOCKET, SO_BROADCAST, enable ? 1 : 0)) return false;
  // Changed only once the kernel has accepted the option, so GetBroadcast matches the descriptor.
  broadcast_ = enable;
  return true;
}

// The TTL is set even when enable is false. The flag itself steers this class: ReceiveInto picks
// the address to fill by it, and BindInterface demands it. No group is joined here.
bool CSimpleSocket::SetMulticast(bool enable, uint8_t ttl) {
  if (socketType_ != SocketTypeUdp) {
    SetSocketError(SocketProtocolError);
    return false;
  }
  if (!RequireValid()) return false;
  unsigned char value = ttl;
  if (setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) != 0) {
    TranslateSocketError();
    return false;
  }
  multicast_ = enable;
  return true;
}

bool CSimpleSocket::SetNonblocking() {
  if (!RequireValid()) return false;
  const int flags = fcntl(socket_, F_GETFL);
  if (flags < 0 || fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) {
    TranslateSocketError();
    return false;
  }
  // ConnectTCP relies on this flag to decide whether to wait for a pending connect.
  blocking_ = false;
  return true;
}

bool CSimpleSocket::SetBlocking() {
  if (!RequireValid()) return false;
  const int flags = fcntl(socket_, F_GETFL);
  if (flags < 0 || fcntl(socket_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    TranslateSocketError();
    return false;
  }
  blocking_ = true;
  return true;
}

bool CSimpleSocket::SetOptionReuseAddr() { return SetIntOption(SOL_SOCKET, SO_REUSEADDR, 1); }

// With enable true and 0 seconds, closing a TCP socket drops unsent data and resets the
// connection.
bool CSimpleSocket::SetOptionLinger(bool enable, uint16_t seconds) {
  if (!RequireValid()) return false;
  linger_.l_onoff = enable ? 1 : 0;
  linger_.l_linger = seconds;
  if (setsockopt(socket_, SOL_SOCKET, SO_LINGER, &linger_, sizeof linger_) != 0) {
    TranslateSocketError();
    return false;
  }
  return true;
}

bool CSimpleSocket::DisableNagleAlgoritm() { return SetIntOption(IPPROTO_TCP, TCP_NODELAY, 1); }

bool CSimpleSocket::EnableNagleAlgoritm() { return SetIntOption(IPPROTO_TCP, TCP_NODELAY, 0); }

// DSCP fills the upper six bits of the TOS byte, above the two ECN bits: 46 becomes 184, and
// GetSocketDscp turns 184 back into 46.
bool CSimpleSocket::SetSocketDscp(int dscp) { return SetIntOption(IPPROTO_IP, IP_TOS, dscp << 2); }

int CSimpleSocket::GetSocketDscp() {
  if (!RequireValid()) return -1;
  int tos = 0;
  socklen_t len = sizeof tos;
  if (getsockopt(socket_, IPPROTO_IP, IP_TOS, &tos, &len) != 0) {
    TranslateSocketError();
    return -1;
  }
  return tos >> 2;
}

// Linux reports twice the size that was set, to count its own bookkeeping, so 65536 may read back
// as 131072. A result of 0 means failure.
uint32_t CSimpleSocket::GetWindowSize(int option) {
  if (!RequireValid()) return 0;
  int size = 0;
  socklen_t len = sizeof size;
  if (getsockopt(socket_, SOL_SOCKET, option, &size, &len) != 0) {
    TranslateSocketError();
    return 0;
  }
  return static_cast<uint32_t>(size);
}

// Returns the requested size even when the option fails; GetWindowSize tells what is in force.
uint32_t CSimpleSocket::SetWindowSize(int option, uint32_t size) {
  SetIntOption(SOL_SOCKET, option, static_cast<int>(size));
  return size;
}

bool CSimpleSocket::BindInterface(const char* interfaceAddr) {
  if (!RequireValid()) return false;
  // Needs SetMulticast(true) first. This refusal leaves the stored error unchanged.
  if (interfaceAddr == nullptr || !multicast_) return false;
  struct in_addr addr;
  if (inet_pton(AF_INET, interfaceAddr, &addr) != 1) {
    SetSocketError(SocketInvalidAddress);
    return false;
  }
  if (setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof addr) != 0) {
    TranslateSocketError();
    return false;
  }
  return true;
}

bool CSimpleSocket::Flush() {
  if (!DisableNagleAlgoritm()) return false;
  // Setting TCP_NODELAY makes Linux push out queued data; the empty send adds no bytes to a TCP
  // stream.
  const ssize_t r = ::send(socket_, "", 0, MSG_NOSIGNAL);
  // Translated before EnableNagleAlgoritm, whose system call may change errno. Nagle is then
  // switched on whether or not the send worked, and whatever the setting was before.
  if (r < 0) TranslateSocketError();
  const bool restored = EnableNagleAlgoritm();
  return r >= 0 && restored;
}

int32_t CSimpleSocket::Writev(const struct iovec* vec, size_t count) {
  if (!RequireValid()) return -1;
  if (vec == nullptr) return 0;
  // sendmsg rather than writev: a peer that has gone raises no SIGPIPE,
  // the call fails with EPIPE as every other send of ours does.
  struct msghdr message = {};
  message.msg_iov = const_cast<struct iovec*>(vec);
  message.msg_iovlen = count;
  ssize_t n;
  do {
    n = ::sendmsg(socket_, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    TranslateSocketError();
    return -1;
  }
  return static_cast<int32_t>(n);
}

int32_t CSimpleSocket::Send(const struct iovec* vec, int32_t count) {
  bytesSent_ = 0;
  if (!IsSocketValid() || vec == nullptr || count <= 0) {
    if (!IsSocketValid()) SetSocketError(SocketInvalidSocket);
    return 0;
  }
  timer_.Initialize();
  timer_.SetStartTime();
  const int32_t n = Writev(vec, static_cast<size_t>(count));
  timer_.SetEndTime();
  bytesSent_ = n;
  if (n >= 0) SetSocketError(SocketSuccess);
  return n;
}

// Works on the two descriptors passed in, not on socket_. inFd must be seekable, since reading
// starts with lseek(). On failure *offset stays unchanged, although earlier pieces may already
// have been written.
int32_t CSimpleSocket::SendFile(int32_t outFd, int32_t inFd, long* offset, int32_t count) {
  if (offset == nullptr || count < 0) return -1;
  if (lseek(inFd, static_cast<off_t>(*offset), SEEK_SET) < 0) {
    TranslateSocketError();
    return -1;
  }
  constexpr int32_t kPiece = 8192;
  char piece[kPiece];
  int32_t done = 0;
  while (done < count) {
    // For a count of 20000 the pieces are 8192, 8192 and 3616.
    const int32_t want = count - done < kPiece ? count - done : kPiece;
    ssize_t got;
    do {
      got = ::read(inFd, piece, static_cast<size_t>(want));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      TranslateSocketError();
      return -1;
    }
    if (got == 0) break;  // end of file
    ssize_t written = 0;
    // write() may take less than a whole piece, so the rest is offered again. A result of 0 counts
    // as failure, which prevents an endless loop.
    while (written < got) {
      const ssize_t w = ::write(outFd, piece + written, static_cast<size_t>(got - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        TranslateSocketError();
        return -1;
      }
      written += w;
    }
    done += static_cast<int32_t>(got);
  }
  *offset += done;
  SetSocketError(SocketSuccess);
  return done;
}

}  // namespace ovx
