// Reading, writing, counting and deleting table rows: requests built from
// the handle's table structure, one exchange each, answers back to text.
#include "dorn/dorn_table_data.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "dorn/dorn_answer.h"
#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_request.h"
#include "dorn/dorn_table_struct.h"
#include "dorn/dorn_transfer.h"
#include "runtime/lib_profile.h"
#include "runtime/log.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr size_t kRequestStart = 4096;     // first size of a request buffer; it grows
// The count reply is written over the request, so dornGetDeviceDataCount has its request buffer
// grown to at least this size.
constexpr int kCountReplyCapacity = 32768;
constexpr int kAckReplyCapacity = 256;
constexpr size_t kWriteReplyCapacity = 256;

// Two and a half times the handle's timeout: 3000 becomes 7500. Widening to long long first keeps
// the multiplication by 5 from overflowing int.
int readTimeout(const DornHandle* h) { return scaledTimeout(static_cast<long long>(h->timeout) * 5 / 2); }

// The NewRecord read is acknowledged with the table number, so that the
// panel moves its mark past the records handed over (or keeps it).
void acknowledgeRead(DornHandle* h, uint8_t table, uint16_t replyCommand) {
  // One array serves both ways: its first byte is the one-byte request, and its full length is
  // offered as room for the reply. The result of the exchange is ignored, so a failed
  // acknowledgement does not change what the read returns.
  uint8_t data[kAckReplyCapacity] = {table};
  uint16_t command = replyCommand == CMD_ACK_OK_NEW ? CMD_GET_DATA_OK : CMD_GET_DATA_ERROR;
  int length = kAckReplyCapacity;
  dornSendCmd(h->session, &command, data, &length, 1, h->timeout);
}

// Decodes the answer in buffer[0..answerLength) and puts the text there.
int deliverText(DornHandle* h, char* buffer, int size, int answerLength) {
  // The text needs memory of its own because the answer being decoded still occupies the caller's
  // buffer.
  TBufferPtr text(createRamBuffer(kRequestStart));
  if (!text) return kDornErrMemory;
  AnswerText t;
  t.out = text.get();
  // One byte is kept for the terminator, so a size of 100 allows 99 bytes of text. The caller has
  // already refused sizes below 1.
  t.limit = static_cast<size_t>(size - 1);
  const int records = decodeAnswer(h->tableStruct, reinterpret_cast<const uint8_t*>(buffer),
                                   static_cast<size_t>(answerLength), &t);
  if (records < 0) return records;
  // Nothing is copied on this path, so the caller's buffer still holds the raw answer, not
  // shortened text.
  if (t.length > t.limit) {
    OVX_LOGD("\nbuffer size too small, needed %d, actural %d\n",
             static_cast<int>(t.length > INT_MAX ? INT_MAX : t.length), size);
    return kDornErrTextTooLong;
  }
  if (t.length > 0) std::memcpy(buffer, text->start, t.length);
  buffer[t.length] = '\0';
  return records;
}

// Row data for `rows` on the named table, in a buffer of at least `minSize`.
int rowRequest(DornHandle* h, const char* table, const char* rows, size_t limit, size_t minSize,
               TBufferPtr* out) {
  DornTable t;
  // A null table name becomes an empty one, which findTableByName answers with kDornErrNoTable.
  if (findTableByName(h->tableStruct, table != nullptr ? table : "", &t) != 0) return kDornErrNoTable;
  out->reset(createRamBuffer(kRequestStart));
  if (!*out) return kDornErrMemory;
  if (const int rc = buildRowData(t, rows, limit, out->get())) return rc;
  // Callers pass the used length on as an int, so a larger request has to stop here.
  if (usedOfBuffer(out->get()) > static_cast<size_t>(INT_MAX)) return kDornErrRequest;
  // Free plus used bytes make the whole allocation. reserveBuffer counts from the write position,
  // hence the subtraction, which cannot wrap because used is below minSize here. With 100 bytes
  // used of 4096 and a minSize of 32768, it asks for 32668 more and the buffer grows to exactly
  // 32768.
  if (resOfBuffer(out->get()) + usedOfBuffer(out->get()) < minSize &&
      !reserveBuffer(out->get(), minSize - usedOfBuffer(out->get())))
    return kDornErrMemory;
  return 0;
}

