// The handle of the DornSDK functions: one connected session, the request
// time-out, the panel's table-structure text and its realtime-log kind.
#pragma once

#include <cstdint>

#include "dorn/dorn_session.h"

namespace ovx {

constexpr uint32_t kDornHandleMagic = 0x636F6D6D;  // bytes 6D 6D 6F 63
constexpr int kTableStructSize = 4096;

enum DornRealtimeLogKind : int {
  kRtLogNone = 0,
  kRtLogRealtimeLog = 1,   // table "realtimelog"
  kRtLogAccess = 2,        // table "accessrtlog"
  kRtLogAccess2 = 3,       // table "accessrtlog2"
};

struct DornHandle {
  uint8_t magic[4] = {};  // kDornHandleMagic, little-endian
  DornSession* session = nullptr;
  int timeout = 0;  // ms, for this handle's requests
  // As read at connect; always zero-terminated (the extra byte).
  char tableStruct[kTableStructSize + 1] = {};
  int realtimeLogKind = kRtLogNone;
};

// The handle behind `handle`, or null for a null pointer or one without the
// magic. Every request function checks its handle through this.
DornHandle* dornHandleFrom(void* handle);

// Realtime-log kind named by a table-structure text: for each line, the
// name of its first entry (before "=", at most 128 characters) compared
// without case; the last matching line wins.
int realtimeLogKindOf(const char* tableStruct);

// The connection functions (internal twins of the DornSDK exports).
void* dornSdkConnect(const char* connection);
void dornSdkDisconnect(void* handle);
int dornSdkLastError();
// Sets the library last error that dornSdkLastError() reports first.
void dornSdkSetLibraryLastError(int code);
int dornSdkSetAppid(void* handle, const char* appid);

constexpr int kDornBadHandle = -6;       // handle refused (no magic)
constexpr int kDornBadArgument = -11;    // missing or oversized argument
constexpr int kAppIdMax = 10;            // bytes of the application id area

}  // namespace ovx
