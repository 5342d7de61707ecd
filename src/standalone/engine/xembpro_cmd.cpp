#include "standalone/engine/xembpro_cmd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/log.h"
#include "runtime/mono_clock.h"
#include "runtime/platform.h"
#include "standalone/engine/bulk_hash.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/exchange.h"
#include "standalone/engine/session.h"
#include "transport/comm_module.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr int kRepeatPauseMs = 100;
constexpr int kBlockTries = 5;
constexpr int kDelayStepMs = 500;
// sendBlock stops early once the grown delay passes this. From a delay of 3000, four timed-out
// tries give 3500, 4000, 4500 and 5000, and the fourth gives up if its code is CMD_ACK_NO.
constexpr int kDelayGiveUpMs = 4999;
constexpr int kMinDataDelayMs = 150;
constexpr int kFreeDataTimeout = 3000;

bool hasReplyBuffer(const uint8_t* buffer, int capacity) {
  return buffer != nullptr && capacity > 0;
}

// The caches are read and filled under the connection lock: callers on
// other threads share them (and the lock is never held across an exchange,
// so taking it alone here keeps the lock order).
class CacheLock {
 public:
  explicit CacheLock(_HandleHeader* h) : lock_(h->connectionLock) {
    if (lock_ != nullptr) lock_->lock();
  }
  ~CacheLock() {
    if (lock_ != nullptr) lock_->unlock();
  }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  Mutex* const lock_;
};

// Served from the caches without traffic: true (code CMD_ACK_OK).
// The counters are served again only to a request without a parameter
// right after one that got them: a request that names one counter (a
// position) asks for something else than the cached table.
bool fromCache(_HandleHeader* h, uint16_t command, uint8_t* buffer, int capacity, int sendLength,
               uint16_t* code) {
  if (command != CMD_GET_FREE_SIZES && command != CMD_GET_VERSION) return false;
  CacheLock hold(h);
  if (command == CMD_GET_FREE_SIZES && sendLength <= 0 && h->lastCommand == CMD_GET_FREE_SIZES) {
    if (buffer != nullptr && capacity > 0)
      std::memcpy(buffer, h->storageCounters,
                  static_cast<size_t>(std::min(capacity, kStorageCountersSize)));
    *code = CMD_ACK_OK;
    return true;
  }
  if (command == CMD_GET_VERSION && h->versionText != nullptr) {
    if (buffer != nullptr && capacity > 0) {
      const size_t n = std::min(std::strlen(h->versionText), static_cast<size_t>(capacity - 1));
      std::memcpy(buffer, h->versionText, n);
      buffer[n] = '\0';
    }
    *code = CMD_ACK_OK;
    return true;
  }
  return false;
}

void fillCaches(_HandleHeader* h, uint16_t command, uint16_t reply, const uint8_t* buffer,
                int capacity, int sendLength) {
  CacheLock hold(h);
  // The counters are served again only after a request that got them all.
  h->lastCommand =
      command == CMD_GET_FREE_SIZES && (reply != CMD_ACK_OK || sendLength > 0) ? 0 : command;
  if (reply != CMD_ACK_OK || !hasReplyBuffer(buffer, capacity)) return;
  if (command == CMD_GET_VERSION && h->versionText == nullptr) {
    const size_t n = strnlen(reinterpret_cast<const char*>(buffer), static_cast<size_t>(capacity));
    auto* text = static_cast<char*>(std::malloc(n + 1));
    if (text != nullptr) {
      std::memcpy(text, buffer, n);
      text[n] = '\0';
      h->versionText = text;
    }
  } else if (command == CMD_GET_FREE_SIZES) {
    std::memset(h->storageCounters, 0, sizeof(h->storageCounters));
    std::memcpy(h->storageCounters, buffer,
                static_cast<size_t>(std::min(capacity, kStorageCountersSize)));
  }
}

