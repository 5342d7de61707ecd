// Socket steps shared by the TCP and UDP modules: bounded readiness waits,
// error codes and the send-everything loop.
#pragma once

#include <cstdint>

#include "transport/comm_link.h"

namespace ovx {

constexpr int kPollSliceMs = 100;  // stop flag and time-out are checked this often

inline int lastSocketError(const CSimpleSocket& socket) {
  return static_cast<int>(socket.GetSocketError());
}

// Would-block, timed-out and interrupted results mean "nothing yet".
inline bool isTransientSocketError(int err) {
  return err == CSimpleSocket::SocketEwouldblock || err == CSimpleSocket::SocketTimedout ||
         err == CSimpleSocket::SocketInterrupted || err == CSimpleSocket::SocketSuccess;
}

// Waits at most min(maxMs, 100) ms (at least 1 ms) for readable data.
bool waitReadable(CSimpleSocket& socket, int maxMs);

// Sends all `len` bytes, retrying would-block results until the link's
// time-out has passed since the first attempt. Dumps each chunk under
// `title` when `dump`. Returns `len`, or the negated socket error (-1 when
// the socket gave none).
int sendAll(CommLink* link, const uint8_t* data, int len, const char* title, bool dump);

// Reads and drops `count` bytes of a TCP stream within `timeoutMs`. Returns
// false when the stream ended, failed or the time-out passed first.
bool discardStream(CommLink* link, uint32_t count, int timeoutMs);

}  // namespace ovx
