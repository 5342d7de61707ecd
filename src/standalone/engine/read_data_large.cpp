// The piece-by-piece read of a large template set: the terminal prepares
// the set (CMD_LARGE_TEMPLATE_BEGIN), which is then read in pieces of at
// most 200 bytes (CMD_LARGE_TEMPLATE_READ: announcement with size and
// checksum, CMD_DATA packets, CMD_ACK_OK) and released
// (CMD_LARGE_TEMPLATE_END). The worker's lock is held for the whole read.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/log.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/exchange.h"
#include "standalone/engine/read_data.h"
#include "standalone/engine/session.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr int kWorkBufferSize = 409600;
constexpr int kPieceSize = 200;
constexpr int kPieceTries = 3;
constexpr int kPieceTimeoutMs = 100000;
constexpr int kPieceReadTimeoutMs = 5000;
constexpr int kDrainTimeoutMs = 500;
constexpr int kMaxDrainReads = 100000;
constexpr int kScratch = 64;

// One piece into `into` (room for kPieceSize bytes). True when its size
// and checksum agree with the announcement.
bool readPiece(_HandleHeader* h, uint32_t offset, int length, uint8_t* into) {
  // The array serves both ways: it carries offset and length out, and the exchange leaves the
  // announcement in it, which is parsed below.
  uint8_t request[kScratch] = {};
  putU32le(request, offset);
  putU32le(request + 4, static_cast<uint32_t>(length));
  uint16_t code = CMD_LARGE_TEMPLATE_READ;
  // Six bytes are the least an announcement can hold: four of size, then two of checksum.
  if (exchangeHeld(h, &code, request, kScratch, 8, kPieceTimeoutMs) < 0 ||
      code != CMD_PREPARE_DATA || h->replyLength.load() < 6)
    return false;
  // The counter already stands one past the request just sent, so one less is the reply id its
  // packets carry; the cast keeps the result in 16 bits when the counter has wrapped to 0.
  const uint16_t requestId = static_cast<uint16_t>(h->requestCounter.load() - 1);
  const int announced = static_cast<int>(getU32le(request));
  const uint16_t checksum = getU16le(request + 4);
  if (announced != length) return false;
  uint8_t* const packet = h->replyBuffer;
  const int room = h->replyCapacity();
  int collected = 0;
  // Skipped packets count towards the 64 reads too, so unrelated traffic cannot keep the loop
  // going. A full piece does not end it: reading on takes the closing CMD_ACK_OK off the link
  // before the next request.
  for (int reads = 0; reads < 64 && h->READ != nullptr && room > 0; ++reads) {
    int n = h->READ(h->commHandle, packet, room, kPieceReadTimeoutMs);
    if (n <= 0) break;
    n = std::min(n, room);
    if (n < kCmdHdrSize) continue;
    const _CmdHdr_ hdr = readCmdHdr(packet);
    if (hdr.replyId != requestId) continue;
    if (hdr.command == CMD_ACK_OK) break;
    if (hdr.command != CMD_DATA) continue;
    const int dataLength = n - kCmdHdrSize;
    // Tested before the copy, so `into` is never written past `length`: with 150 of 200 bytes
    // collected, a packet of 60 would make 210 and fails the piece.
    if (!packetChecksumValid(packet, n) || collected + dataLength > length) return false;
    std::memcpy(into + collected, packet + kCmdHdrSize, static_cast<size_t>(dataLength));
    collected += dataLength;
  }
  // Each packet was checked by itself; this checks the assembled piece, so a missing or misplaced
  // packet fails it as well.
  return collected == length && PacketChecksum(into, collected) == checksum;
}

// The outcome is ignored and the code is a local one, so callers set their own result code
// afterwards.
void endLargeRead(_HandleHeader* h) {
  uint8_t scratch[kScratch] = {};
  uint16_t code = CMD_LARGE_TEMPLATE_END;
  exchangeHeld(h, &code, scratch, kScratch, 0, kPieceTimeoutMs);
}

}  // namespace

int32_t READDATA_PICE_BY_PICE(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                              int timeoutMs) {
  if (h == nullptr || code == nullptr) return -1;
  if (refuseDialledExchange(h, code)) return -1;
  std::vector<uint8_t> work;
  try {
    work.resize(kWorkBufferSize);
  } catch (const std::bad_alloc&) {
    OVX_LOGW("out of mem\n");
    return 0;
  }
  // Held from the preparation to the release, so that no other exchange takes the lock between the
  // pieces and reads their packets.
  ExchangeLock hold(h);
  exchangeHeld(h, code, work.data(), kScratch, 0, timeoutMs);
  if (*code != CMD_ACK_OK) {
    OVX_LOGW("large set not prepared: %s\n", GetCmdName(*code));
    return 0;
  }
  // Read as signed: a size of 0x80000000 or more turns negative and is refused below.
  const int64_t total = static_cast<int32_t>(getU32le(work.data()));
  if (total < 0 || total > capacity || (total > 0 && buffer == nullptr)) {
    OVX_LOGW("large set of %lld bytes does not fit %d\n", static_cast<long long>(total), capacity);
    endLargeRead(h);
    drainLink(h, kDrainTimeoutMs, 0, kMaxDrainReads);
    *code = CMD_ACK_ERROR_DATA;
    return -1;
  }
  int32_t done = 0;
  while (done < total) {
    // A set of 450 bytes is read as 200, 200 and 50.
    const int length = static_cast<int>(std::min<int64_t>(kPieceSize, total - done));
    bool ok = false;
    for (int i = 0; i < kPieceTries && !ok; ++i) {
      ok = readPiece(h, static_cast<uint32_t>(done), length, work.data());
      // Late packets of the failed try are dropped before the same offset is asked for again.
      if (!ok) drainLink(h, kDrainTimeoutMs, 0, kMaxDrainReads);
    }
    if (!ok) {
      endLargeRead(h);
      drainLink(h, kDrainTimeoutMs, 0, kMaxDrainReads);
      *code = CMD_ACK_ERROR_DATA;
      return -1;
    }
    // Pieces are assembled in `work` and copied only once verified, so buffer[0..done) holds
    // nothing but checked data.
    std::memcpy(buffer + done, work.data(), static_cast<size_t>(length));
    done += length;
  }
  endLargeRead(h);
  *code = CMD_ACK_OK;
  return done;
}

}  // namespace ovx
