#include "standalone/api/api_logs_bulk.h"

#include <algorithm>
#include <new>

#include "runtime/log.h"
#include "standalone/api/api_users.h"
#include "standalone/api/log_records.h"
#include "transport/wire_bytes.h"

namespace ovx {

bool ensureBulkBuffer(TerminalApi& api, size_t size) {
  if (api.bulkBuffer.size() >= size) return true;
  try {
    api.bulkBuffer.resize(size);
  } catch (const std::bad_alloc&) {
    OVX_LOGE("no memory for a bulk buffer of %u bytes\n", static_cast<unsigned>(size));
    return false;
  }
  return true;
}

void resetBulkSets(TerminalApi& api) {
  api.templateDataLength = 0;
  api.templateStart = api.templateCursor = 0;
  if (api.quickIndexState == 1) api.quickIndexState = 0;  // the index no longer matches a set
  api.attLogDataLength = 0;
  api.attLogStart = api.attLogCursor = 0;
  api.attLogHaveBase = false;
  api.opLogDataLength = 0;
  api.opLogStart = api.opLogCursor = 0;
  api.opLogExHeld = false;
  api.opLogExDataLength = 0;
  api.opLogExStart = api.opLogExCursor = 0;
}

uint32_t takeCountedSet(TerminalApi& api, int32_t received, size_t* start) {
  *start = kLogSetHead;
  const size_t got = std::min(static_cast<size_t>(std::max<int32_t>(received, 0)),
                              api.bulkBuffer.size());
  if (got < kLogSetHead) return 0;
  const uint32_t claimed = getU32le(api.bulkBuffer.data());
  const size_t came = got - kLogSetHead;
  if (claimed > came) {
    OVX_LOGW("log set claims %u bytes, %u came\n", static_cast<unsigned>(claimed),
             static_cast<unsigned>(came));
    return static_cast<uint32_t>(came);
  }
  return claimed;
}

uint32_t takeBareSet(const TerminalApi& api, int32_t received) {
  const size_t got = std::min(static_cast<size_t>(std::max<int32_t>(received, 0)),
                              api.bulkBuffer.size());
  return static_cast<uint32_t>(got);
}

size_t bytesLeft(const TerminalApi& api, size_t start, uint32_t length, size_t cursor) {
  const size_t end = std::min(start + static_cast<size_t>(length), api.bulkBuffer.size());
  return cursor < end ? end - cursor : 0;
}

int logUserNumber(TerminalApi& api, int pin) {
  return api.pinWidth > 5 ? GetPIN2(api, pin) : pin;
}

}  // namespace ovx
