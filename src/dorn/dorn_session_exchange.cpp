// One command exchange: one request frame, one reply frame, with retries for
// requests that did not go out and replies that did not come. Bytes already
// waiting on the link are dropped before each attempt, and in session mode a
// reply that echoes the previous request's counter (late, or sent out of
// turn) is dropped and the read goes on: it is never taken for this
// request's answer.
#include <algorithm>
#include <cstring>
#include <new>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_session.h"
#include "runtime/log.h"
#include "runtime/mono_clock.h"
#include "runtime/platform.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr int kAttempts = 4;
constexpr int kSessionHeaderSize = 4;
constexpr uint8_t kUnknownCommandByte = 0xF3;  // -13 from a panel without sessions
constexpr int kMaxFramePayload = 0xFFFF;       // the frame's length field is 16 bits
constexpr int kPayloadTooLong = -112;
// Replies for other requests dropped within one attempt before it counts
// as unanswered: a peer that keeps sending them must not hold the caller.
constexpr int kMaxForeignReplies = 64;

// The pause by link kind, without a "senddelay" setting.
int defaultSendDelay(DornLinkKind kind) {
  switch (kind) {
    case DornLinkKind::Rs232: return 100;
    case DornLinkKind::Bluetooth: return 10;
    default: return 50;
  }
}

// What one exchange works on: the reply area and its capacity.
struct Exchange {
  uint16_t request = 0;
  const uint8_t* requestData = nullptr;
  int count = 0;
  uint8_t* area = nullptr;  // caller's buffer, or the scratch below
  int capacity = 0;
  uint8_t scratch[kSessionHeaderSize] = {};
  _SessionHdr_ header{};
  _SessionHdr_* headerToSend = nullptr;
  int32_t previousCounter = -1;  // the previous exchange's counter, -1: none
};

// Takes the session header off an acknowledged reply in session mode.
// Replies shorter than a header carry none and are left as they are.
void takeSessionHeader(DornSession* s, Exchange& x, int* c) {
  if (x.request == CMD_CONNECT_EX && *c >= 1 && x.area[0] == kUnknownCommandByte) return;
  if (*c < kSessionHeaderSize) return;
  s->sessionId = getU16le(x.area);
  s->replyCounter = getU16le(x.area + 2);
  const int rest = *c - kSessionHeaderSize;
  std::memmove(x.area, x.area + kSessionHeaderSize, static_cast<size_t>(rest));
  std::memset(x.area + rest, 0, static_cast<size_t>(x.capacity - rest));
  *c = rest;
}

enum class Step { Retry, Done };

// Drops what the link already holds, through the module's drain when it
// has one.
void drainLink(DornSession* s) {
  if (s->flush != nullptr) s->flush(s->handle);
}

// In session mode a reply that echoes the previous request's counter, while
// this request carries another one, is that request's late or repeated
// answer. Any other counter is the panel's to choose (the client adopts
// it), so it is taken. The session connect is exempt (the panel sets
// identifier and counter there); a reply too short to carry a header is
// taken as it is.
bool answersThisRequest(const Exchange& x, const uint8_t* payload, int c) {
  if (x.request == CMD_CONNECT_EX || c < kSessionHeaderSize) return true;
  const uint16_t counter = getU16le(payload + 2);
  return x.previousCounter < 0 || counter != x.previousCounter ||
         counter == x.header.reply_counter;
}

// Session mode: reads replies into the session's scratch area until one
// answers this request, then moves it into the reply area. Returns the
// module's result (0 when the time left ran out); *c as READCMD leaves it.
int readSessionReply(DornSession* s, Exchange& x, int* replyCommand, int* c, int timeout) {
  uint8_t* const buf = s->replyScratch.data();
  const int size = static_cast<int>(s->replyScratch.size());
  const TickTimer timer;
  int wait = timeout;
  int read = 0;
  for (int foreign = 0;; ++foreign) {
    *c = size;
    read = s->readCmd(s->handle, replyCommand, buf, c, wait);
    if (read <= 0) return read;
    if (*c < 0 || answersThisRequest(x, buf, *c)) break;
    OVX_LOGW("reply with counter %u dropped, request counter %u\n", getU16le(buf + 2),
             x.header.reply_counter);
    wait = timer.remaining(timeout);
    if (wait <= 0 || foreign + 1 >= kMaxForeignReplies) return 0;
  }
  if (*c > x.capacity) {
    *c = kPayloadTooLong;  // what the module reports for a reply that does not fit
  } else if (*c > 0) {
    std::memcpy(x.area, buf, static_cast<size_t>(*c));
  }
  return read;
}

