/*
 * Socket loops that wait in short slices, so callers can recheck their time-outs between waits.
 * Sending and discarding each measure one time-out from their start, and progress does not extend
 * it.
 */
#include "transport/link_io.h"

#include <algorithm>

#include "runtime/log.h"
#include "runtime/platform.h"
#include "transport/raw_envelope.h"

namespace ovx {

bool waitReadable(CSimpleSocket& socket, int maxMs) {
  // A limit of 0 still waits 1 ms and 5000 is cut to 100 ms, so the wait stays below a second and
  // the seconds argument can be 0.
  const int ms = std::clamp(maxMs, 1, kPollSliceMs);
  return socket.Select(0, ms * 1000, CSimpleSocket::SelectRead);
}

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
    const int err = lastSocketError(socket);
    OVX_LOGE("send failed ret %d error=%d\n", n, err);
    // The result must stay negative even when the socket reports no error code.
    if (err != CSimpleSocket::SocketEwouldblock) return err != 0 ? -err : -1;
    if (timer.expired(link->timeout)) return -err;
    pd_msleep(1);
  }
  return sent;
}

bool discardStream(CommLink* link, uint32_t count, int timeoutMs) {
  CActiveSocket& socket = *link->socket;
  const TickTimer timer;
  while (count > 0) {
    if (timer.expired(timeoutMs)) return false;
    if (!waitReadable(socket, timer.remaining(timeoutMs))) continue;
    // Count can exceed the int range, so the minimum is taken unsigned; the result is at most
    // 65552 and fits the cast.
    const int want = static_cast<int>(std::min<uint32_t>(count, kMaxTerminalPacket));
    const int n = socket.Receive(want);
    if (n > 0) {
      count -= static_cast<uint32_t>(n);
    } else if (n == 0 || !isTransientSocketError(lastSocketError(socket))) {
      return false;
    }
  }
  return true;
}

}  // namespace ovx
