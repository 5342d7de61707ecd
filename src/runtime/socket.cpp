// CSimpleSocket: descriptor life cycle, error table, Select, Send, Receive.
#include "runtime/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "runtime/log.h"
#include "runtime/mono_clock.h"

namespace ovx {

// No descriptor is created here: socket_ stays -1 until Initialize, and RequireValid refuses until
// then.
CSimpleSocket::CSimpleSocket(CSocketType type) : socketType_(type) {
  serverAddr_.sin_family = AF_INET;
  clientAddr_.sin_family = AF_INET;
  multicastAddr_.sin_family = AF_INET;
}

CSimpleSocket::~CSimpleSocket() {
  FreeBuffer();
  if (IsSocketValid()) ::close(socket_);
}

bool CSimpleSocket::RequireValid() {
  if (IsSocketValid()) return true;
  SetSocketError(SocketInvalidSocket);
  return false;
}

bool CSimpleSocket::Initialize() {
  if (IsSocketValid()) {  // a second Initialize must not leak the first descriptor
    ::close(socket_);
    socket_ = -1;
  }
  FreeBuffer();
  // A new descriptor starts blocking, without broadcast or multicast, so the flags of the old one
  // must not survive.
  blocking_ = true;
  broadcast_ = false;
  multicast_ = false;
  int type;
  switch (socketType_) {
    case SocketTypeTcp: type = SOCK_STREAM; break;
    case SocketTypeUdp: type = SOCK_DGRAM; break;
    default: SetSocketError(SocketInvalidSocket); return false;
  }
  // A successful socket() leaves errno alone, so it is cleared first; TranslateSocketError then
  // maps the 0 to SocketSuccess.
  errno = 0;
  timer_.Initialize();
  timer_.SetStartTime();
  socket_ = ::socket(AF_INET, type, 0);
  timer_.SetEndTime();
  // Kept across the log call, which may change errno.
  const int err = errno;
  OVX_LOGD("CSimpleSocket::Initialize m_socket=%d, m_nSocketDomain=%d, m_nSocketType=%d, err=%d\n",
           socket_, AF_INET, type, err);
  errno = err;
  TranslateSocketError();
  if (!IsSocketValid() && socketErrno_ == SocketSuccess) SetSocketError(SocketInvalidSocket);
  return IsSocketValid();
}

bool CSimpleSocket::Close() {
  FreeBuffer();
  if (!RequireValid()) return false;
  const int r = ::close(socket_);
  // Dropped even when close() fails, so that the number, which the system may hand out again, is
  // not closed a second time.
  socket_ = -1;
  if (r != 0) {
    TranslateSocketError();
    return false;
  }
  SetSocketError(SocketSuccess);
  return true;
}

bool CSimpleSocket::Shutdown(int how) {
  if (!RequireValid()) return false;
  if (::shutdown(socket_, how) != 0) {
    TranslateSocketError();
    return false;
  }
  SetSocketError(SocketSuccess);
  return true;
}

// Reads errno, so it must run straight after the failed call, before anything that may change it.
// A receive or send that runs into its socket time-out gives EAGAIN and so SocketEwouldblock, not
// SocketTimedout. Codes without a case, such as EPIPE or EADDRINUSE, become SocketEunknown.
// EWOULDBLOCK equals EAGAIN on Linux, so a case of its own would be a duplicate and not compile.
void CSimpleSocket::TranslateSocketError() {
  switch (errno) {
    case 0: SetSocketError(SocketSuccess); break;
    case EBADF: case ENOMEM: case EACCES: case ENFILE: case EMFILE: case ENOTSOCK:
    case EPROTONOSUPPORT: case EAFNOSUPPORT: case ENOBUFS:
      SetSocketError(SocketInvalidSocket); break;
    case ECONNREFUSED: SetSocketError(SocketConnectionRefused); break;
    case ETIMEDOUT: SetSocketError(SocketTimedout); break;
    case EAGAIN: SetSocketError(SocketEwouldblock); break;
    case ENOTCONN: SetSocketError(SocketNotconnected); break;
    case EINPROGRESS: SetSocketError(SocketEinprogress); break;
    case EINTR: SetSocketError(SocketInterrupted); break;
    case ECONNABORTED: SetSocketError(SocketConnectionAborted); break;
    case EINVAL: case EPROTO: SetSocketError(SocketProtocolError); break;
    case EPERM: SetSocketError(SocketFirewallError); break;
    case EFAULT: SetSocketError(SocketInvalidSocketBuffer); break;
    case ENOPROTOOPT: case ECONNRESET: SetSocketError(SocketConnectionReset); break;
    default: SetSocketError(SocketEunknown); break;
  }
}

const char* CSimpleSocket::DescribeError(CSocketError err) {
  switch (err) {
    case SocketSuccess: return "No socket error.";
    case SocketInvalidSocket: return "Invalid socket handle.";
    case SocketInvalidAddress: return "Invalid destination address specified.";
    case SocketInvalidPort: return "Invalid destination port specified.";
    case SocketConnectionRefused: return "No server is listening at remote address.";
    case SocketTimedout: return "Timed out while attempting operation.";
    case SocketEwouldblock: return "Operation would block if socket were blocking.";
    case SocketNotconnected: return "Currently not connected.";
    case SocketEinprogress: return "Socket is non-blocking and the connection cannot be completed immediately.";
    case SocketInterrupted: return "Call was interrupted by a signal.";
    case SocketConnectionAborted: return "The connection has been aborted.";
    case SocketProtocolError: return "Invalid protocol for operation.";
    case SocketFirewallError: return "Firewall rules forbid connection.";
    case SocketInvalidSocketBuffer: return "The receive buffer points outside the process's address space.";
    case SocketConnectionReset: return "Connection was forcibly closed by the remote host.";
    case SocketAddressInUse: return "Address already in use.";
    case SocketInvalidPointer: return "Pointer type supplied as argument is invalid.";
    case SocketEunknown: return "Unknown error";
  }
  return "Unknown error";
}

std::string CSimpleSocket::AddrText(const sockaddr_in& addr) {
  char text[INET_ADDRSTRLEN] = {0};
  if (inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text) == nullptr) return std::string();
  return text;
}

