// The direct method: the read command is answered by CMD_PREPARE_DATA
// (total and block size) and the terminal then streams numbered CMD_DATA
// packets, read here from the link on the caller's thread while the worker
// is idle (the worker's lock is held for the whole pass).
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/log.h"
#include "runtime/mono_clock.h"
#include "runtime/platform.h"
#include "standalone/engine/bulk_map.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/commpro_thread.h"
#include "standalone/engine/exchange.h"
#include "standalone/engine/read_data.h"
#include "standalone/engine/session.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr int kExchangeCapacity = 1032;
constexpr int kStrictPasses = 6;
constexpr int kDrainTimeoutMs = 200;
constexpr int kLostDrainTimeoutMs = 100;
constexpr int kMaxDrainReads = 100000;
// On a datagram link a stream that has gone quiet with blocks missing has
// lost them (a burst past the socket's receive window, a dropped
// datagram): the pass ends then, so that the next pass fetches them again,
// instead of waiting out the block time-out. Quiet means no packet for
// kQuietGaps times the longest gap between this stream's packets so far,
// and at least kQuietFloorMs.
constexpr int kQuietFloorMs = 300;
constexpr int kQuietGaps = 8;
// What is left of such a stream once its pass has ended is drained until it
// has been quiet for the same multiple of its gaps, at least this long and
// at most the drain time-out of other links (a lost closing packet then
// costs little).
constexpr int kDatagramDrainFloorMs = 20;

// Read time-outs of a stream of blocks: the block time-out until its first
// packet, then a multiple of the longest gap seen between its packets.
class StreamQuiet {
 public:
  explicit StreamQuiet(int blockTimeoutMs) : blockTimeoutMs_(blockTimeoutMs) {}
  int readTimeout() const {
    if (!started_) return blockTimeoutMs_;
    return within(kQuietFloorMs, blockTimeoutMs_);
  }
  // A stream not seen yet is drained as on any link.
  int drainTimeout() const {
    return started_ ? within(kDatagramDrainFloorMs, kDrainTimeoutMs) : kDrainTimeoutMs;
  }
  void reset() {
    started_ = false;
    longestGapMs_ = 0;
  }
  void packetArrived() {
    const int64_t now = monoMs();
    if (started_) longestGapMs_ = std::max<int64_t>(longestGapMs_, now - last_);
    started_ = true;
    last_ = now;
  }

 private:
  int within(int floorMs, int capMs) const {
    const int64_t quiet = std::max<int64_t>(floorMs, int64_t{kQuietGaps} * longestGapMs_);
    return static_cast<int>(std::min<int64_t>(quiet, capMs));
  }

  const int blockTimeoutMs_;
  bool started_ = false;
  int64_t last_ = 0;
  int64_t longestGapMs_ = 0;
};

struct Pass {
  int32_t result = 0;
  bool succeeded = false;
};

class DirectRead {
 public:
  DirectRead(_HandleHeader* h, uint16_t command, uint8_t* buffer, int capacity,
             int parameterLength, bool strict, int timeoutMs)
      : h_(h), command_(command), buffer_(buffer), capacity_(capacity), strict_(strict),
        timeoutMs_(timeoutMs), blockTimeoutMs_(timeoutMs / 3) {
    if (parameterLength > 0) params_.assign(buffer, buffer + parameterLength);
  }

  int32_t run(uint16_t* code);

 private:
  Pass pass(uint16_t* code);
  Pass announced(uint16_t* code, const uint8_t* reply, uint16_t requestId);
  Pass readBlocks(uint16_t* code, uint16_t requestId);
  Pass inlineData(uint16_t* code, uint16_t requestId);
  void drainStream(uint16_t requestId);
  void lateStream(uint16_t requestId);

  _HandleHeader* const h_;
  const uint16_t command_;
  uint8_t* const buffer_;
  const int capacity_;
  const bool strict_;
  const int timeoutMs_;
  const int blockTimeoutMs_;
  std::vector<uint8_t> params_;
  BlockAssembly assembly_;
  StreamQuiet quiet_{blockTimeoutMs_};
  bool streamClosed_ = false;  // the pass saw the stream's closing packet
};

int32_t DirectRead::run(uint16_t* code) {
  const int passes = strict_ ? kStrictPasses : 1;
  int32_t result = 0;
  for (int i = 0; i < passes; ++i) {
    *code = command_;
    const Pass p = pass(code);
    result = p.result;
    if (p.succeeded || (*code == CMD_ACK_OK && result >= 0)) return result;
    if (*code == CMD_ACK_ERROR) return 0;
  }
  if (strict_ && *code == CMD_ACK_OK) *code = CMD_ACK_NO;
  return result;
}

