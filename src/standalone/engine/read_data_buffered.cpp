// The buffered method: the terminal prepares a copy of the data set
// (CMD_QUERY_DATA), possibly LZO-compressed, announces its sizes and hash,
// and the copy is fetched in ranges (CMD_READ_DATA), each by the direct
// method, then released (CMD_FREE_DATA).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "runtime/log.h"
#include "standalone/engine/bulk_copy.h"
#include "standalone/engine/bulk_hash.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/exchange.h"
#include "standalone/engine/landing_hash.h"
#include "standalone/engine/read_data.h"
#include "standalone/engine/session.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr int kQueryCapacity = 1048;
constexpr int kFreeCapacity = 1024;
constexpr int kUsbExtraTimeout = 100000;
constexpr int kFetchTries = 5;
constexpr int kRangeTries = 5;
constexpr int kRangeTimeoutMs = 32000;
constexpr int kMinRange = 1024;
constexpr int kMaxShrinks = 10;
constexpr int kDefaultBlockSize = 8192;
constexpr int kSmallestBlockSize = 496;

bool hasOwnParameterLength(uint16_t command) { return command >= 3006 && command <= 3008; }

bool bufferedCommand(uint16_t c) {
  switch (c) {
    case 6: case 7: case 9: case 11: case 13: case 34: case 111: case 120:
    case 3006: case 3007: case 3008:
      return true;
    default:
      return false;
  }
}

// The CMD_QUERY_DATA request: 1, the command, its parameters padded to 8.
std::vector<uint8_t> queryRequest(uint16_t command, const uint8_t* params, int length,
                                  int* sendLength) {
  const int kept = hasOwnParameterLength(command) ? length : std::min(length, 8);
  std::vector<uint8_t> r(static_cast<size_t>(std::max(kQueryCapacity, 3 + std::max(kept, 8))), 0);
  r[0] = 1;
  putU16le(&r[1], command);
  if (kept > 0) std::memcpy(&r[3], params, static_cast<size_t>(kept));
  *sendLength = length < 9 ? 11 : 3 + kept;
  return r;
}

void freeCopy(_HandleHeader* h, uint16_t* code, int timeoutMs) {
  uint8_t scratch[kFreeCapacity];
  *code = CMD_FREE_DATA;
  SendCmdRetry(h, code, scratch, sizeof(scratch), 0, timeoutMs, nullptr);
}

// Fetches the copy until its hash matches, five times at most, and makes
// the data set of it in buffer[0..capacity): a compressed copy is expanded
// while the hash of its last ranges is still being taken. The data set's
// length, 0 for a hash that never matched or a copy that did not expand,
// or a negative fetch result.
int32_t fetchCopy(_HandleHeader* h, const BufferedCopyInfo& info, int blockSize, uint8_t* into,
                  uint8_t* buffer, int capacity) {
  // Below this a helper thread costs more than the hash it overlaps.
  constexpr int32_t kOverlapFrom = 1 << 20;
  const bool overlap = info.transferSize >= kOverlapFrom;
  for (int i = 0; i < kFetchTries; ++i) {
    std::unique_ptr<LandingHash> landing;
    if (overlap) landing = std::make_unique<LandingHash>(into);
    const int32_t got = readMemory(h, CMD_READ_DATA, 0, info.transferSize, blockSize, kRangeTries,
                                   into, landing.get());
    if (got <= 0) return got;
    const int expanded = expandBufferedCopy(info, into, got, buffer, capacity);
    const size_t length = static_cast<size_t>(got);
    const uint32_t hash = landing != nullptr ? landing->value(length) : dataHash(into, length);
    if (hash == info.hash) {
      if (expanded == 0) OVX_LOGW("buffered copy does not expand to %d bytes\n", info.fullSize);
      return expanded;
    }
    OVX_LOGE("XEMBPRO_READDATA2 recv hash=%d, data hash=%d\n", static_cast<int>(info.hash),
             static_cast<int>(hash));
  }
  return 0;
}

}  // namespace

int32_t readDataBuffered(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                         int parameterLength, int blockSize, int timeoutMs) {
  if (h == nullptr || code == nullptr) return -1;
  if (refuseDialledExchange(h, code)) return -1;
  if (capacity < 0 || parameterLength < 0 || (buffer == nullptr && (capacity > 0 || parameterLength > 0))) {
    *code = CMD_ACK_ERROR_DATA;
    return -1;
  }
  const uint16_t command = *code;
  const int extra = linkIs(h, "USBSTD") ? kUsbExtraTimeout : 0;
  int sendLength = 0;
  std::vector<uint8_t> request = queryRequest(command, buffer, parameterLength, &sendLength);
  BufferedCopyInfo info;
  {
    ExchangeLock hold(h);
    *code = CMD_QUERY_DATA;
    exchangeHeld(h, code, request.data(), kQueryCapacity, sendLength, timeoutMs + 4 + extra);
    const int32_t length = std::min(h->replyLength.load(), h->replyCapacity() - kCmdHdrSize);
    if (*code == CMD_DATA) {
      // The data set came inline.
      const int n = std::max(0, std::min(length, capacity));
      if (n > 0) std::memcpy(buffer, h->replyBuffer + kCmdHdrSize, static_cast<size_t>(n));
      *code = CMD_ACK_OK;
      return n;
    }
    if (*code != CMD_ACK_OK) return -1;
    if (!parseBufferedCopyInfo(h->replyBuffer + kCmdHdrSize, length, &info)) {
      OVX_LOGW("short buffered copy announcement (%d bytes)\n", length);
      info = BufferedCopyInfo{};
    }
  }
  int32_t result = 0;
  uint16_t failure = 0;
  if (info.fullSize > 0 && info.transferSize > 0) {
    const int64_t fetchSize = bufferedFetchSize(info, capacity);
    if (fetchSize < 0) {
      OVX_LOGW("buffered copy of %d bytes (%d in transfer) does not fit %d\n", info.fullSize,
               info.transferSize, capacity);
      result = kReadFailed;
      failure = CMD_ACK_ERROR_DATA;
    } else {
      uint8_t* into = buffer;
      // Not cleared: every byte of it is fetched before it is read.
      std::unique_ptr<uint8_t[]> packed;
      if (info.compressed) {
        packed.reset(new (std::nothrow) uint8_t[static_cast<size_t>(fetchSize)]);
        into = packed.get();
      }
      if (into == nullptr) {
        OVX_LOGW("no memory for a buffered copy of %d bytes\n", info.transferSize);
        result = kReadFailed;
        failure = CMD_ACK_ERROR_DATA;
      } else {
        reportProgress(h, 0, info.fullSize);
        result = fetchCopy(h, info, blockSize, into, buffer, capacity);
        if (result == 0) failure = CMD_ACK_ERROR_DATA;  // never matched or did not expand
      }
    }
  }
  freeCopy(h, code, timeoutMs + extra);
  if (failure != 0) *code = failure;
  return result;
}

