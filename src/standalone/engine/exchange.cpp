#include "standalone/engine/exchange.h"

#include <algorithm>
#include <cstring>

#include "runtime/log.h"
#include "runtime/platform.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/commpro_thread.h"
#include "transport/comm_module.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

// The connection has a worker to wait on.
bool hasWorker(const _HandleHeader* h) {
  return h->exchangeMode == kExchangeWithWorker && h->worker != nullptr;
}

// Builds and sends the request; the caller holds the connection lock.
// Returns the bytes sent, or 0 / the module's negative result with code
// CMD_ACK_ERROR_CMD.
int32_t sendRequest(_HandleHeader* h, uint16_t* code, const uint8_t* data, int sendLength) {
  const int allocated = h->sendCapacity();
  // The subtraction reserves the 8 header bytes: a capacity of 1032 admits up to 1024 data bytes.
  // Without a send buffer the capacity is 0 and the limit -8, so even an empty request is refused.
  if (sendLength < 0 || sendLength > allocated - kCmdHdrSize) {
    OVX_LOGW("buffer size is small expected[%d] allocated[%d]\n", kCmdHdrSize + sendLength,
             allocated);
    *code = CMD_ACK_ERROR_CMD;
    return 0;
  }
  if (sendLength > 0 && data == nullptr) {
    OVX_LOGW("request of %d bytes without data\n", sendLength);
    *code = CMD_ACK_ERROR_CMD;
    return 0;
  }
  const uint16_t counter = h->requestCounter.load();
  const int length = buildPacket(h->sendBuffer, allocated, *code, h->sessionId, counter, data,
                                 sendLength);
  OVX_LOGD("---------[%d] SendCmd:%s packetlen:%d------------\n", counter, GetCmdName(*code),
           length);
  // Cleared before SEND, because a reply may be accepted before SEND returns; clearing it
  // afterwards could wipe out that reply's length.
  h->replyLength.store(-1);
  const int sent = h->SEND != nullptr ? h->SEND(h->commHandle, h->sendBuffer, length) : -1;
  if (sent < 1) *code = CMD_ACK_ERROR_CMD;
  return sent;
}

}  // namespace

ExchangeLock::ExchangeLock(_HandleHeader* connection) {
  // lock_ stays null here, which tells the destructor that there is nothing to release.
  if (connection == nullptr || !hasWorker(connection)) return;
  lock_ = &connection->worker->lock();
  lock_->lock();
  connection->worker->waitIdle();
}

ExchangeLock::~ExchangeLock() {
  if (lock_ != nullptr) lock_->unlock();
}

int32_t SendPacket(_HandleHeader* h, uint16_t* code, uint8_t* data, int capacity,
                   int sendLength, int wait, int timeoutMs, int* timeoutCounter) {
  if (h == nullptr || code == nullptr || h->connectionLock == nullptr) return 0;
  const bool waited = wait == 1;
  if (waited) {
    if (!hasWorker(h)) {
      OVX_LOGE("dornmode of stdsdk not supported\n");
      *code = CMD_ACK_ERROR_CMD;
      return 0;
    }
    if (h->worker->onWorkerThread()) {
      OVX_LOGE("exchange from the worker thread refused\n");
      *code = CMD_ACK_ERROR_CMD;
      return 0;
    }
    // One request in flight: wait for the one before to be answered.
    h->worker->waitIdle();
  }
  {
    // The connection lock covers building and sending; it is released
    // before the wait, since the worker takes the worker's lock to hand
    // over and callers take that lock before this one.
    Mutex::Autolock hold(*h->connectionLock);
    if (hasWorker(h)) h->worker->ensureRunning();
    if (h->TERMINALREAD != nullptr && h->commHandle != nullptr) h->TERMINALREAD(h->commHandle);
    const int32_t sent = sendRequest(h, code, data, sendLength);
    if (sent < 1 || !waited) return sent;
  }
  if (h->worker->awaitHandOver(timeoutMs)) {
    OVX_LOGW("wait_worker_state timeout\n");
    if (timeoutCounter != nullptr) ++*timeoutCounter;
    return kExchangeTimedOut;
  }
  h->requestCounter.fetch_add(1);
  OVX_LOGD("replylen=%d,replyid=%d\n", h->replyLength.load(), h->requestCounter.load());
  if (h->replyLength.load() == kCommLinkLost) {
    *code = CMD_ACK_ERROR_CMD;  // the link went down while the reply was awaited
    return kCommLinkLost;
  }
  return takeAcceptedReply(h, code, data, capacity);
}