Pass DirectRead::pass(uint16_t* code) {
  // The request goes out from a scratch copy: the caller's buffer is also
  // the destination and may be smaller than a reply.
  std::vector<uint8_t> request(std::max<size_t>(kExchangeCapacity, params_.size()), 0);
  if (!params_.empty()) std::memcpy(request.data(), params_.data(), params_.size());
  ExchangeLock hold(h_);
  quiet_.reset();
  const int32_t r = exchangeHeld(h_, code, request.data(), kExchangeCapacity,
                                 static_cast<int>(params_.size()), timeoutMs_);
  const uint16_t requestId = static_cast<uint16_t>(h_->requestCounter.load() - 1);
  Pass p;
  if (r < 0) {
    *code = CMD_ACK_NO;
    return p;
  }
  switch (*code) {
    case CMD_PREPARE_DATA:
      return announced(code, request.data(), requestId);
    case CMD_DATA:
      return inlineData(code, requestId);
    case CMD_ACK_ERROR:
      return p;
    default:
      *code = CMD_ACK_NO;
      return p;
  }
}

Pass DirectRead::announced(uint16_t* code, const uint8_t* reply, uint16_t requestId) {
  Pass p;
  p.result = kReadFailed;
  const int32_t total = static_cast<int32_t>(getU32le(reply));
  const int32_t blockSize = static_cast<int32_t>(getU32le(reply + 4));
  bool dirty = false;
  const bool usable = h_->replyLength.load() >= 8 && assembly_.announce(total, blockSize, &dirty);
  if (dirty) OVX_LOGW("Dirty Data, Len=%d.\n", total);
  if (!usable || capacity_ < total) {
    *code = CMD_ACK_ERROR_DATA;
    drainStream(requestId);
    if (usable)
      OVX_LOGD("Buffer size(%d) too small, expect %d\n", capacity_, total);
    else
      OVX_LOGW("Invalid data announcement: size %d, block size %d\n", total, blockSize);
    return p;
  }
  streamClosed_ = false;
  p = readBlocks(code, requestId);
  if (!streamClosed_) {
    // A pass can end before its stream does (complete with the blocks
    // missing from earlier passes, or failed): what is left of it, through
    // its closing packet, would otherwise answer the next request. On a
    // datagram link that packet may be lost: the drain ends once the
    // stream has been quiet for a while, and what may still come is
    // skipped by its reply id.
    drainStream(requestId);
  }
  if (!p.succeeded) {
    if (strict_) {
      // What arrived is kept: a later pass need only bring the rest.
      assembly_.mergePass();
      p.succeeded = assembly_.mapComplete();
    }
  }
  if (p.succeeded) {
    *code = CMD_ACK_OK;
    p.result = total;
  }
  return p;
}

Pass DirectRead::readBlocks(uint16_t* code, uint16_t requestId) {
  Pass p;
  uint8_t* const packet = h_->replyBuffer;
  const int room = h_->replyCapacity();
  const bool datagrams = linkIs(h_, "UDP");
  // Unrelated packets are skipped, within a bound.
  const int maxReads = assembly_.blocks() * 4 + 64;
  for (int reads = 0; reads < maxReads; ++reads) {
    if (assembly_.complete()) {
      p.succeeded = true;
      return p;
    }
    int n = 0;
    const int wait = datagrams ? quiet_.readTimeout() : blockTimeoutMs_;
    if (h_->READ != nullptr && room > 0) n = h_->READ(h_->commHandle, packet, room, wait);
    if (n <= 0) {
      if (wait < blockTimeoutMs_)
        OVX_LOGD("stream quiet for %d ms with blocks missing\n", wait);
      break;
    }
    n = std::min(n, room);
    if (n < kCmdHdrSize) continue;
    const _CmdHdr_ hdr = readCmdHdr(packet);
    if (hdr.replyId != requestId || hdr.command == CMD_REG_EVENT) continue;
    quiet_.packetArrived();
    if (hdr.command != CMD_DATA) {
      // The terminal closes its stream: nothing more will come.
      streamClosed_ = true;
      break;
    }
    switch (assembly_.place(packet, n, buffer_, capacity_)) {
      case BlockAssembly::Placed::OutOfRange:
        *code = CMD_ACK_ERROR_DATA;
        OVX_LOGW("Invalid data length\n");
        p.result = kReadBeyondTotal;
        return p;
      case BlockAssembly::Placed::Damaged:
        *code = CMD_ACK_ERROR_DATA;
        OVX_LOGW("Invalid data\n");
        p.result = kReadDamaged;
        return p;
      default:
        OVX_LOGW("  %d", hdr.sessionId * assembly_.blockSize());
        break;
    }
  }
  if (assembly_.complete()) {
    p.succeeded = true;
    return p;
  }
  *code = CMD_ACK_ERROR_DATA;
  OVX_LOGD("Invalid data(size=%d, but %d)\n", assembly_.total(),
           assembly_.blockSize() * assembly_.packetsCounted());
  p.result = kReadIncomplete;
  return p;
}

