// Socket steps shared by the TCP and UDP modules: bounded readiness waits,
// error codes and the send-everything loop.
#pragma once

#include <cstdint>

#include "transport/comm_link.h"

namespace ovx {

constexpr int kPollSliceMs = 100;  // stop flag and time-out are checked this often
constexpr int kMaxFlushReads = 64;  // reads a flush takes at most

// The titles of the modules' packet dumps: sent, received, and dropped
// (read while flushing or resynchronising).
constexpr const char* kSentTitle = "command packet ---->";
constexpr const char* kReceivedTitle = "response packet <----";
constexpr const char* kDirtyTitle = "dirty packet  <----";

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

// Errors after which a TCP link carries nothing more: reset, aborted, not
// connected.
bool isLinkGoneError(int err);

// After a failed socket call: true when the TCP link is gone, either by the
// error the call left or by the socket's state (hung up, or an error
// pending). A broken pipe surfaces as an unknown error and is told by the
// state.
bool tcpLinkGone(const CSimpleSocket& socket);

enum class LinkWait { Ready, Quiet, Gone };
// waitReadable for a TCP link that also says when the peer reset it (the
// readiness check consumes the pending error, so it must be looked at here).
LinkWait waitTcpReadable(CSimpleSocket& socket, int maxMs);

// Sends all `len` bytes, retrying would-block results until the link's
// time-out has passed since the first attempt. Dumps each chunk under
// `title` when `dump`. Returns `len`, kCommLinkLost when a TCP link is
// gone, or the negated socket error (-1 when the socket gave none).
int sendAll(CommLink* link, const uint8_t* data, int len, const char* title, bool dump);
// The same for `head` followed by `data`, sent together without copying
// them into one buffer (a dumped send is joined first, so its dump reads as
// one run). Counts both.
int sendAllWithHead(CommLink* link, const uint8_t* head, int headLen, const uint8_t* data, int len,
                    const char* title, bool dump);

// Reads and drops `count` bytes of a TCP stream within `timeoutMs`. Returns
// 1 when all were dropped, 0 when the stream failed or the time-out passed
// first, kCommLinkLost when the peer closed or reset the link.
int discardStream(CommLink* link, uint32_t count, int timeoutMs);

}  // namespace ovx