// Decides whether sendCommand's outer loop ends. Connect, exit and the never-repeated commands get
// a single try whatever the answer; for others only the four replies below earn another one.
bool stopsAfterTry(uint16_t command, uint16_t reply) {
  if (isNeverRepeatedCommand(command) || command == CMD_CONNECT || command == CMD_EXIT)
    return true;
  return reply != CMD_ACK_REPEAT && reply != CMD_ACK_ERROR_DATA && reply != CMD_ACK_ERROR_CMD &&
         reply != CMD_ACK_NO;
}

// One upload block, up to five times. True when accepted.
bool sendBlock(_HandleHeader* h, int index, const uint8_t* block, int length) {
  for (int attempt = 0; attempt < kBlockTries; ++attempt) {
    uint16_t code = CMD_DATA;
    int timeouts = 0;
    const uint16_t counterBefore = h->requestCounter.load();
    // The exchange only reads `block`; SendPacket's reply copy is empty
    // with capacity 0.
    SendCmdRetry(h, &code, const_cast<uint8_t*>(block), 0, length, h->dataDelay, &timeouts);
    if (timeouts > 0) {
      // The longer delay stays on the handle, so following blocks start with it too, until
      // adaptDelay recomputes it.
      h->dataDelay += kDelayStepMs;
      OVX_LOGI("\t\t%d: DataDelay->%d\n", index, h->dataDelay);
      if (h->dataDelay > kDelayGiveUpMs && code == CMD_ACK_NO) return false;
    }
    if (code == CMD_ACK_OK || code == CMD_ACK_DATA || code == CMD_ACK_REPEAT) return true;
    // The block goes again under the same request counter, so the
    // terminal can tell it from the next one. A request that was never
    // answered did not advance the counter.
    if (attempt + 1 < kBlockTries && h->requestCounter.load() != counterBefore)
      h->requestCounter.fetch_sub(1);
  }
  return false;
}

void adaptDelay(_HandleHeader* h, int index, const TickTimer& timer, int timeoutMs, bool rs232) {
  const int64_t elapsed = timer.elapsedMs();
  int delay = static_cast<int>((static_cast<int64_t>(h->dataDelay) + elapsed / (index + 1) + 300) / 2);
  delay = std::max(delay, rs232 ? timeoutMs : kMinDataDelayMs);
  h->dataDelay = delay;
  OVX_LOGI("\t\t%d: DataDelay->%d\n", index + 1, delay);
}

}  // namespace

int32_t sendCommand(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                    int sendLength, int timeoutMs) {
  if (h == nullptr || code == nullptr) return 0;
  const uint16_t command = *code;
  if (command != CMD_CONNECT && command != 3006 && fromCache(h, command, buffer, capacity, sendLength, code))
    return 0;
  if (refuseDialledExchange(h, code)) {
    if (command == CMD_EXIT) *code = CMD_ACK_OK;
    return 0;
  }
  const int tries =
      (timeoutMs != 0 && command != CMD_CONNECT && !isSpecialRetryCommand(command)) ? 2 : 1;
  int32_t result = 0;
  uint16_t reply = command;
  for (int attempt = 0; attempt < tries; ++attempt) {
    OVX_LOGD(" Request =%s:%u BufLen=%d SendLen:%d timeout:%dms\n", GetCmdName(command), command,
             capacity, sendLength, timeoutMs);
    reply = command;
    result = SendCmdRetry(h, &reply, buffer, capacity, sendLength, timeoutMs, nullptr);
    OVX_LOGD(" Response=%s:%u ret=%d\n", GetCmdName(reply), reply, result);
    if (reply == CMD_ACK_REPEAT && !hasReplyBuffer(buffer, capacity)) {
      reply = CMD_ACK_OK;  // done; nothing to fetch again
      break;
    }
    if (result == kCommLinkLost || stopsAfterTry(command, reply)) break;
    if (attempt + 1 < tries) pd_msleep(kRepeatPauseMs);
  }
  fillCaches(h, command, reply, buffer, capacity, sendLength);
  *code = command == CMD_EXIT ? CMD_ACK_OK : reply;
  return result;
}

