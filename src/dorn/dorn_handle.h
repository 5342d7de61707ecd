// The handle of the DornSDK functions: one connected session, the request
// time-out, the panel's table-structure text and its realtime-log kind.
#pragma once

#include <cstdint>

#include "dorn/dorn_session.h"
#include "runtime/handle_registry.h"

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
// magic. Every request function checks its handle through this; it reads
// the memory behind `handle`, so callers pass only what acquireDornHandle
// gave them (or a handle of their own making).
DornHandle* dornHandleFrom(void* handle);

// The open handle `handle` (one a connect returned and no disconnect has
// ended), held for the call; empty for any other value. Every exported and
// Java entry point takes its handle through this and passes on get(): a
// value that is no open handle reaches the request function as null.
HandleRef acquireDornHandle(const void* handle);

// Realtime-log kind named by a table-structure text: for each line, the
// name of its first entry (before "=", at most 128 characters) compared
// without case; the last matching line wins.
int realtimeLogKindOf(const char* tableStruct);

// Enters an open session in the handle registry as a panel session; it is
// closed through closeDornSession from then on. False when it cannot be
// entered: the session is then disconnected and freed.
bool registerDornSession(DornSession* session);
// Closes a session entered by registerDornSession: waits for the calls in
// flight on other threads, then disconnects and frees it (see
// handle_registry.h for a close from inside a call). The result tells
// whether `session` was an open session.
CloseResult closeDornSession(const void* session);

// The connection functions (internal twins of the DornSDK exports). A
// connect enters the handle in the handle registry; the disconnect closes
// it there: it waits for the calls in flight on other threads, then sends
// the disconnect command and frees it (from inside a call on the handle,
// when the last call ends). Values that are no open handle are ignored.
void* dornSdkConnect(const char* connection);
void dornSdkDisconnect(void* handle);
int dornSdkLastError();
// Sets the library last error that dornSdkLastError() reports first.
void dornSdkSetLibraryLastError(int code);
int dornSdkSetAppid(void* handle, const char* appid);

constexpr int kDornBadHandle = -6;     // handle refused (no magic)
constexpr int kDornBadArgument = -11;  // missing or oversized argument
constexpr int kAppIdMax = 10;          // bytes of the application id area

}  // namespace ovx