int32_t takeAcceptedReply(_HandleHeader* h, uint16_t* code, uint8_t* data, int capacity) {
  const int32_t length = h->replyLength.load();
  if (length < 0 || h->replyBuffer == nullptr) return 0;
  const _CmdHdr_ reply = readCmdHdr(h->replyBuffer);
  // replyLength counts data only, while the reply capacity includes the header. With a length of
  // 2000, a reply capacity of 1032 and a caller capacity of 16, available is 1024 and n is 16.
  // When n is 0, data is left as it was, not cleared.
  const int32_t available = std::min(length, h->replyCapacity() - kCmdHdrSize);
  const int32_t n = std::min(available, capacity);
  if (n > 0 && data != nullptr) {
    std::memset(data, 0, static_cast<size_t>(capacity));
    std::memcpy(data, h->replyBuffer + kCmdHdrSize, static_cast<size_t>(n));
  }
  // A retry reply still gives a non-negative result, so SendCmdRetry returns it without another
  // try; the caller can tell by finding its own command still in the code.
  if (reply.command == CMD_ACK_RETRY) {
    pd_msleep(kRetryReplyDelayMs);  // busy terminal: the code stays the command
  } else {
    *code = reply.command;
  }
  return reply.sessionId;
}

int sendCmdRetryTries(uint16_t command, int capacity, int timeoutMs) {
  // Tested first, so a zero time-out means a single try even for commands that would otherwise get
  // 2 or 4.
  if (timeoutMs == 0 || command == CMD_CONNECT || command == CMD_EXIT) return 1;
  if (isSpecialRetryCommand(command)) return 2;
  return capacity > 0 ? 4 : 2;
}

int sendCmdNoWaitTries(uint16_t command, int timeoutMs) {
  if (timeoutMs == 0 || command == CMD_EXIT) return 1;
  return command == CMD_CONNECT ? 2 : 4;
}

int32_t SendCmdRetry(_HandleHeader* h, uint16_t* code, uint8_t* data, int capacity,
                     int sendLength, int timeoutMs, int* timeoutCounter) {
  if (h == nullptr || code == nullptr) return kExchangeNoReply;
  CCommproThread* const worker = hasWorker(h) ? h->worker : nullptr;
  // The event callback runs on the worker with its lock held: an exchange
  // from there would wait for itself.
  if (worker != nullptr && worker->onWorkerThread()) {
    OVX_LOGE("exchange from the worker thread refused\n");
    *code = CMD_ACK_ERROR_CMD;
    return 0;
  }
  const uint16_t command = *code;
  const int tries = sendCmdRetryTries(command, capacity, timeoutMs);
  for (int i = 0; i < tries; ++i) {
    *code = command;  // a failed try may have left a local code
    ExchangeLock hold(h);
    const int32_t result =
        SendPacket(h, code, data, capacity, sendLength, 1, timeoutMs, timeoutCounter);
    if (result >= 0 || result == kCommLinkLost) return result;  // no retry on a dead link
  }
  OVX_LOGW("retry times exhausted\n");
  *code = CMD_ACK_NO;
  return kExchangeNoReply;
}

int32_t SendCmdNoWait(_HandleHeader* h, uint16_t* code, uint8_t* data, int sendLength,
                      int timeoutMs) {
  if (h == nullptr || code == nullptr) return kExchangeNoReply;
  const uint16_t command = *code;
  const int tries = sendCmdNoWaitTries(command, timeoutMs);
  for (int i = 0; i < tries; ++i) {
    *code = command;
    const int32_t result =
        SendPacket(h, code, data, kNoWaitCapacity, sendLength, 0, timeoutMs, nullptr);
    if (result >= 0 || result == kCommLinkLost) return result;
  }
  *code = CMD_ACK_NO;
  return kExchangeNoReply;
}

void service_callback(_HandleHeader* h, const _CmdHdr_& header, const uint8_t* data,
                      int length) {
  uint8_t first[4] = {};
  if (data != nullptr && length > 0)
    std::memcpy(first, data, static_cast<size_t>(std::min(length, 4)));
  // Kept per connection: another terminal's event with the same counter
  // value is not a repeat.
  std::atomic<int32_t>* const lastId =
      h->worker != nullptr ? &h->worker->lastEventReplyId() : nullptr;
  const int32_t last = lastId != nullptr ? lastId->load(std::memory_order_relaxed) : -1;
  OVX_LOGD("ReplyID: %d-%d, Data=%8X\n", last, header.replyId, getU32le(first));
  if (header.replyId == last && header.replyId != 0) return;  // a repeated event
  if (h->eventCallback != nullptr)
    h->eventCallback(h->userValue, header.sessionId, length, reinterpret_cast<intptr_t>(data));
  if (lastId != nullptr) lastId->store(header.replyId, std::memory_order_relaxed);
}

}  // namespace ovx