// One attempt. *result carries the value kept between attempts.
Step attempt(DornSession* s, Exchange& x, uint16_t* command, int* length, int timeout,
             int* result) {
  drainLink(s);
  const int sent = s->sendCmd(s->handle, x.request, x.requestData, x.count, x.headerToSend);
  if (sent < 0) {
    if (sent == kDornErrLinkLost) {
      OVX_LOGE("Cnnection is lost in send, abort retry\n");
      *result = ERR_NORESPOSE;
      return Step::Done;
    }
    OVX_LOGE("send failed %d\n", sent);
    *result = ERR_SEND_FAILED;
    return Step::Retry;
  }
  const int pause = dornSendDelay(s);
  if (pause > 0) pd_msleep(pause);

  int replyCommand = 0;
  int c = x.capacity;
  // Without a reply area the module's own rule for an empty one applies,
  // and the counter cannot be read.
  const int read = s->sessionMode && x.capacity > 0
                       ? readSessionReply(s, x, &replyCommand, &c, timeout)
                       : s->readCmd(s->handle, &replyCommand, x.area, &c, timeout);
  if (read <= 0) {
    if (length != nullptr) *length = 0;
    if (read == kDornErrLinkLost) {
      OVX_LOGE("Cnnection is lost in read, abort retry\n");
      *result = ERR_NORESPOSE;
      return Step::Done;
    }
    OVX_LOGW("Receive command response error[%d]\n", read);
    if (read == 0) OVX_LOGW("Connection timeout\n");
    *result = ERR_CMD_UNKNOWN;
    return Step::Retry;
  }
  if (s->sessionMode) {
    s->sessionId = x.header.session_id;
    s->replyCounter = x.header.reply_counter;
  }
  if (c < 0 || c > x.capacity) {
    OVX_LOGW("command rev success,but memory copy error, Cmd=%d, res=%d\n", replyCommand,
             c < 0 ? c : -112);
    *result = c < 0 ? c : -112;
    return Step::Done;
  }
  *command = static_cast<uint16_t>(replyCommand);
  if (s->sessionMode) takeSessionHeader(s, x, &c);
  if (length != nullptr) *length = c;
  if (replyCommand == CMD_ACK_OK_NEW) {
    *result = c;
  } else {
    // The device's error code; a reply without payload keeps the value
    // from before this attempt.
    if (c >= 1) *result = static_cast<int8_t>(x.area[0]);
    OVX_LOGW("command != CMD_ACK_OK, Cmd=%d, res=%d\n", replyCommand, *result);
  }
  return Step::Done;
}

}  // namespace

int dornSendDelay(const DornSession* s) {
  return s->sendDelay >= 0 ? s->sendDelay : defaultSendDelay(s->kind);
}

int dornSendCmd(DornSession* s, uint16_t* command, uint8_t* data, int* length, int count,
                int timeout) {
  if (s == nullptr || command == nullptr || s->handle == nullptr) return ERR_SEND_FAILED;
  Mutex::Autolock guard(s->lock);

  Exchange x;
  x.request = *command;
  x.requestData = data;
  x.count = data != nullptr && count > 0 ? count : 0;
  x.capacity = length != nullptr && *length > 0 ? *length : 0;
  x.area = data;
  if (data == nullptr) {
    // Without a caller buffer the reply lands in scratch: in session mode
    // it holds the reply's session header.
    x.area = x.scratch;
    x.capacity = s->sessionMode ? kSessionHeaderSize : 0;
  }
  if (s->sessionMode) {
    x.header.session_id = s->sessionId;
    x.header.reply_counter = static_cast<uint16_t>(s->replyCounter + 1);
    x.headerToSend = &x.header;
    x.previousCounter = s->lastSentCounter;
    s->lastSentCounter = x.header.reply_counter;
  }
  if (s->sessionMode && x.capacity > 0) {
    // Room for any reply that could fit the caller's area, and for any
    // frame a module delivers, so that its counter can be read.
    const int room = std::max({std::min(x.capacity, kMaxFramePayload),
                               s->params.PackageSize + 16, kSessionHeaderSize});
    if (s->replyScratch.size() < static_cast<size_t>(room)) {
      try {
        s->replyScratch.resize(static_cast<size_t>(room));
      } catch (const std::bad_alloc&) {
        OVX_LOGE("no memory for a reply of %d bytes\n", room);
        return ERR_SEND_FAILED;
      }
    }
  }

  const int attempts = timeout != 0 ? kAttempts : 1;
  if (s->kind == DornLinkKind::Rs232) pd_msleep(100);
  int result = 0;
  bool done = false;
  for (int i = 1; i <= attempts && !done; ++i) {
    OVX_LOGD("##SENDCMD:%s[%d], retry=%d, maxretry=%d, timeout=%dms##\n",
             dornCommandName(x.request), x.request, i, attempts, timeout);
    done = attempt(s, x, command, length, timeout, &result) == Step::Done;
  }
  if (!done) result = ERR_NORESPOSE;
  if (result < 0) OVX_LOGW("send command error[%s:%d]\n", dornErrorName(result), result);
  return result;
}

}  // namespace ovx