int sendData(_HandleHeader* h, const uint8_t* data, int length, int timeoutMs) {
  if (h == nullptr || length < 0 || (length > 0 && data == nullptr)) return 0;
  uint16_t code = CMD_PREPARE_DATA;
  if (refuseDialledExchange(h, &code)) return 0;
  const TickTimer timer;
  h->dataDelay = timeoutMs;
  uint8_t parameter[16] = {};
  putU32le(parameter, static_cast<uint32_t>(length));
  SendCmdRetry(h, &code, parameter, sizeof(parameter), 4, timeoutMs, nullptr);
  if (code != CMD_ACK_OK || length <= 0) return length == 0 ? 1 : 0;
  // Blocks fill a reply buffer of the terminal's side, and a packet of ours.
  const int blockLength =
      std::min(h->replyBufferSize, h->sendCapacity()) - kCmdHdrSize;
  if (blockLength <= 0) {
    OVX_LOGW("no room for upload blocks (buffer %d)\n", h->replyBufferSize);
    return 0;
  }
  const bool rs232 = linkIs(h, "RS232");
  int index = 0;
  for (int offset = 0; offset < length; offset += blockLength, ++index) {
    const int n = std::min(blockLength, length - offset);
    if (!sendBlock(h, index, data + offset, n)) return 0;
    if (index % 10 == 0) adaptDelay(h, index, timer, timeoutMs, rs232);
  }
  return 1;
}

int32_t sendCommandData(_HandleHeader* h, uint16_t* code, const uint8_t* data, int dataLength,
                        uint8_t* parameters, int parameterLength, int timeoutMs) {
  if (h == nullptr || code == nullptr) return 0;
  const uint16_t command = *code;
  const uint32_t hash =
      dataLength > 0 && data != nullptr ? dataHash(data, static_cast<size_t>(dataLength)) : 0;
  if (sendData(h, data, dataLength, timeoutMs) != 1) {
    *code = CMD_ACK_NO;
    return 0;
  }
  uint8_t answer[4] = {};
  uint16_t check = CMD_QUERY_DATA_HASH;
  sendCommand(h, &check, answer, sizeof(answer), 0, timeoutMs);
  // The hash is compared only when the terminal answered the query; CMD_ACK_UNKNOWN lets the
  // command go ahead unchecked.
  if (check == CMD_ACK_OK && getU32le(answer) != hash) {
    OVX_LOGW("uploaded data hash %u, terminal has %u\n", hash, getU32le(answer));
    *code = CMD_ACK_ERROR_DATA;  // the command was not sent
    return 0;
  }
  if (check != CMD_ACK_OK && check != CMD_ACK_UNKNOWN) {
    // The command was not sent: a refusal or local failure is passed on,
    // anything else (no answer, a repeat) reads as no reply, never as done.
    *code = check == CMD_ACK_ERROR || (check >= CMD_ACK_ERROR_DATA && check <= CMD_ACK_NO)
                ? check
                : CMD_ACK_NO;
    return 0;
  }
  *code = command;
  // Capacity 0 means no reply bytes are wanted, so sendCommand turns a repeat answer into success.
  // The command gets four times the upload's timeout.
  const int32_t result =
      sendCommand(h, code, parameters, 0, parameterLength, 4 * timeoutMs);
  if (*code != CMD_ACK_OK && *code != CMD_ACK_REPEAT) return result;
  uint16_t release = CMD_FREE_DATA;
  int32_t freed = sendCommand(h, &release, nullptr, 0, 0, kFreeDataTimeout);
  // The release gets one more call if it fails, but its failure does not undo the command: the
  // code is still set to CMD_ACK_OK. The returned value comes from the last release, not from the
  // command.
  if (release != CMD_ACK_OK) {
    release = CMD_FREE_DATA;
    freed = sendCommand(h, &release, nullptr, 0, 0, kFreeDataTimeout);
  }
  *code = CMD_ACK_OK;
  return freed;
}

}  // namespace ovx