// Pointers obtained from GetData are invalid after this.
void CSimpleSocket::FreeBuffer() {
  std::free(buffer_);
  buffer_ = nullptr;
  bufferSize_ = 0;
}

// A buffer of the same size is reused with its old bytes; otherwise the old one is freed first and
// its contents are lost. The caller must pass a positive size, as a negative one would turn into a
// huge size_t.
bool CSimpleSocket::ResizeBuffer(int32_t size) {
  if (buffer_ != nullptr && bufferSize_ == size) return true;
  FreeBuffer();
  buffer_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  if (buffer_ == nullptr) return false;
  bufferSize_ = size;
  return true;
}

bool CSimpleSocket::Select() { return Select(0, 0, 0); }

bool CSimpleSocket::Select(int32_t sec, int32_t usec) { return Select(sec, usec, 0); }

// poll() in place of select(): the same readiness rules without the
// FD_SETSIZE limit on descriptor numbers.
bool CSimpleSocket::Select(int32_t sec, int32_t usec, int mode) {
  if (!RequireValid()) return false;
  if ((mode & (SelectRead | SelectWrite | SelectExcept)) == 0) mode = SelectRead | SelectWrite | SelectExcept;
  struct pollfd pfd = {socket_, 0, 0};
  if (mode & SelectRead) pfd.events |= POLLIN;
  if (mode & SelectWrite) pfd.events |= POLLOUT;
  if (mode & SelectExcept) pfd.events |= POLLPRI;
  const bool unlimited = sec <= 0 && usec <= 0;
  int64_t budgetMs = 0;
  if (!unlimited) budgetMs = int64_t{sec > 0 ? sec : 0} * 1000 + (int64_t{usec > 0 ? usec : 0} + 999) / 1000;
  const int64_t deadline = monoMs() + budgetMs;
  int n;
  for (;;) {
    int timeoutMs = -1;
    if (!unlimited) {
      int64_t left = deadline - monoMs();
      if (left < 0) left = 0;
      timeoutMs = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    pfd.revents = 0;
    n = ::poll(&pfd, 1, timeoutMs);
    if (n >= 0 || errno != EINTR) break;
  }
  if (n == 0) {
    SetSocketError(SocketTimedout);
    return false;
  }
  if (n < 0) {
    TranslateSocketError();
    return false;
  }
  if (pfd.revents & POLLNVAL) {
    SetSocketError(SocketInvalidSocket);
    return false;
  }
  const bool readable = (mode & SelectRead) && (pfd.revents & (POLLIN | POLLHUP | POLLERR));
  const bool writable = (mode & SelectWrite) && (pfd.revents & (POLLOUT | POLLERR));
  if (!readable && !writable) return false;
  int pending = 0;
  socklen_t len = sizeof pending;
  if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &pending, &len) != 0) {
    TranslateSocketError();
    return false;
  }
  errno = pending;
  if (pending != 0) {
    TranslateSocketError();
    return false;
  }
  return true;
}

