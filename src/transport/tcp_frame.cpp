// Dorn frames over TCP.
#include <poll.h>

#include <cstring>

#include "runtime/log.h"
#include "runtime/platform.h"
#include "transport/comm_link.h"
#include "transport/comm_module.h"
#include "transport/dorn_frame.h"
#include "transport/link_io.h"
#include "transport/tcp_module.h"

namespace ovx {

namespace {

// Step 1: the five head bytes. 0 on time-out or stop, 1 when complete,
// kCommLinkLost when the peer closed or reset the link, or a negated socket
// error.
int readHead(CommLink* link, uint8_t* head, const TickTimer& timer, int timeout) {
  CActiveSocket& socket = *link->socket;
  int got = 0;
  for (;;) {
    if (timer.expired(timeout)) return 0;
    if (link->stopRequested()) return 0;
    const LinkWait wait = waitTcpReadable(socket, timer.remaining(timeout));
    if (wait == LinkWait::Gone) return kCommLinkLost;
    if (wait == LinkWait::Ready) {
      const int n = socket.Receive(kDornHeadSize - got);
      if (n > 0) {
        std::memcpy(head + got, socket.GetData(), static_cast<size_t>(n));
        got += n;
        if (got == kDornHeadSize) return 1;
        continue;
      }
      if (n == 0) return kCommLinkLost;  // end of stream
      const int err = lastSocketError(socket);
      if (!isTransientSocketError(err)) return tcpLinkGone(socket) ? kCommLinkLost : -err;
    }
    pd_msleep(10);
  }
}

// Step 2: the rest of a frame of `expected` bytes. Returns the byte count
// now in the buffer; *failure gets kCommLinkLost or the negated socket
// error that ended the read.
int readRest(CommLink* link, int expected, bool dump, const TickTimer& timer, int timeout,
             int* failure) {
  CActiveSocket& socket = *link->socket;
  int got = kDornHeadSize;
  while (got < expected && !timer.expired(timeout)) {
    const LinkWait wait = waitTcpReadable(socket, timer.remaining(timeout));
    if (wait == LinkWait::Gone) {
      *failure = kCommLinkLost;
      break;
    }
    if (wait == LinkWait::Quiet) continue;
    const int n = socket.Receive(expected - got);
    if (n > 0) {
      std::memcpy(link->recvBuffer + got, socket.GetData(), static_cast<size_t>(n));
      if (dump) pd_dump(kReceivedTitle, reinterpret_cast<const char*>(link->recvBuffer + got), n);
      got += n;
    } else if (n == 0) {
      *failure = kCommLinkLost;  // end of stream: nothing more will come
      break;
    } else if (!isTransientSocketError(lastSocketError(socket))) {
      *failure = tcpLinkGone(socket) ? kCommLinkLost : -lastSocketError(socket);
      break;
    }
  }
  return got;
}

// True when the socket has bytes (or an end of stream) to read right now.
bool readableNow(const CActiveSocket& socket) {
  // A zero time-out makes poll report the present state without waiting.
  struct pollfd p = {socket.GetSocketDescriptor(), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

}  // namespace

void tcpcommFlush(void* handle) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr || link->socket == nullptr) return;
  CActiveSocket& socket = *link->socket;
  int dropped = link->carryLen - link->carryPos;
  link->carryPos = link->carryLen = 0;
  // Bounded: a peer that keeps streaming cannot hold the caller here.
  for (int i = 0; i < kMaxFlushReads && readableNow(socket); ++i) {
    const int n = socket.Receive(link->recvBufLen);
    if (n <= 0) break;
    if (link->dumping()) pd_dump(kDirtyTitle, reinterpret_cast<const char*>(socket.GetData()), n);
    dropped += n;
  }
  if (dropped > 0) OVX_LOGW("tcpcomm dropped %d stale bytes\n", dropped);
}

int tcpcommSendCmd(void* handle, int command, const unsigned char* data, int length,
                   _SessionHdr_* header) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr || (data == nullptr && length > 0)) return kCommSendFailed;
  const int frameLen =
      encodeDornFrame(link->sendBuffer, link->frameCapacity, command, data, length, header);
  if (frameLen < 0) return frameLen;
  const bool dump = link->dumpFrame(link->sendBuffer[2]);
  const int sent = sendAll(link, link->sendBuffer, frameLen, kSentTitle, dump);
  if (sent == kCommLinkLost) return kCommLinkLost;
  return sent > 0 ? sent : kCommSendFailed;
}

int tcpcommReadCmd(void* handle, int* command, unsigned char* buffer, int* length, int timeout) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr) return kCommSendFailed;
  const TickTimer timer;
  uint8_t* frame = link->recvBuffer;
  const int head = readHead(link, frame, timer, timeout);
  if (head <= 0) return head;

  const bool dump = link->dumpFrame(frame[2]);
  if (dump) pd_dump(kReceivedTitle, reinterpret_cast<const char*>(frame), kDornHeadSize);
  int expected = 0;
  const DornFrameStatus headStatus = checkDornHead(frame, link->recvBufLen, &expected);
  if (headStatus == DornFrameStatus::BadHead || headStatus == DornFrameStatus::BadVersion) {
    OVX_LOGE("recv data head error\n");
    return kCommBadFrame;
  }
  if (link->dumping()) OVX_LOGD("read data len=%d,recvBufLen=%d\n", expected, link->recvBufLen);
  if (headStatus == DornFrameStatus::TooLong) return kCommFrameTooLong;

  int failure = 0;
  const int got = readRest(link, expected, dump, timer, timeout, &failure);
  if (got != expected) {
    OVX_LOGE("recv data len invalid expected[%d],actual[%d]\n", expected, got);
    return failure != 0 ? failure : kCommBadFrame;
  }
  DornFrameView view;
  const DornFrameStatus status = decodeDornFrame(frame, expected, &view);
  if (status == DornFrameStatus::BadCrc) return kCommBadCrc;
  if (status != DornFrameStatus::Ok) return kCommBadFrame;

  if (command != nullptr) *command = view.command;
  if (link->dumping())
    OVX_LOGD("cmd=%d,datasize=%d,Data buffer len=%d\n", view.command, view.payloadLength,
             length != nullptr ? *length : 0);
  deliverDornPayload(view, buffer, length, NoRoomRule::KeepLength);
  return expected;
}

}  // namespace ovx
