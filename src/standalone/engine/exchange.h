// The exchange primitives every terminal command goes through: send and
// wait for one reply, the same with retries, and send without waiting.
// `code` is in/out: in, the command; out, the reply code or a local code
// (CMD_ACK_NO, CMD_ACK_ERROR_CMD ...).
#pragma once

#include <atomic>
#include <cstdint>

#include "standalone/engine/handle_header.h"
#include "standalone/engine/packet.h"

namespace ovx {

constexpr int32_t kExchangeTimedOut = -110;  // the caller's wait expired
constexpr int32_t kExchangeNoReply = -2;     // every try failed
constexpr int kNoWaitCapacity = 1032;
constexpr int kRetryReplyDelayMs = 200;      // after CMD_ACK_RETRY

// Holds the worker's lock of a connection while no exchange is in flight
// (nothing without a worker). The retrying exchange takes one per try;
// readers that read the link themselves hold one for their whole read.
class ExchangeLock {
 public:
  explicit ExchangeLock(_HandleHeader* connection);
  ~ExchangeLock();
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;

 private:
  Mutex* lock_ = nullptr;
};

// Builds the request in the send buffer with the current request counter
// and sends it, under the connection lock. With wait 1 the caller holds the
// worker's lock (not the connection lock): the call waits for an exchange
// still in flight, then awaits one reply, copies at most `capacity` bytes of its data into
// `data` and returns the reply's session-id field (0 when no reply was
// accepted, kExchangeTimedOut when the wait expired, counted in
// *timeoutCounter when given). Without wait: the bytes sent. A packet that
// was not sent gives code CMD_ACK_ERROR_CMD and 0 or the module's negative
// send result.
// A link the module reports lost (kCommLinkLost, -308), in the send or
// while the reply is awaited, gives code CMD_ACK_ERROR_CMD and -308; the
// retrying primitives below return it at once, without another try.
int32_t SendPacket(_HandleHeader* connection, uint16_t* code, uint8_t* data, int capacity,
                   int sendLength, int wait, int timeoutMs, int* timeoutCounter);

// SendPacket with wait 1, tried while the results are negative (1 try for
// CMD_CONNECT and CMD_EXIT, 2 for 3003-3008, else 4 with a reply buffer and
// 2 without; 1 with time-out 0), each try under the worker's lock. When all
// fail: code CMD_ACK_NO, result kExchangeNoReply.
int32_t SendCmdRetry(_HandleHeader* connection, uint16_t* code, uint8_t* data, int capacity,
                     int sendLength, int timeoutMs, int* timeoutCounter);

// SendPacket without waiting (capacity 1032), tried while the results are
// negative (2 tries for CMD_CONNECT, 1 for CMD_EXIT, else 4; 1 with time-out
// 0). The caller holds the worker's lock if it needs to.
int32_t SendCmdNoWait(_HandleHeader* connection, uint16_t* code, uint8_t* data, int sendLength,
                      int timeoutMs);

// The hand-over's second half, with the worker's lock held: copies at most
// `capacity` bytes of the accepted reply's data into `data` (clearing the
// capacity first) and makes its reply code the code (CMD_ACK_RETRY instead
// pauses 200 ms and leaves the code). Returns the reply's session-id field,
// or 0 when no reply was accepted.
int32_t takeAcceptedReply(_HandleHeader* connection, uint16_t* code, uint8_t* data, int capacity);

// Hands an event packet to the connection's callback unless it repeats the
// non-zero reply id of the last event of the same connection (each
// terminal counts its events itself).
void service_callback(_HandleHeader* connection, const _CmdHdr_& header, const uint8_t* data,
                      int length);

// Try counts of the two retrying primitives.
int sendCmdRetryTries(uint16_t command, int capacity, int timeoutMs);
int sendCmdNoWaitTries(uint16_t command, int timeoutMs);

}  // namespace ovx