// Sends row data with `command`; the session layer's result.
int sendRows(DornHandle* h, uint16_t command, const char* table, const char* rows, size_t limit) {
  TBufferPtr req;
  if (const int rc = rowRequest(h, table, rows, limit, kWriteReplyCapacity, &req)) return rc;
  const int count = static_cast<int>(usedOfBuffer(req.get()));
  // The whole allocation is offered as capacity, not just the bytes the request uses.
  const int capacity = static_cast<int>(req->size > INT_MAX ? INT_MAX : req->size);
  uint16_t cmd = command;
  return dornSendCmdData(h->session, &cmd, &capacity, req->start, count, h->timeout);
}

}  // namespace

// Uses the caller's buffer three times: for the request, for the raw answer and for the final
// text. Its size must therefore cover the largest of these, not only the text. A successful call
// returns the number of records.
int dornGetDeviceData(void* handle, char* buffer, int size, const char* table,
                      const char* fields, const char* filter, const char* options) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  if (buffer == nullptr) return kDornErrRequest;
  DornTable t;
  if (findTableByName(h->tableStruct, table != nullptr ? table : "", &t) != 0) return kDornErrNoTable;
  TBufferPtr req(createRamBuffer(kRequestStart));
  if (!req) return kDornErrMemory;
  bool newRecord = false;
  if (const int rc = buildReadRequest(t, fields, filter, options, req.get(), &newRecord)) return rc;
  const size_t count = usedOfBuffer(req.get());
  // Testing size for zero and below first keeps a negative value from turning into a huge size_t
  // in the comparison.
  if (size <= 0 || count > static_cast<size_t>(size)) return ERR_BUFFER_NOT_ENOUGH;
  std::memcpy(buffer, req->start, count);

  uint16_t command = CMD_GET_DATA;
  int length = size;
  const int result = dornReadCmdData(h->session, &command, reinterpret_cast<uint8_t*>(buffer),
                                     &length, static_cast<int>(count), readTimeout(h));
  // This comes before the result is checked, so a failed read is acknowledged too. Unless command
  // has become CMD_ACK_OK_NEW, the acknowledgement reports an error.
  if (newRecord && kLibProfile.acknowledgesNewRecordRead) acknowledgeRead(h, t.number, command);
  if (result < 0) return result;
  if (command != CMD_ACK_OK_NEW) return ERR_CMD_UNKNOWN;  // no answer to decode
  if (length < 0 || length > size) return ERR_DATA_READ_LENGTH_ERROR;
  return deliverText(h, buffer, size, length);
}

int dornSetDeviceData(void* handle, const char* table, const char* rows) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  return sendRows(h, CMD_SET_DATA_NEW, table, rows, kDornMaxRequest);
}

int dornDeleteDeviceData(void* handle, const char* table, const char* rows) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  // Deletes are limited only by what an int length can express, while writes stop at
  // kDornMaxRequest.
  return sendRows(h, CMD_DELETE_DATA, table, rows, static_cast<size_t>(INT_MAX));
}

int dornGetDeviceDataCount(void* handle, const char* table, const char* filter) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  TBufferPtr req;
  // The filter is encoded by the same code as row data, and a successful result leaves room for
  // the reply in the same buffer.
  if (const int rc = rowRequest(h, table, filter, kDornMaxRequest, kCountReplyCapacity, &req))
    return rc;
  uint16_t command = CMD_GET_DATA_COUNT;
  int length = kCountReplyCapacity;
  const int result = dornSendCmdDataInto(h->session, &command, req->start, &length,
                                         static_cast<int>(usedOfBuffer(req.get())), h->timeout);
  if (result < 0 || command != CMD_ACK_OK_NEW) return result;
  if (length < 4) return kDornErrMalformed;  // no count in the reply
  const uint32_t n = getU32le(req->start);
  // Clamping keeps a large count from turning negative and looking like an error: 0x80000000 is
  // returned as 2147483647.
  return n > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

}  // namespace ovx
