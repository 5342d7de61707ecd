#include "dornsdk/table_struct.h"

#include <cstdint>
#include <cstring>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "runtime/log.h"

namespace ovx {

namespace {

// The panel's text into `area` (kTableStructSize + 1 bytes, zero-terminated).
// False when the panel did not acknowledge.
bool readFromPanel(DornHandle* h, char* area) {
  uint16_t command = CMD_GET_TABLE_STRUCT;
  int length = kTableStructSize;
  dornReadCmdData(h->session, &command, reinterpret_cast<uint8_t*>(area), &length, 0, h->timeout);
  if (command != CMD_ACK_OK_NEW) return false;
  const int n = length < 0 ? 0 : (length > kTableStructSize ? kTableStructSize : length);
  area[n] = '\0';
  return true;
}

// Replaces the handle's text; the rest of its area is zeroed.
void install(DornHandle* h, const char* text, size_t n) {
  std::memset(h->tableStruct, 0, sizeof h->tableStruct);
  std::memcpy(h->tableStruct, text, n);
}

}  // namespace

int dornSdkGetTableStruct(void* handle, char* buffer, unsigned size) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kTableStructFailed;
  // Read beside the handle's text, so a failed read leaves it whole.
  char answer[kTableStructSize + 1] = {};
  if (!readFromPanel(h, answer)) {
    dornSdkSetLibraryLastError(kDornErrTableStruct);
    OVX_LOGE("get table struct failed\n");
    return kTableStructFailed;
  }
  const size_t n = std::strlen(answer);
  install(h, answer, n);
  h->realtimeLogKind = realtimeLogKindOf(h->tableStruct);
  if (buffer == nullptr || size <= n) return kTableStructNoRoom;
  std::memcpy(buffer, h->tableStruct, n);
  std::memset(buffer + n, 0, size - n);
  return 0;
}

int dornSdkSetTableStruct(void* handle, const char* text) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr || text == nullptr || *text == '\0') return kTableStructFailed;
  const size_t n = strnlen(text, kTableStructSize);
  if (n >= static_cast<size_t>(kTableStructSize)) {
    OVX_LOGE("table struct text refused: %d bytes or more\n", kTableStructSize);
    return kTableStructFailed;
  }
  install(h, text, n);
  return 0;
}

}  // namespace ovx
