// Answers too large for one frame: announced by the panel, fetched in
// chunks, LZO1X-expanded when flagged, checked by CRC-32, always freed.
#include <cstring>
#include <vector>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_session.h"
#include "dorn/dorn_transfer.h"
#include "runtime/crc.h"
#include "runtime/log.h"
#include "runtime/lzo_buffer.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

// Runs a command whose answer may be larger than one frame. dornReadCmdData sends the request, in
// one frame or through the chunked upload, and looks at the reply command: a plain acknowledgement
// already holds the answer, while an announcement leads to fetchAnnounced. That checks the
// announced sizes against the caller's capacity, pulls the bytes with dornReadData and passes them
// to deliver for expansion and the CRC. The caller's buffer serves in turn as request,
// announcement and answer, so each stage must be finished with it before the next one writes.
constexpr int kOneFrameHeadroom = 8;
// One flag byte and four 32-bit fields: 1 + 4 * 4 = 17.
constexpr int kAnnouncementSize = 17;
constexpr int kMinChunk = 5;          // 4 offset bytes and at least one data byte
constexpr int kMaxChunk = 0xFFFF;     // a frame's payload length is 16 bits

// Sizes count bytes: `transferred` is what the chunks carry, `plain` the length after expansion.
// `crc` covers the expanded answer, and `chunk` includes the 4 offset bytes in front of each
// chunk's data.
struct Announcement {
  bool compressed = false;
  uint32_t transferred = 0;
  uint32_t plain = 0;
  uint32_t crc = 0;
  uint32_t chunk = 0;
};

// Fields are little-endian and unaligned, at bytes 0, 1, 5, 9 and 13. The caller must have checked
// that 17 bytes are there.
Announcement parseAnnouncement(const uint8_t* p) {
  Announcement a;
  a.compressed = p[0] != 0;
  a.transferred = getU32le(p + 1);
  a.plain = getU32le(p + 5);
  a.crc = getU32le(p + 9);
  a.chunk = getU32le(p + 13);
  return a;
}

// One chunk into buffer[offset..). Returns the data bytes taken (> 0 or 0
// for an empty chunk) or a negative code.
int readChunk(DornSession* s, uint16_t request, uint16_t* command, std::vector<uint8_t>& reply,
              uint8_t* buffer, int total, int offset, int timeout) {
  // The same vector carries the request and then the reply: its first 4 bytes ask for an offset,
  // and the panel must echo that offset before its data.
  putU32le(reply.data(), static_cast<uint32_t>(offset));
  uint16_t cmd = request;
  int length = static_cast<int>(reply.size());
  const int result = dornSendCmd(s, &cmd, reply.data(), &length, 4, timeout);
  *command = cmd;
  if (result < 0) {
    OVX_LOGE("read failedTryTime >MAX_TRY_CMD_TIME\n");
    return result;
  }
  // A refusal can come with a result of zero or more, because dornSendCmd returns the reply's
  // first payload byte as error code. Only the reply command shows that data arrived.
  if (cmd != CMD_ACK_OK_NEW) return kDornErrChunkRefused;
  if (length < 4 || getU32le(reply.data()) != static_cast<uint32_t>(offset)) {
    OVX_LOGE("Invalid data pos reply\n");
    return kDornErrChunkPosition;
  }
  const int n = length - 4;
  // Must come before the copy, since the panel decides the length. With total 1200 and offset
  // 1000, a chunk of 201 data bytes is refused and one of 200 is taken.
  if (n > total - offset) {
    OVX_LOGE("invalid data length\n");
    return ERR_DATA_READ_LENGTH_ERROR;
  }
  if (n > 0) std::memcpy(buffer + offset, reply.data() + 4, static_cast<size_t>(n));
  return n;
}

// Step 6 and 7: the answer in `buffer`, its length and CRC checked.
int deliver(const Announcement& a, const std::vector<uint8_t>& packed, int fetched,
            uint8_t* buffer, int capacity, uint16_t* command, int* length) {
  int answer = static_cast<int>(a.transferred);
  if (a.compressed) {
    size_t out = 0;
    const int rc = lzoDecompress(packed.data(), static_cast<size_t>(fetched), buffer,
                                 static_cast<size_t>(capacity), &out);
    // The expanded size must match the announced one exactly; a shorter result is an error too.
    if (rc != kLzoOk || out != a.plain) return ERR_DATA_COMPRESS_FAILED;
    answer = static_cast<int>(out);
  }
  *command = CMD_ACK_OK_NEW;
  *length = answer;
  // Taken over the answer as the caller will see it, so for a compressed one after expansion.
  // `*length` is already set at this point and keeps the answer's length even on a mismatch.
  const uint32_t crc = crc32(buffer, static_cast<size_t>(answer));
  if (crc != a.crc) {
    OVX_LOGD("hash error: calc hash: %u,len: %d; recv hash: %u\n", crc, answer, a.crc);
    *command = CMD_ACK_ERROR_NEW;
    return ERR_CMD_DATA_CRC_ERROR;
  }
  // The result counts transferred bytes, not answer bytes: 3000 packed bytes that expand to 8000
  // return 3000 with `*length` at 8000.
  return fetched;
}

