#include "transport/link_io.h"

#include <poll.h>

#include <sys/uio.h>

#include <algorithm>
#include <vector>

#include "runtime/log.h"
#include "runtime/platform.h"
#include "transport/comm_module.h"
#include "transport/raw_envelope.h"

namespace ovx {

bool waitReadable(CSimpleSocket& socket, int maxMs) {
  // A limit of 0 still waits 1 ms and 5000 is cut to 100 ms, so the wait stays below a second and
  // the seconds argument can be 0.
  const int ms = std::clamp(maxMs, 1, kPollSliceMs);
  return socket.Select(0, ms * 1000, CSimpleSocket::SelectRead);
}

bool isLinkGoneError(int err) {
  return err == CSimpleSocket::SocketConnectionReset ||
         err == CSimpleSocket::SocketConnectionAborted || err == CSimpleSocket::SocketNotconnected;
}

bool tcpLinkGone(const CSimpleSocket& socket) {
  if (isLinkGoneError(lastSocketError(socket))) return true;
  struct pollfd p = {socket.GetSocketDescriptor(), POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

LinkWait waitTcpReadable(CSimpleSocket& socket, int maxMs) {
  if (waitReadable(socket, maxMs)) return LinkWait::Ready;
  return isLinkGoneError(lastSocketError(socket)) ? LinkWait::Gone : LinkWait::Quiet;
}

namespace {

// After a send that moved nothing: 0 to try again (after a short pause),
// else the result to return.
int failedSend(const CommLink* link, CActiveSocket& socket, int n, const TickTimer& timer) {
  const int err = lastSocketError(socket);
  OVX_LOGE("send failed ret %d error=%d\n", n, err);
  if (err != CSimpleSocket::SocketEwouldblock) {
    if (socket.GetSocketType() == CSimpleSocket::SocketTypeTcp && tcpLinkGone(socket))
      return kCommLinkLost;
    return err != 0 ? -err : -1;
  }
  if (timer.expired(link->timeout)) return -err;
  pd_msleep(1);
  return 0;
}

}  // namespace

int sendAll(CommLink* link, const uint8_t* data, int len, const char* title, bool dump) {
  CActiveSocket& socket = *link->socket;
  const TickTimer timer;
  int sent = 0;
  while (sent < len) {
    const int n = socket.Send(data + sent, static_cast<uint32_t>(len - sent));
    if (n > 0) {
      if (dump) pd_dump(title, reinterpret_cast<const char*>(data + sent), n);
      sent += n;
      continue;
    }
    if (const int failed = failedSend(link, socket, n, timer)) return failed;
  }
  return sent;
}

int sendAllWithHead(CommLink* link, const uint8_t* head, int headLen, const uint8_t* data, int len,
                    const char* title, bool dump) {
  if (dump) {
    std::vector<uint8_t> whole(head, head + headLen);
    if (len > 0) whole.insert(whole.end(), data, data + len);
    return sendAll(link, whole.data(), static_cast<int>(whole.size()), title, dump);
  }
  CActiveSocket& socket = *link->socket;
  const TickTimer timer;
  const int total = headLen + len;
  int sent = 0;
  while (sent < total) {
    struct iovec parts[2];
    int count = 0;
    if (sent < headLen) {
      parts[count++] = {const_cast<uint8_t*>(head + sent), static_cast<size_t>(headLen - sent)};
      if (len > 0) parts[count++] = {const_cast<uint8_t*>(data), static_cast<size_t>(len)};
    } else {
      parts[count++] = {const_cast<uint8_t*>(data + (sent - headLen)),
                        static_cast<size_t>(total - sent)};
    }
    const int n = socket.Send(parts, count);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (const int failed = failedSend(link, socket, n, timer)) return failed;
  }
  return sent;
}

int discardStream(CommLink* link, uint32_t count, int timeoutMs) {
  CActiveSocket& socket = *link->socket;
  const TickTimer timer;
  while (count > 0) {
    if (timer.expired(timeoutMs)) return 0;
    const LinkWait wait = waitTcpReadable(socket, timer.remaining(timeoutMs));
    if (wait == LinkWait::Gone) return kCommLinkLost;
    if (wait == LinkWait::Quiet) continue;
    const int want = static_cast<int>(std::min<uint32_t>(count, kMaxTerminalPacket));
    const int n = socket.Receive(want);
    if (n > 0) {
      count -= static_cast<uint32_t>(n);
    } else if (n == 0) {
      return kCommLinkLost;
    } else if (!isTransientSocketError(lastSocketError(socket))) {
      return tcpLinkGone(socket) ? kCommLinkLost : 0;
    }
  }
  return 1;
}

}  // namespace ovx