int32_t CSimpleSocket::Send(const uint8_t* buf, uint32_t len) {
  return SendTo(buf, len, socketType_ == SocketTypeUdp ? &serverAddr_ : nullptr);
}

int32_t CSimpleSocket::SendTo(const uint8_t* buf, uint32_t len, const sockaddr_in* to) {
  bytesSent_ = 0;
  if (!RequireValid()) return 0;
  if (buf == nullptr || len == 0) return 0;
  // The count is returned as int32_t, so 3000000000 bytes are cut to 2147483647. The kernel may
  // take fewer still, and the caller has to send the rest.
  const size_t n = len > INT32_MAX ? size_t{INT32_MAX} : size_t{len};
  ssize_t sent;
  timer_.Initialize();
  timer_.SetStartTime();
  // Only an interrupted call is repeated; a full send buffer on a non-blocking socket returns -1
  // with SocketEwouldblock.
  do {
    if (to != nullptr)
      sent = ::sendto(socket_, buf, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to),
                      sizeof *to);
    else
      sent = ::send(socket_, buf, n, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  timer_.SetEndTime();
  if (sent < 0) {
    TranslateSocketError();
    bytesSent_ = -1;
    return -1;
  }
  SetSocketError(SocketSuccess);
  bytesSent_ = static_cast<int32_t>(sent);
  return bytesSent_;
}

// For UDP a result of 0 is an empty datagram, not a closed peer.
int32_t CSimpleSocket::ReceiveInto(uint8_t* buffer, int32_t maxBytes, int flags) {
  bytesReceived_ = 0;
  if (!RequireValid()) return -1;
  if (buffer == nullptr || maxBytes <= 0) {
    SetSocketError(SocketInvalidSocketBuffer);
    return -1;
  }
  ssize_t got;
  do {
    if (socketType_ == SocketTypeUdp) {
      // In multicast mode the sender goes to multicastAddr_, so clientAddr_ keeps its earlier
      // value.
      sockaddr_in* from = multicast_ ? &multicastAddr_ : &clientAddr_;
      // Set again for each attempt, as recvfrom() overwrites it with the address length.
      socklen_t fromLen = sizeof *from;
      got = ::recvfrom(socket_, buffer, static_cast<size_t>(maxBytes), flags,
                       reinterpret_cast<sockaddr*>(from), &fromLen);
    } else {
      got = ::recv(socket_, buffer, static_cast<size_t>(maxBytes), flags);
    }
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    TranslateSocketError();
    bytesReceived_ = -1;
    return -1;
  }
  SetSocketError(SocketSuccess);
  bytesReceived_ = static_cast<int32_t>(got);
  return bytesReceived_;
}

int32_t CSimpleSocket::Receive(int32_t maxBytes) {
  bytesReceived_ = 0;
  if (!RequireValid()) return -1;
  if (maxBytes <= 0 || !ResizeBuffer(maxBytes)) {
    SetSocketError(SocketInvalidSocketBuffer);
    return -1;
  }
  timer_.Initialize();
  timer_.SetStartTime();
  const int32_t got = ReceiveInto(buffer_, maxBytes, 0);
  timer_.SetEndTime();
  // A failure frees the buffer, SocketEwouldblock included, so GetData then returns nullptr. A
  // closed TCP peer gives 0 and keeps the buffer.
  if (got < 0) FreeBuffer();
  return got;
}

}  // namespace ovx
