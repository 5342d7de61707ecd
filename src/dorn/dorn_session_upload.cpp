// Requests too large for one frame: chunked upload, hash check and free.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_session.h"
#include "dorn/dorn_transfer.h"
#include "runtime/crc.h"
#include "runtime/log.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

// Sends a request of any length and hands back the panel's reply. A short request goes straight to
// dornSendCmd; a longer one is announced, sent in chunks that each carry their offset, compared by
// CRC-32 and then freed, in that order. dornSendCmdDataInto drives these steps, dornSendData does
// the announcement and the chunks, and dornSendCmdData decides whether the final reply may reach
// the caller's buffer. Later steps run only when the earlier ones did not fail.
constexpr int kChunkHeadroom = 16;  // a chunk is at most PackageSize - 16 bytes
constexpr int kAckCapacity = 16;
constexpr int kHashReplyCapacity = 1024;
constexpr int kOneFrameHeadroom = 8;  // requests below PackageSize - 8 go in one frame

// The announcement {total length, PackageSize} under `command`; *reply
// gets the reply command.
int announce(DornSession* s, uint16_t command, int length, int timeout, uint16_t* reply) {
  // Holds the 8 request bytes and then the panel's reply, which dornSendCmd writes over them.
  uint8_t buf[kAckCapacity] = {};
  putU32le(buf, static_cast<uint32_t>(length));
  putU32le(buf + 4, static_cast<uint32_t>(s->params.PackageSize));
  int capacity = kAckCapacity;
  *reply = command;
  return dornSendCmd(s, reply, buf, &capacity, 8, timeout);
}

// True when the panel's CRC-32 of the upload matches `hash`, or the panel
// has no hash command.
bool hashAccepted(DornSession* s, uint16_t forCommand, uint32_t hash, int timeout) {
  std::vector<uint8_t> buf;
  if (!tryResize(&buf, kHashReplyCapacity)) return false;
  // Only the low byte of the command goes into the hash request.
  buf[0] = static_cast<uint8_t>(forCommand);
  uint16_t command = CMD_HASH_DATA;
  int length = kHashReplyCapacity;
  // The result is not needed: without a reply `command` stays CMD_HASH_DATA, which matches neither
  // accepted case below, so the check fails.
  dornSendCmd(s, &command, buf.data(), &length, 1, timeout);
  if (command == CMD_ACK_UNKNOWN_NEW) return true;
  const uint32_t panel = length >= 4 ? getU32le(buf.data()) : 0;
  if (command == CMD_ACK_OK_NEW && length >= 4 && panel == hash) return true;
  OVX_LOGE("crc232 check error! hashDevReply=%u, hash=%u\n", panel, hash);
  return false;
}

// Adds 1 ms per 500 bytes to the caller's timeout: 3000 ms and 100000 bytes give 3200 ms. RS232
// links use the PackageSize number as milliseconds instead.
int transferTimeout(const DornSession* s, int timeout, int count) {
  if (s->kind == DornLinkKind::Rs232) return s->params.PackageSize;
  return scaledTimeout(static_cast<long long>(timeout) + count / 500);
}

}  // namespace

