// One command exchange: one request frame, one reply frame, with retries for
// requests that did not go out and replies that did not come.
#include <cstring>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_session.h"
#include "runtime/log.h"
#include "runtime/platform.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr int kAttempts = 4;
constexpr int kSessionHeaderSize = 4;
constexpr uint8_t kUnknownCommandByte = 0xF3;  // -13 from a panel without sessions

int pauseAfterSend(DornLinkKind kind) {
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

// One attempt. *result carries the value kept between attempts.
Step attempt(DornSession* s, Exchange& x, uint16_t* command, int* length, int timeout,
             int* result) {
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
  pd_msleep(pauseAfterSend(s->kind));

  int replyCommand = 0;
  int c = x.capacity;
  const int read = s->readCmd(s->handle, &replyCommand, x.area, &c, timeout);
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
  }
  if (s->flush != nullptr) s->flush(s->handle);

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
