#include "standalone/api/api_users_batch.h"

#include <cstring>

#include "runtime/log.h"
#include "standalone/api/api_users.h"
#include "standalone/api/user_records.h"
#include "transport/wire_bytes.h"

namespace ovx {

bool appendToStream(ApiStream& stream, const uint8_t* data, size_t n, size_t limit) {
  if (stream.length > limit || n > limit - stream.length) {
    OVX_LOGW("batch stream full (%u bytes)\n", static_cast<unsigned>(stream.length));
    return false;
  }
  if (stream.bytes.size() < stream.length + n) stream.bytes.resize(stream.length + n);
  std::memcpy(stream.bytes.data() + stream.length, data, n);
  stream.length += static_cast<uint32_t>(n);
  return true;
}

bool appendUserEntry(TerminalApi& api, uint8_t tag, const uint8_t* record, size_t size) {
  uint8_t entry[1 + kSsrUserSize] = {};
  if (size > kSsrUserSize) return false;
  entry[0] = tag;
  std::memcpy(entry + 1, record, size);
  return appendToStream(api.batchUserStream, entry, 1 + size, kBatchUserStreamSize);
}

bool appendTemplateDelete(TerminalApi& api, uint16_t pin) {
  uint8_t entry[8] = {kBatchTagDelete, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  putU16le(entry + 1, pin);
  return appendToStream(api.batchTemplateStream, entry, sizeof(entry), kBatchTemplateStreamSize);
}

bool appendTemplateDeleteById(TerminalApi& api, const uint8_t* userId24) {
  uint8_t entry[30];
  entry[0] = kBatchTagDelete;
  std::memcpy(entry + 1, userId24, kUserIdSize);
  std::memset(entry + 1 + kUserIdSize, 0xFF, 5);
  return appendToStream(api.batchTemplateStream, entry, sizeof(entry), kBatchTemplateStreamSize);
}

bool appendAddedUser(TerminalApi& api, const uint8_t* record28) {
  ApiStream& added = api.batchAddedUsers;
  // The records follow an unused 4-byte head; length counts the records.
  ApiStream records;
  records.bytes.swap(added.bytes);
  if (records.bytes.size() < kUserTableHead) records.bytes.resize(kUserTableHead, 0);
  records.length = added.length + static_cast<uint32_t>(kUserTableHead);
  const bool ok = appendToStream(records, record28, kUserSize, kBatchAddedUsersSize);
  added.bytes.swap(records.bytes);
  if (ok) added.length += static_cast<uint32_t>(kUserSize);
  return ok;
}

}  // namespace ovx
