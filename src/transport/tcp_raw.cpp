// Raw envelopes (standalone-terminal packets) over TCP.
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "runtime/log.h"
#include "runtime/platform.h"
#include "transport/comm_link.h"
#include "transport/comm_module.h"
#include "transport/link_io.h"
#include "transport/raw_envelope.h"
#include "transport/tcp_module.h"

namespace ovx {

namespace {

constexpr int kResyncGapMs = 1000;

// Bytes of the stream read ahead by a resynchronisation: served before the
// socket's.
int carried(const CommLink* link) { return link->carryLen - link->carryPos; }

int takeCarry(CommLink* link, uint8_t* dst, int max) {
  const int n = std::min(max, carried(link));
  std::memcpy(dst, link->carry + link->carryPos, static_cast<size_t>(n));
  link->carryPos += n;
  if (link->carryPos == link->carryLen) link->carryPos = link->carryLen = 0;
  return n;
}

// One non-blocking receive, the carry first: a count, 0 at the end of the
// stream, or -1 with the socket's error.
int receiveStream(CommLink* link, uint8_t* dst, int max) {
  if (carried(link) > 0) return takeCarry(link, dst, max);
  return link->socket->ReceiveInto(dst, max, MSG_DONTWAIT);
}

// After receiveStream gave `n` <= 0: kCommLinkLost for an ended or broken
// stream, 1 for "nothing yet", or the negated socket error.
int classifyEmptyReceive(const CActiveSocket& socket, int n) {
  if (n == 0) return kCommLinkLost;
  const int err = lastSocketError(socket);
  if (isTransientSocketError(err)) return 1;
  return tcpLinkGone(socket) ? kCommLinkLost : -err;
}

// Reads the 8-byte envelope head. Returns the byte count that came (a
// short count when the bytes cannot begin an envelope), 0 on time-out or
// stop, kCommLinkLost, or a negated socket error.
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
      const LinkWait ready = waitTcpReadable(socket, timer.remaining(timeout));
      if (ready == LinkWait::Gone) return kCommLinkLost;
      if (ready == LinkWait::Quiet) continue;
    }
    const int n = receiveStream(link, head + got, kEnvelopeHeadSize - got);
    wait = n <= 0;
    if (n > 0) {
      got += n;
      // A head split over segments is completed; anything else goes to the
      // resynchronisation.
      if (got == kEnvelopeHeadSize || !mayBeginEnvelope(head, got)) return got;
      continue;
    }
    const int empty = classifyEmptyReceive(socket, n);
    if (empty != 1) return empty;
  }
  return got;
}

// Reads an N-byte body straight into the caller's buffer within `timeout`;
// returns the count read, kCommLinkLost or a negated socket error. Bytes
// already queued are taken without waiting first (a bulk stream mostly has
// them). A body whose first bytes name the authentication command is not
// dumped.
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
    if (wait) {
      const LinkWait ready = waitTcpReadable(socket, timer.remaining(timeout));
      if (ready == LinkWait::Gone) return kCommLinkLost;
      if (ready == LinkWait::Quiet) continue;
    }
    const int n = receiveStream(link, buffer + got, count - got);
    if (n <= 0) {
      const int empty = classifyEmptyReceive(socket, n);
      if (empty != 1) return empty;
      wait = true;  // nothing queued: wait for it
      continue;
    }
    wait = false;
    got += n;
    if (link->dumping() && got >= 2) {
      if (link->dumpPacket(buffer, got))
        pd_dump(kReceivedTitle, reinterpret_cast<const char*>(buffer + dumped), got - dumped);
      dumped = got;
    }
  }
  if (got > dumped && link->dumpPacket(buffer, got))
    pd_dump(kReceivedTitle, reinterpret_cast<const char*>(buffer + dumped), got - dumped);
  return got;
}

// Drops `count` bytes of the stream, the carry first. 0, or kCommLinkLost.
int discardBody(CommLink* link, uint32_t count, int timeout) {
  const int fromCarry = static_cast<int>(std::min<uint32_t>(count, static_cast<uint32_t>(carried(link))));
  link->carryPos += fromCarry;
  if (link->carryPos == link->carryLen) link->carryPos = link->carryLen = 0;
  count -= static_cast<uint32_t>(fromCarry);
  if (count == 0) return 0;
  return discardStream(link, count, timeout) == kCommLinkLost ? kCommLinkLost : 0;
}

// First offset in `p`[0..n) where the whole magic starts, or -1.
int findMagic(const uint8_t* p, int n) {
  for (int i = 0; i + 4 <= n; ++i)
    if (isEnvelopeMagic(p + i)) return i;
  return -1;
}