int readBlock(_HandleHeader* h, uint16_t command, int start, int length, int tries,
              uint8_t* buffer) {
  if (h == nullptr || buffer == nullptr || length < 0) return -2;
  for (int i = 0; i < tries; ++i) {
    putU32le(buffer, static_cast<uint32_t>(start));
    putU32le(buffer + 4, static_cast<uint32_t>(length));
    uint16_t code = command;
    const int32_t got = readDataDirect(h, &code, buffer, length + kReadBlockSlack, 8, 1, kRangeTimeoutMs);
    if (code == CMD_ACK_OK) {
      // A range shorter than asked would leave a hole in the copy.
      if (got == length) return 0;
      OVX_LOGW("range of %d bytes brought %d\n", length, got);
      continue;
    }
    if (code == CMD_DATA || code == CMD_ACK_ERROR_DATA || code == CMD_ACK_ERROR_CMD) continue;
    OVX_LOGW("Error of ReadData: %d\n", static_cast<int16_t>(code));
    return -2;
  }
  return -1;
}

int32_t readMemory(_HandleHeader* h, uint16_t command, int start, int length, int blockSize,
                   int tries, uint8_t* destination, LandingHash* landing) {
  if (h == nullptr || destination == nullptr || length < 0 || blockSize <= 0) return -2;
  int size = blockSize;
  if (h->blockSize > 0 && h->blockSize < blockSize)
    size = (h->blockSize + blockSize) / 2;
  else if (h->blockSize <= 0)
    h->blockSize = blockSize;
  // A range read may use `kReadBlockSlack` bytes past the range: ranges
  // with that much of the destination after them land in place, the others
  // in a staging area, so the destination is never written past `length`.
  std::vector<uint8_t> staging;
  int done = 0;
  int shrinks = 0;
  while (done < length) {
    const int n = std::min(size, length - done);
    uint8_t* into = destination + done;
    if (length - done - n < kReadBlockSlack) {
      staging.resize(static_cast<size_t>(n) + kReadBlockSlack);
      into = staging.data();
    }
    const int r = readBlock(h, command, start + done, n, tries, into);
    if (r == -2) return -2;
    if (r != 0) {
      size /= 8;
      if (size < kMinRange) {
        size = kMinRange;
        if (++shrinks >= kMaxShrinks) return -3;
      }
      continue;
    }
    if (into != destination + done) std::memcpy(destination + done, into, static_cast<size_t>(n));
    done += n;
    if (landing != nullptr) landing->landed(static_cast<size_t>(done));
    h->blockSize = size;
    shrinks = 0;
    reportProgress(h, 1, done);
  }
  return done;
}

int32_t readData(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                 int parameterLength, int blockSize, int timeoutMs) {
  if (h == nullptr || code == nullptr) return kReadFailed;
  const uint16_t command = *code;
  if (!bufferedCommand(command))
    return readDataDirect(h, code, buffer, capacity, parameterLength, 1, timeoutMs);
  const int size = blockSize >= kSmallestBlockSize ? blockSize : kDefaultBlockSize;
  const int32_t r = readDataBuffered(h, code, buffer, capacity, parameterLength, size, timeoutMs);
  if (*code == CMD_ACK_UNKNOWN) {
    *code = command;
    return readDataDirect(h, code, buffer, capacity, parameterLength, 1, timeoutMs);
  }
  return *code == CMD_ACK_ERROR ? 0 : r;
}

int32_t readDb(_HandleHeader* h, uint8_t table, int blockSize, uint8_t* buffer, int* length) {
  if (h == nullptr || buffer == nullptr || length == nullptr) return kReadFailed;
  const int capacity = *length;
  if (capacity < 1) {
    *length = CMD_ACK_ERROR_DATA;
    return kReadFailed;
  }
  buffer[0] = table;
  uint16_t code = CMD_DB_RRQ;
  const int32_t r = readDataBuffered(h, &code, buffer, capacity, 1, blockSize, 1000);
  *length = code == CMD_ACK_OK ? 0 : code;
  return r;
}

void setDownloadProgress(_HandleHeader* h, ovx_download_progress_fn callback) {
  if (h != nullptr) h->progressCallback = callback;
}

void reportProgress(_HandleHeader* h, int phase, int value) {
  if (h != nullptr && h->progressCallback != nullptr) h->progressCallback(phase, value);
}

}  // namespace ovx