Pass DirectRead::inlineData(uint16_t* code, uint16_t requestId) {
  Pass p;
  const int32_t length = h_->replyLength.load();
  const int available = h_->replyCapacity() - kCmdHdrSize;
  // Only a range read (capacity = length + 1024) takes its data inline.
  if (length >= 0 && length <= available && capacity_ - kReadBlockSlack == length) {
    if (length > 0) std::memcpy(buffer_, h_->replyBuffer + kCmdHdrSize, static_cast<size_t>(length));
    *code = CMD_ACK_OK;
    p.result = length;
    p.succeeded = true;
    return p;
  }
  OVX_LOGD("CMD_PREPARE_DATA have lost\n");
  if (linkIs(h_, "UDP")) {
    // The announcement was lost and its blocks are flowing: they end with
    // the stream's closing packet, which a quiet link need not wait out.
    drainStream(requestId);
  } else {
    drainLink(h_, kLostDrainTimeoutMs, 1, kMaxDrainReads);
    lateStream(requestId);
  }
  return p;
}

// Drops the rest of a stream: until its closing packet (the request's
// reply id on anything but a block) or until the link is quiet. A stream
// whose closing packet was not seen may still send: the worker is told.
void DirectRead::drainStream(uint16_t requestId) {
  uint8_t* const packet = h_->replyBuffer;
  const int room = h_->replyCapacity();
  const int wait = linkIs(h_, "UDP") ? quiet_.drainTimeout() : kDrainTimeoutMs;
  for (int i = 0; i < kMaxDrainReads && h_->READ != nullptr && room > 0; ++i) {
    const int n = h_->READ(h_->commHandle, packet, room, wait);
    if (n <= 0) break;
    if (n < kCmdHdrSize) continue;
    const _CmdHdr_ hdr = readCmdHdr(packet);
    if (hdr.replyId == requestId && hdr.command != CMD_DATA) return;
  }
  lateStream(requestId);
}

// Packets of this request's stream may still come: the next request must
// not take one for its reply.
void DirectRead::lateStream(uint16_t requestId) {
  if (h_->exchangeMode == kExchangeWithWorker && h_->worker != nullptr)
    h_->worker->expectLateReplies(requestId);
}

}  // namespace

int32_t exchangeHeld(_HandleHeader* h, uint16_t* code, uint8_t* data, int capacity,
                     int sendLength, int timeoutMs) {
  const uint16_t command = *code;
  const int tries = sendCmdRetryTries(command, capacity, timeoutMs);
  for (int i = 0; i < tries; ++i) {
    *code = command;
    const int32_t r = SendPacket(h, code, data, capacity, sendLength, 1, timeoutMs, nullptr);
    if (r >= 0) return r;
  }
  OVX_LOGW("retry times exhausted\n");
  *code = CMD_ACK_NO;
  return kExchangeNoReply;
}

void drainLink(_HandleHeader* h, int readTimeoutMs, int pauseMs, int maxReads) {
  uint8_t* const packet = h->replyBuffer;
  const int room = h->replyCapacity();
  if (h->READ == nullptr || room <= 0) return;
  for (int i = 0; i < maxReads; ++i) {
    if (h->READ(h->commHandle, packet, room, readTimeoutMs) <= 0) return;
    if (pauseMs > 0) pd_msleep(pauseMs);
  }
}

int32_t readDataDirect(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                       int parameterLength, int strict, int timeoutMs) {
  if (h == nullptr || code == nullptr) return kReadFailed;
  if (refuseDialledExchange(h, code)) return kReadFailed;
  if (capacity < 0 || parameterLength < 0 || (buffer == nullptr && (capacity > 0 || parameterLength > 0))) {
    *code = CMD_ACK_ERROR_DATA;
    return kReadFailed;
  }
  DirectRead read(h, *code, buffer, capacity, parameterLength, strict != 0, timeoutMs);
  return read.run(code);
}

}  // namespace ovx
