// Dorn frames over the Bluetooth bridge: out in slices of 20 bytes, in as
// a five-byte head followed by the rest the head announces.
#include <algorithm>

#include "runtime/log.h"
#include "runtime/mono_clock.h"
#include "runtime/platform.h"
#include "transport/bt_bridge.h"
#include "transport/bt_module.h"
#include "transport/comm_module.h"
#include "transport/dorn_frame.h"

namespace ovx {

namespace {

constexpr const char* kSendTitle = "COMM_BLUETOOTH_SENDCMD";
constexpr const char* kReadTitle = "COMM_BLUETOOTH_READCMD";
// A bridge that has nothing this time is asked again after this pause, so
// a quiet link does not spin the CPU.
constexpr int kRetryPauseMs = 1;

bool dumpable(const BtHandle* h, uint8_t command) {
  return (h->flags & COMM_FLAG_DUMP) != 0 && h->policy.dumpFrame(command);
}

// Sends the frame slice by slice. Returns the bytes sent, which are fewer
// than `frameLen` when the time ran out, or kBtLinkLost.
int sendSlices(const BtHandle* h, const uint8_t* frame, int frameLen) {
  const TickTimer timer;
  int sent = 0;
  while (sent < frameLen) {
    if (timer.exceeded(kBtSendTimeoutMs)) {
      OVX_LOGE("BLUETOOTH SEND timeout\n");
      break;
    }
    const int slice = std::min(kBtSliceSize, frameLen - sent);
    const int r = btWrite(frame + sent, slice);
    if (r == kBtBridgeLinkLost) {
      OVX_LOGE("Bluetooth connection lost, abort send\n");
      return kBtLinkLost;
    }
    if (r > 0) {
      sent += std::min(r, slice);
    } else {
      pd_msleep(kRetryPauseMs);
    }
    OVX_LOGD("COMM_BLUETOOTH_SENDCMD start, byteSent=%d, replayID: %d\n", sent, h->replyId);
  }
  return sent;
}

constexpr int kReadComplete = 1;
constexpr int kReadTimedOut = 0;

// Reads until `want` bytes are at `out` + *got. kReadComplete,
// kReadTimedOut or kBtLinkLost.
int readUntil(uint8_t* out, int want, int* got, const TickTimer& timer, int timeout, bool logChunks,
              const char* lostText) {
  while (*got < want) {
    const int ask = want - *got;
    const int r = btRead(out + *got, ask);
    if (logChunks) OVX_LOGD("Reading %d bytes from bt, actual read: %d bytes\n", ask, r);
    if (r == kBtBridgeLinkLost) {
      OVX_LOGE("%s", lostText);
      return kBtLinkLost;
    }
    if (r > 0) {
      *got += std::min(r, ask);
      if (*got == want) break;
    }
    if (timer.exceeded(timeout)) {
      OVX_LOGW("Timeout occur\n");
      return kReadTimedOut;
    }
    if (r <= 0) pd_msleep(kRetryPauseMs);
  }
  return kReadComplete;
}

}  // namespace

// Encodes into the handle's own send buffer and sends from there, so two sends on one handle must
// not overlap.
int btcommSendCmd(void* handle, int command, const unsigned char* data, int length,
                  _SessionHdr_* header) {
  OVX_LOGD("COMM_BLUETOOTH_SENDCMD start send\n");
  auto* h = static_cast<BtHandle*>(handle);
  // Null data is fine with length 0, for a command that has no payload.
  if (h == nullptr || (data == nullptr && length > 0)) return kCommSendFailed;
  const int frameLen = encodeDornFrame(h->sendBuffer, h->sendBufferLen, command, data, length, header);
  // The encoder's own negative code goes back to the caller, and nothing has been sent.
  if (frameLen < 0) return frameLen;
  OVX_LOGD("COMM_BLUETOOTH_SENDCMD start, send Count=%d, h->SendBufferLen=%d, replayID:%d\n",
           frameLen, h->sendBufferLen, h->replyId);
  const int sent = sendSlices(h, h->sendBuffer, frameLen);
  if (sent == kBtLinkLost) return kBtLinkLost;
  // Byte 2 of the frame is the command. Only the bytes that went out are dumped, even when the
  // frame was cut short.
  if (sent > 0 && dumpable(h, h->sendBuffer[2]))
    pd_dump(kSendTitle, reinterpret_cast<const char*>(h->sendBuffer), sent);
  if (sent > 10) pd_msleep(kBtPauseAfterSendMs);
  OVX_LOGD("COMM_BLUETOOTH_SENDCMD finish, replayID:%d\n", h->replyId);
  // Part of a frame is no frame: the caller sends it again.
  return sent == frameLen ? sent : kCommSendFailed;
}

int btcommReadCmd(void* handle, int* command, unsigned char* buffer, int* length, int timeout) {
  OVX_LOGD("COMM_BLUETOOTH_READCMD start read, buffersize=%d\n", length != nullptr ? *length : 0);
  auto* h = static_cast<BtHandle*>(handle);
  if (h == nullptr) return kCommSendFailed;
  const TickTimer timer;
  uint8_t* frame = h->recvBuffer;

  int got = 0;
  int r = readUntil(frame, kDornHeadSize, &got, timer, timeout, false,
                    "Bluetooth connection lost, no need going down\n");
  if (r == kBtLinkLost) return kBtLinkLost;
  if (r == kReadTimedOut && got == 0) OVX_LOGE("Bluetooth read timeout, returning\n");
  if (r == kReadTimedOut && got > 0) OVX_LOGE("Bluetooth read headlen incomplete, returnning");
  if (r != kReadComplete) return 0;

  if (dumpable(h, frame[2])) pd_dump(kReadTitle, reinterpret_cast<const char*>(frame), kDornHeadSize);
  OVX_LOGD("BTRead, sizeof(TProtoHeader)=%d, size=%d, %02x %02x %02x %02x %02x\n", kDornHeadSize,
           kDornHeadSize, frame[0], frame[1], frame[2], frame[3], frame[4]);
  int expected = 0;
  const DornFrameStatus headStatus = checkDornHead(frame, h->recvBufferLen, &expected);
  if (headStatus == DornFrameStatus::BadHead || headStatus == DornFrameStatus::BadVersion) {
    btClear();
    return 0;
  }
  OVX_LOGE("read data len=%d, recvBufLen=%d\n", expected, h->recvBufferLen);
  if (headStatus == DornFrameStatus::TooLong) return kCommFrameTooLong;

  r = readUntil(frame, expected, &got, timer, timeout, true,
                "Bluetooth connection lost, stop process.\n");
  if (r == kBtLinkLost) return kBtLinkLost;
  if (got < expected) {
    btClear();
    return kBtFrameIncomplete;
  }
  if (dumpable(h, frame[2]))
    pd_dump(kReadTitle, reinterpret_cast<const char*>(frame + kDornHeadSize), expected - kDornHeadSize);
  DornFrameView view;
  const DornFrameStatus status = decodeDornFrame(frame, expected, &view);
  if (status != DornFrameStatus::Ok) {
    // A wrong CRC or tail: the frame is damaged.
    OVX_LOGE("COMM_BLUETOOTH_READCMD data crc error\n");
    btClear();
    return kCommBadCrc;
  }
  if (command != nullptr) *command = view.command;
  deliverDornPayload(view, buffer, length, NoRoomRule::KeepLength);
  OVX_LOGD("COMM_BLUETOOTH_READCMD finish, len=%d, replayID:%d\n", expected, h->replyId);
  return expected;
}

}  // namespace ovx
