// Dorn frames over TCP.
#include <poll.h>

#include <cstring>

#include "runtime/log.h"
#include "runtime/platform.h"
#include "transport/comm_link.h"
#include "transport/comm_module.h"
#include "transport/dorn_frame.h"
#include "transport/dump_policy.h"
#include "transport/link_io.h"
#include "transport/tcp_module.h"

namespace ovx {

namespace {

constexpr const char* kSentTitle = "command packet ---->";
constexpr const char* kReceivedTitle = "response packet <----";
constexpr const char* kDirtyTitle = "dirty packet  <----";
constexpr int kMaxFlushReads = 64;

// Hands the L payload bytes to the caller when they fit its length.
void deliverPayload(const uint8_t* frame, int payload, unsigned char* buffer, int* length) {
  if (length == nullptr) return;
  // A null buffer counts as capacity 0, so an empty payload still succeeds with length 0. With
  // room for 100 bytes and a payload of 120, nothing is copied and *length becomes -112; a
  // capacity of 0 or less leaves *length unchanged.
  const int capacity = buffer != nullptr ? *length : 0;
  if (capacity >= payload) {
    if (payload > 0) std::memcpy(buffer, frame + kDornHeadSize, static_cast<size_t>(payload));
    *length = payload;
  } else if (capacity > 0) {
    *length = kCommPayloadTooLong;
  }
}

// Step 1: the five head bytes. 0 on time-out or stop, 1 when complete, or a
// negated socket error.
int readHead(CommLink* link, uint8_t* head, const TickTimer& timer, int timeout) {
  CActiveSocket& socket = *link->socket;
  int got = 0;
  for (;;) {
    if (timer.expired(timeout)) return 0;
    // The stop flag is honoured while waiting for the head; readRest does not look at it, so a
    // started frame is read until it completes, fails or times out.
    if (link->stopRequested()) return 0;
    if (waitReadable(socket, timer.remaining(timeout))) {
      // Asks for just the missing head bytes, so that payload bytes stay in the socket for
      // readRest.
      const int n = socket.Receive(kDornHeadSize - got);
      if (n > 0) {
        std::memcpy(head + got, socket.GetData(), static_cast<size_t>(n));
        got += n;
        if (got == kDornHeadSize) return 1;
        continue;
      }
      if (n < 0 && !isTransientSocketError(lastSocketError(socket)))
        return -lastSocketError(socket);
    }
    // Reached when nothing came, the peer closed or the error was transient. The pause keeps a
    // closed socket, which reports readable at once, from spinning this loop.
    pd_msleep(10);
  }
}

// Step 2: the rest of a frame of `expected` bytes. Returns the byte count
// now in the buffer; *socketError gets the error that ended the read.
int readRest(CommLink* link, int expected, bool dump, const TickTimer& timer, int timeout,
             int* socketError) {
  CActiveSocket& socket = *link->socket;
  // The head is already at the start of recvBuffer, so counting and writing continue behind it.
  // The caller must have checked that expected fits the buffer.
  int got = kDornHeadSize;
  while (got < expected && !timer.expired(timeout)) {
    if (!waitReadable(socket, timer.remaining(timeout))) continue;
    // Reading no more than the missing bytes leaves a following frame in the stream for the next
    // call.
    const int n = socket.Receive(expected - got);
    if (n > 0) {
      std::memcpy(link->recvBuffer + got, socket.GetData(), static_cast<size_t>(n));
      if (dump) pd_dump(kReceivedTitle, reinterpret_cast<const char*>(link->recvBuffer + got), n);
      got += n;
    } else if (n == 0) {
      pd_msleep(10);  // peer closed: nothing more will come, wait out the time-out
    } else if (!isTransientSocketError(lastSocketError(socket))) {
      *socketError = lastSocketError(socket);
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
  int dropped = 0;
  // Bounded: a peer that keeps streaming cannot hold the caller here.
  for (int i = 0; i < kMaxFlushReads && readableNow(socket); ++i) {
    const int n = socket.Receive(link->recvBufLen);
    // An end of stream also counts as readable, so a result of 0 has to end the loop.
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
  // The limit passed is frameCapacity, not the possibly larger sendCapacity, so Dorn frames stay
  // within PackageSize + 16. A negative length is rejected by the encoder.
  const int frameLen =
      encodeDornFrame(link->sendBuffer, link->frameCapacity, command, data, length, header);
  if (frameLen < 0) return frameLen;
  // The command is taken from the encoded frame, so the dump decision rests on the byte that is
  // really sent.
  const bool dump = link->dumping() && dornCommandDumpable(link->sendBuffer[2]);
  const int sent = sendAll(link, link->sendBuffer, frameLen, kSentTitle, dump);
  // Detailed socket errors from sendAll are reduced to -1 here; the log keeps them.
  return sent > 0 ? sent : kCommSendFailed;
}

int tcpcommReadCmd(void* handle, int* command, unsigned char* buffer, int* length, int timeout) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr) return kCommSendFailed;
  // One timer covers head and rest, so both share a single time-out: if the head takes 300 of 1000
  // ms, 700 remain for the rest.
  const TickTimer timer;
  uint8_t* frame = link->recvBuffer;
  const int head = readHead(link, frame, timer, timeout);
  if (head <= 0) return head;

  // Decided before the first dump, because the head is logged ahead of its validation.
  const bool dump = link->dumping() && dornCommandDumpable(frame[2]);
  if (dump) pd_dump(kReceivedTitle, reinterpret_cast<const char*>(frame), kDornHeadSize);
  if (frame[0] != kDornHead) {
    OVX_LOGE("recv data head error\n");
    return kCommBadFrame;
  }
  const int payload = dornPayloadLength(frame);
  const int expected = payload + kDornFrameOverhead;
  if (link->dumping()) OVX_LOGD("read data len=%d,recvBufLen=%d\n", expected, link->recvBufLen);
  // Must come before readRest, which writes up to expected bytes into recvBuffer. A payload length
  // of 12 gives 20 expected bytes. On this return the announced rest is still unread in the
  // stream.
  if (expected > link->recvBufLen) return kCommFrameTooLong;

  int socketError = 0;
  const int got = readRest(link, expected, dump, timer, timeout, &socketError);
  if (got != expected) {
    OVX_LOGE("recv data len invalid expected[%d],actual[%d]\n", expected, got);
    // A socket error is reported in preference to the general bad-frame code, which covers a
    // time-out in mid-frame.
    return socketError != 0 ? -socketError : kCommBadFrame;
  }
  if (!dornFrameCrcOk(frame, payload)) return kCommBadCrc;

  // The caller's outputs are written after the CRC has matched, so a damaged frame leaves them
  // unchanged.
  if (command != nullptr) *command = frame[2];
  if (link->dumping())
    OVX_LOGD("cmd=%d,datasize=%d,Data buffer len=%d\n", frame[2], payload,
             length != nullptr ? *length : 0);
  deliverPayload(frame, payload, buffer, length);
  // Returns the whole frame length, overhead included; the payload length goes out through
  // *length, which also tells a caller that its buffer was too small.
  return expected;
}

}  // namespace ovx