// Steps 4 to 7 for an announced answer; the caller frees afterwards.
int fetchAnnounced(DornSession* s, const Announcement& a, uint8_t* buffer, int capacity,
                   uint16_t* command, int* length, int timeout) {
  OVX_LOGD("CMD_PREPARE_DATA datalen =%d,packageLen =%d\n", static_cast<int>(a.transferred),
           static_cast<int>(a.chunk));
  if (a.transferred > static_cast<uint32_t>(capacity))
    OVX_LOGD("datalen=%d,oriLen=%d,BufLen=%d\n", static_cast<int>(a.transferred),
             static_cast<int>(a.plain), capacity);
  // Never written past the caller's buffer: an answer that cannot fit is
  // refused before anything is fetched.
  const uint32_t answer = a.compressed ? a.plain : a.transferred;
  // Compared as unsigned, so a huge announced size cannot pass as a negative number. The caller
  // has already made sure that capacity is positive.
  if (answer > static_cast<uint32_t>(capacity)) return ERR_BUFFER_NOT_ENOUGH;
  if (a.compressed && a.transferred > lzoWorstCase(static_cast<size_t>(capacity)))
    return ERR_BUFFER_NOT_ENOUGH;

  std::vector<uint8_t> packed;
  uint8_t* target = buffer;
  if (a.compressed) {
    if (!tryResize(&packed, a.transferred)) return ERR_BUFFER_NOT_ENOUGH;
    target = packed.data();
  }
  // Chunk replies go into this local, so the caller's command is not overwritten between chunks;
  // deliver sets it at the end.
  uint16_t chunkCommand = CMD_READ_DATA_NEW;
  const int fetched = dornReadData(s, &chunkCommand, target, static_cast<int>(a.transferred),
                                   static_cast<int>(a.chunk), timeout);
  if (fetched <= 0) {
    OVX_LOGE("before CMD_FREE_DATA\n");
    return fetched;
  }
  return deliver(a, packed, fetched, buffer, capacity, command, length);
}

void reportProgress(const DornSession* s, int phase, int value) {
  const ovx_download_progress_fn report = s->progress.load(std::memory_order_acquire);
  if (report != nullptr) report(phase, value);
}

}  // namespace

int dornReadData(DornSession* s, uint16_t* command, uint8_t* buffer, int total, int chunk,
                 int timeout) {
  if (s == nullptr || command == nullptr || total < 0 || (buffer == nullptr && total > 0))
    return ERR_SEND_FAILED;
  if (chunk < kMinChunk || chunk > kMaxChunk) {
    OVX_LOGE("invalid data length\n");
    return ERR_DATA_READ_LENGTH_ERROR;
  }
  std::vector<uint8_t> reply;
  if (!tryResize(&reply, static_cast<size_t>(chunk) + 4)) return ERR_BUFFER_NOT_ENOUGH;
  const uint16_t request = *command;
  const int allowed = total / (chunk - 4) + 1;
  int offset = 0;
  reportProgress(s, 0, total);
  for (int i = 0; i < allowed && offset < total; ++i) {
    const int n = readChunk(s, request, command, reply, buffer, total, offset, timeout);
    if (n < 0) return n;
    offset += n;
    reportProgress(s, 1, offset);
  }
  OVX_LOGD("finish read\n");
  return offset;
}

int dornReadCmdData(DornSession* s, uint16_t* command, uint8_t* buffer, int* length, int count,
                    int timeout) {
  if (s == nullptr || command == nullptr || length == nullptr) return ERR_SEND_FAILED;
  // Saved because `*length` is overwritten with the answer's length later.
  const int capacity = *length;
  if (buffer == nullptr || capacity <= 0) return ERR_BUFFER_NOT_ENOUGH;
  OVX_LOGD("COMMDORN_READCMDDATA  send Count=%d, h->PackageSize=%d\n", count,
           s->params.PackageSize);
  uint16_t reply = *command;
  int c = capacity;
  int result;
  // With a PackageSize of 5120, a request of 5111 bytes goes in one frame and one of 5112 is
  // uploaded in chunks. Either way the reply may be an announcement, so both paths join below.
  if (count < s->params.PackageSize - kOneFrameHeadroom) {
    result = dornSendCmd(s, &reply, buffer, &c, count, timeout);
    OVX_LOGD("COMMDORN_READCMDDATA..1>.. ret=%d\n", result);
  } else {
    result = dornSendCmdDataInto(s, &reply, buffer, &c, count, timeout);
  }
  if (result < 0) {
    *command = reply;
    *length = c;
    return result;
  }
  if (reply == CMD_ACK_OK_NEW) {
    *length = c;
    *command = CMD_ACK_OK_NEW;
    return result;
  }
  if (reply != CMD_PREPARE_DATA_NEW) {
    *length = c;
    return ERR_CMD_UNKNOWN;
  }

  if (c >= kAnnouncementSize) {
    // Copied out of the buffer first, because fetching or expanding the answer overwrites these
    // bytes.
    const Announcement a = parseAnnouncement(buffer);
    result = fetchAnnounced(s, a, buffer, capacity, command, length, timeout);
  } else {
    OVX_LOGE("invalid data length\n");
    result = ERR_DATA_READ_LENGTH_ERROR;
  }
  // The panel keeps the prepared answer until it is freed, whatever happened.
  uint16_t freeCommand = CMD_FREE_DATA_NEW;
  int none = 0;
  // The outcome of the free is ignored and its reply command stays local, so the caller still gets
  // the fetch's own result and command.
  dornSendCmd(s, &freeCommand, nullptr, &none, 0, timeout);
  OVX_LOGD("after CMD_FREE_DATA\n");
  return result;
}

}  // namespace ovx
