#include "dorn/dorn_rtlog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_rtlog_format.h"
#include "dorn/dorn_session.h"
#include "runtime/log.h"

namespace ovx {

namespace {

// The area lines are built in for buffers of at most 32768 bytes. It is
// kept per thread so that concurrent callers never share it; each call
// clears it first, so results do not depend on earlier calls.
char* sharedArea() {
  thread_local std::unique_ptr<char[]> area;
  if (!area) area.reset(new (std::nothrow) char[kRtLogSharedAreaSize]);
  if (area) std::memset(area.get(), 0, kRtLogSharedAreaSize);
  return area.get();
}

// Turns the `n` answer bytes at the start of `buffer` into text, built in
// the output area, and copies it back to the start of `buffer`.
int parseAnswer(int kind, char* buffer, int size, int n) {
  std::unique_ptr<char[]> owned;
  char* area = nullptr;
  int capacity = kRtLogSharedAreaSize;
  if (size > kRtLogSharedAreaSize) {
    owned.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
    area = owned.get();
    capacity = size;
  } else {
    area = sharedArea();
  }
  if (area == nullptr) return kRtLogNoMemory;
  const int count =
      formatRtLogRecords(kind, reinterpret_cast<const uint8_t*>(buffer), n, area, capacity);
  if (count < 0) return count;
  const size_t len = std::min(std::strlen(area), static_cast<size_t>(size - 1));
  std::memcpy(buffer, area, len);
  buffer[len] = '\0';
  return count;
}

}  // namespace

int dornSdkGetRtLog(void* handle, char* buffer, int size) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return dornSdkLastError();
  if (buffer != nullptr && size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
  OVX_LOGD("timeout: %d\n", h->timeout);
  uint16_t command = CMD_GET_REALTIME_LOG;
  int length = size;
  const int result = dornReadCmdData(h->session, &command, reinterpret_cast<uint8_t*>(buffer),
                                     &length, 0, h->timeout);
  if (result < 0 || command != CMD_ACK_OK_NEW) return result;
  // The session layer never reports more than the capacity it was given.
  const int n = std::clamp(length, 0, size);
  return parseAnswer(h->realtimeLogKind, buffer, size, n);
}

}  // namespace ovx