// Length of the longest tail of `p`[0..n), at most 3 bytes, that may still
// grow into the magic.
int magicPrefixTail(const uint8_t* p, int n) {
  for (int keep = std::min(n, 3); keep > 0; --keep)
    if (mayBeginEnvelope(p + n - keep, keep)) return keep;
  return 0;
}

void dumpDirty(const CommLink* link, const uint8_t* p, int n) {
  if (n > 0 && link->dumping()) pd_dump(kDirtyTitle, reinterpret_cast<const char*>(p), n);
}

// The window (the carry buffer) holds `len` bytes starting with a whole
// envelope head: that envelope is dropped, and what followed it in the
// window stays for the next read. 0, or kCommLinkLost.
int dropFoundEnvelope(CommLink* link, int len, int timeout) {
  const uint32_t body = getU32le(link->carry + 4);
  const uint32_t have = static_cast<uint32_t>(len - kEnvelopeHeadSize);
  dumpDirty(link, link->carry, static_cast<int>(kEnvelopeHeadSize + std::min(body, have)));
  if (body <= have) {
    link->carryPos = kEnvelopeHeadSize + static_cast<int>(body);
    link->carryLen = len;
    if (link->carryPos == link->carryLen) link->carryPos = link->carryLen = 0;
    return 0;
  }
  link->carryPos = link->carryLen = 0;
  return discardStream(link, body - have, timeout) == kCommLinkLost ? kCommLinkLost : 0;
}

// Skips bytes until an envelope head turns up anywhere in the stream (also
// split across reads, or arriving on its own), then drops that envelope
// too; bytes read past it are kept for the next read. `seed` holds what the
// head read took already. Ends when the link stays quiet for a second, the
// stop flag is set, or the longer of the time-out and that second has
// passed. 0, or kCommLinkLost.
int resynchronise(CommLink* link, const uint8_t* seed, int seedLen, int timeout) {
  CActiveSocket& socket = *link->socket;
  if (!ensureCarry(link)) {
    OVX_LOGE("no memory to resynchronise the link\n");
    return 0;
  }
  uint8_t* const window = link->carry;
  // The window: the seed, then what the carry still holds (the seed came
  // from its front, or the carry was empty).
  const int rest = carried(link);
  std::memmove(window + seedLen, window + link->carryPos, static_cast<size_t>(rest));
  std::memcpy(window, seed, static_cast<size_t>(seedLen));
  int len = seedLen + rest;
  link->carryPos = link->carryLen = 0;

  const TickTimer total;
  TickTimer quiet;
  const int limit = std::max(timeout, kResyncGapMs);
  for (;;) {
    const int at = findMagic(window, len);
    const int keep = at >= 0 ? len - at : magicPrefixTail(window, len);
    dumpDirty(link, window, len - keep);
    std::memmove(window, window + (len - keep), static_cast<size_t>(keep));
    len = keep;
    if (at >= 0 && len >= kEnvelopeHeadSize) return dropFoundEnvelope(link, len, limit);

    bool received = false;
    while (!received) {
      if (total.expired(limit) || quiet.expired(kResyncGapMs) || link->stopRequested()) return 0;
      const LinkWait ready = waitTcpReadable(socket, kPollSliceMs);
      if (ready == LinkWait::Gone) return kCommLinkLost;
      if (ready == LinkWait::Quiet) continue;
      const int n = socket.ReceiveInto(window + len, link->carryCapacity - len, MSG_DONTWAIT);
      if (n > 0) {
        len += n;
        received = true;
        quiet.restart();
      } else {
        const int empty = classifyEmptyReceive(socket, n);
        if (empty != 1) return empty == kCommLinkLost ? kCommLinkLost : 0;
      }
    }
  }
}

}  // namespace

int tcpcommSend(void* handle, const unsigned char* data, int length) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr || (data == nullptr && length > 0)) return kCommSendFailed;
  if (length < 0 || length > link->rawSendLimit()) return kCommTooLarge;
  uint8_t head[kEnvelopeHeadSize];
  putEnvelopeHead(head, static_cast<uint32_t>(length));
  const bool dump = link->dumpPacket(data, length);
  return sendAllWithHead(link, head, kEnvelopeHeadSize, data, length, kSentTitle, dump);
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
      return discardBody(link, body, std::max(timeout, kResyncGapMs));
    }
    return readBody(link, buffer, static_cast<int>(body), timeout);
  }
  return resynchronise(link, head, got, timeout);
}

int tcpcommPreRead(void* handle) { return tcpcommRead(handle, nullptr, 0, 0); }

}  // namespace ovx