// Old contents are not kept: the vector ends up with n zero bytes. Running out of memory becomes a
// false return that callers map to their own error code.
bool tryResize(std::vector<uint8_t>* v, size_t n) {
  try {
    v->assign(n, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Takes a long long so that callers can add without int overflow; a sum above INT_MAX is cut to
// INT_MAX rather than wrapping to a negative timeout.
int scaledTimeout(long long timeout) {
  return static_cast<int>(std::clamp<long long>(timeout, INT_MIN, INT_MAX));
}

int dornUploadFreeTimeout(const DornSession* s, int transferTimeout) {
  if (s->freeTimeout > 0) return s->freeTimeout;
  const long long t = static_cast<long long>(kDornFreeTimeoutFactor) * transferTimeout;
  return static_cast<int>(
      std::clamp<long long>(t, kDornFreeTimeoutFloor, kDornFreeAfterUploadTimeout));
}

int dornSendData(DornSession* s, const uint8_t* data, int length, int breakFlag, int timeout) {
  if (s == nullptr || length < 0 || (data == nullptr && length > 0)) return ERR_SEND_FAILED;
  uint16_t reply = 0;
  // The outcome of this extra announcement is not checked; the one that follows decides.
  if (breakFlag) announce(s, CMD_PREPARE_BREAK_DATA, length, timeout, &reply);
  int result = announce(s, CMD_PREPARE_DATA_NEW, length, timeout, &reply);
  if (reply != CMD_ACK_OK_NEW) return result;

  const int maxChunk = s->params.PackageSize - kChunkHeadroom;
  // A PackageSize of 16 or less leaves no room for data, and the loop below would not advance.
  if (maxChunk <= 0) return ERR_SEND_FAILED;
  std::vector<uint8_t> buf;
  // At least 16 bytes, because the acknowledgement is written into this same buffer.
  if (!tryResize(&buf, static_cast<size_t>(std::max(maxChunk + 4, kAckCapacity))))
    return ERR_SEND_FAILED;
  for (int offset = 0; offset < length;) {
    const int chunk = std::min(maxChunk, length - offset);
    // Offset and data are written anew for each chunk, as the last reply may have overwritten
    // them. With PackageSize 5120, 12000 bytes go out as 5104, 5104 and 1792 at offsets 0, 5104
    // and 10208.
    putU32le(buf.data(), static_cast<uint32_t>(offset));
    std::memcpy(buf.data() + 4, data + offset, static_cast<size_t>(chunk));
    uint16_t command = CMD_DATA_NEW;
    int capacity = kAckCapacity;
    result = dornSendCmd(s, &command, buf.data(), &capacity, chunk + 4, timeout);
    if (command != CMD_ACK_OK_NEW) {
      OVX_LOGE("send failedTryTime >MAX_TRY_CMD_TIME\n");
      return result;
    }
    offset += chunk;
  }
  return result;
}

int dornSendCmdDataInto(DornSession* s, uint16_t* command, uint8_t* data, int* length,
                        int count, int timeout) {
  if (s == nullptr || command == nullptr || count < 0 || (data == nullptr && count > 0))
    return ERR_SEND_FAILED;
  const uint32_t hash = crc32(data, static_cast<size_t>(count));
  if (count < s->params.PackageSize - kOneFrameHeadroom)
    return dornSendCmd(s, command, data, length, count, timeout);

  const int t = transferTimeout(s, timeout, count);
  if (dornSendData(s, data, count, 0, t) < 0) {
    *command = CMD_ACK_ERROR_NEW;
    return ERR_SEND_FAILED;
  }
  if (!hashAccepted(s, *command, hash, t)) {
    *command = CMD_ACK_ERROR_NEW;
    return ERR_CMD_DATA_CRC_ERROR;
  }
  // Freeing the upload makes the panel run the command: its reply is this
  // exchange's reply. The wait is bounded by the transfer's time-out, so a
  // lost reply or a dead link does not hold the caller for many minutes.
  *command = CMD_FREE_DATA_NEW;
  return dornSendCmd(s, command, length != nullptr ? data : nullptr, length, 0,
                     dornUploadFreeTimeout(s, t));
}

int dornSendCmdData(DornSession* s, uint16_t* command, const int* length, uint8_t* data,
                    int count, int timeout) {
  if (s == nullptr || command == nullptr) return ERR_SEND_FAILED;
  // Same limit as in dornSendCmdDataInto, so this call stays in one frame there. The local copy
  // takes the reply length in place of the caller's `*length`.
  if (count < s->params.PackageSize - kOneFrameHeadroom) {
    int capacity = length != nullptr ? *length : 0;
    return dornSendCmdDataInto(s, command, data, &capacity, count, timeout);
  }
  return dornSendCmdDataInto(s, command, data, nullptr, count, timeout);
}

}  // namespace ovx
