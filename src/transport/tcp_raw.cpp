// Raw envelopes (standalone-terminal packets) over TCP.
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "runtime/log.h"
#include "runtime/platform.h"
#include "transport/comm_link.h"
#include "transport/comm_module.h"
#include "transport/dump_policy.h"
#include "transport/link_io.h"
#include "transport/raw_envelope.h"
#include "transport/tcp_module.h"

namespace ovx {

namespace {

constexpr const char* kSentTitle = "command packet ---->";
constexpr const char* kReceivedTitle = "response packet <----";
constexpr const char* kDirtyTitle = "dirty packet  <----";
constexpr int kResyncGapMs = 1000;

// Reads the 8-byte envelope head. Returns the byte count that came (a
// short count when the bytes cannot begin an envelope), 0 on time-out or
// stop, or a negated socket error.
int readEnvelopeHead(CommLink* link, uint8_t* head, int timeout) {
  CActiveSocket& socket = *link->socket;
  const TickTimer timer;
  int got = 0;
  // A queued head is taken without waiting first; a missing one is waited
  // for at least once, however short the time-out.
  bool wait = false;
  bool waited = false;
  while (!waited || !timer.expired(timeout)) {
    if (link->stopRequested()) return 0;
    if (wait) {
      waited = true;
      if (!waitReadable(socket, timer.remaining(timeout))) continue;
    }
    const int n = socket.ReceiveInto(head + got, kEnvelopeHeadSize - got, MSG_DONTWAIT);
    wait = n <= 0;
    if (n > 0) {
      got += n;
      // A head split over segments is completed; anything else goes to the
      // resynchronisation.
      if (got == kEnvelopeHeadSize || !mayBeginEnvelope(head, got)) return got;
    } else if (n == 0) {
      pd_msleep(10);
    } else if (!isTransientSocketError(lastSocketError(socket))) {
      return -lastSocketError(socket);
    }
  }
  return got;
}

// Reads an N-byte body straight into the caller's buffer within `timeout`;
// returns the count read or a negated socket error. Bytes already queued
// are taken without waiting first (a bulk stream mostly has them). A body
// whose first bytes name the authentication command is not dumped.
int readBody(CommLink* link, uint8_t* buffer, int count, int timeout) {
  CActiveSocket& socket = *link->socket;
  const TickTimer timer;
  int got = 0;
  int dumped = 0;
  bool wait = false;
  while (got < count) {
    if (timer.expired(timeout)) {
      OVX_LOGD("tcpcomm_READ data timeout\n");
      break;
    }
    if (wait && !waitReadable(socket, timer.remaining(timeout))) continue;
    const int n = socket.ReceiveInto(buffer + got, count - got, MSG_DONTWAIT);
    if (n < 0 && !isTransientSocketError(lastSocketError(socket)))
      return -lastSocketError(socket);
    if (n <= 0) {
      // Nothing queued: wait for it. A closed peer (0) is looked at again
      // after a pause until the time-out, as before.
      if (n == 0) pd_msleep(10);
      wait = true;
      continue;
    }
    wait = false;
    got += n;
    if (link->dumping() && got >= 2) {
      if (terminalPacketDumpable(buffer, got))
        pd_dump(kReceivedTitle, reinterpret_cast<const char*>(buffer + dumped), got - dumped);
      dumped = got;
    }
  }
  if (link->dumping() && got > dumped && terminalPacketDumpable(buffer, got))
    pd_dump(kReceivedTitle, reinterpret_cast<const char*>(buffer + dumped), got - dumped);
  return got;
}

// Skips bytes until a chunk begins with an envelope head (a head arriving
// on its own counts), then drops that envelope too. Ends when the link
// stays quiet for a second, the stop flag is set, or the longer of the
// time-out and that second has passed.
void resynchronise(CommLink* link, int timeout) {
  CActiveSocket& socket = *link->socket;
  const TickTimer total;
  TickTimer quiet;
  const int limit = std::max(timeout, kResyncGapMs);
  while (!total.expired(limit) && !quiet.expired(kResyncGapMs) && !link->stopRequested()) {
    if (!waitReadable(socket, kPollSliceMs)) continue;
    const int n = socket.Receive(kMaxTerminalPacket);
    if (n <= 0) {
      if (n == 0 || !isTransientSocketError(lastSocketError(socket))) return;
      continue;
    }
    const uint8_t* data = socket.GetData();
    if (n >= kEnvelopeHeadSize && isEnvelopeMagic(data)) {
      const uint32_t body = getU32le(data + 4);
      const uint32_t have = static_cast<uint32_t>(n - kEnvelopeHeadSize);
      if (body > have) discardStream(link, body - have, limit);
      return;
    }
    if (link->dumping()) pd_dump(kDirtyTitle, reinterpret_cast<const char*>(data), n);
    quiet.restart();
  }
}

}  // namespace

int tcpcommSend(void* handle, const unsigned char* data, int length) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr || (data == nullptr && length > 0)) return kCommSendFailed;
  if (length < 0 || length > link->rawSendLimit()) return kCommTooLarge;
  putEnvelopeHead(link->sendBuffer, static_cast<uint32_t>(length));
  if (length > 0) std::memcpy(link->sendBuffer + kEnvelopeHeadSize, data, static_cast<size_t>(length));
  const bool dump = link->dumping() && terminalPacketDumpable(data, length);
  return sendAll(link, link->sendBuffer, length + kEnvelopeHeadSize, kSentTitle, dump);
}

int tcpcommRead(void* handle, unsigned char* buffer, int size, int timeout) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr) return kCommSendFailed;
  link->setStop(0);
  uint8_t head[kEnvelopeHeadSize];
  const int got = readEnvelopeHead(link, head, timeout);
  if (got <= 0) return got;
  if (link->dumping()) pd_dump(kReceivedTitle, reinterpret_cast<const char*>(head), got);
  if (got == kEnvelopeHeadSize && isEnvelopeMagic(head)) {
    const uint32_t body = getU32le(head + 4);
    if (buffer == nullptr || size < 0 || body > static_cast<uint32_t>(size)) {
      // Too large for the caller: read it off the link and report nothing.
      if (buffer != nullptr)
        OVX_LOGW("tcpcomm_READ packet of %u bytes dropped, buffer holds %d\n", body, size);
      discardStream(link, body, std::max(timeout, kResyncGapMs));
      return 0;
    }
    return readBody(link, buffer, static_cast<int>(body), timeout);
  }
  resynchronise(link, timeout);
  return 0;
}

int tcpcommPreRead(void* handle) { return tcpcommRead(handle, nullptr, 0, 0); }

}  // namespace ovx
