// Opening a panel connection from a connection text, closing it, the
// library's last error and the application identifier.
#include <atomic>
#include <cstring>
#include <new>

#include "dorn/connection_text.h"
#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_transfer.h"
#include "runtime/lib_profile.h"
#include "runtime/log.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

// -107 after a connect failed reading the table structure; cleared when the
// next connect starts, so that it always describes the latest attempt.
std::atomic<int> gLibraryLastError{0};

constexpr int kTableStructTimeoutFactor = 30;

void freeHandle(DornHandle* h) {
  std::memset(h->magic, 0, sizeof h->magic);
  delete h;
}

// Disconnects the session (entered in the registry of its own, so that a
// call in flight on it is waited for) and frees the handle.
void closeAndFree(DornHandle* h) {
  DornSession* s = h->session;
  h->session = nullptr;
  if (s != nullptr) closeDornSession(s);
  freeHandle(h);
}

void destroyHandle(void* handle) { closeAndFree(static_cast<DornHandle*>(handle)); }

// Reads the table structure into the handle. False when the panel did not
// acknowledge it.
bool readTableStruct(DornHandle* h) {
  uint16_t command = CMD_GET_TABLE_STRUCT;
  int length = kTableStructSize;
  const int timeout = scaledTimeout(static_cast<long long>(kTableStructTimeoutFactor) * h->timeout);
  dornReadCmdData(h->session, &command, reinterpret_cast<uint8_t*>(h->tableStruct), &length, 0,
                  timeout);
  if (command != CMD_ACK_OK_NEW) return false;
  const int n = length < 0 ? 0 : (length > kTableStructSize ? kTableStructSize : length);
  h->tableStruct[n] = '\0';
  h->realtimeLogKind = realtimeLogKindOf(h->tableStruct);
  return true;
}

DornSession* openSession(const ConnectionTarget& t) {
  return dornInit(t.library.c_str(), t.address.c_str(), t.port, t.speed, 0, nullptr,
                  t.hasPassword ? t.password.c_str() : nullptr);
}

}  // namespace

void* dornSdkConnect(const char* connection) {
  if (connection == nullptr) return nullptr;
  gLibraryLastError.store(0, std::memory_order_relaxed);
  auto* h = new (std::nothrow) DornHandle();
  if (h == nullptr) return nullptr;
  putU32le(h->magic, kDornHandleMagic);

  ConnectionTarget target;
  if (parseConnectionText(connection, &target) != ConnectionTextStatus::Ok) {
    freeHandle(h);
    return nullptr;
  }
  h->timeout = target.timeout;
  h->session = openSession(target);
  if (!registerDornSession(h->session)) {
    h->session = nullptr;
    freeHandle(h);
    return nullptr;
  }
  const bool skipTables = !kLibProfile.bluetoothReadsTableStruct && target.registered &&
                          target.protocol == "BLUETOOTH";
  if (!skipTables && !readTableStruct(h)) {
    gLibraryLastError.store(kDornErrTableStruct, std::memory_order_relaxed);
    closeAndFree(h);
    return nullptr;
  }
  if (!registerHandle(h, HandleKind::kDornHandle, destroyHandle)) {
    closeAndFree(h);
    return nullptr;
  }
  return h;
}

void dornSdkDisconnect(void* handle) {
  closeHandle(handle, HandleKind::kDornHandle);
}

void dornSdkSetLibraryLastError(int code) {
  gLibraryLastError.store(code, std::memory_order_relaxed);
}

int dornSdkLastError() {
  const int library = gLibraryLastError.load(std::memory_order_relaxed);
  return library != 0 ? library : dornLastError();
}

int dornSdkSetAppid(void* handle, const char* appid) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  if (appid == nullptr || *appid == '\0') return kDornBadArgument;
  const size_t n = std::strlen(appid);
  if (n > static_cast<size_t>(kAppIdMax)) return kDornBadArgument;
  // The identifier's area, with room behind it for the reply's session
  // header: the reply carries one in session mode even when it is empty.
  uint8_t area[kAppIdMax + 4] = {};
  std::memcpy(area, appid, n);
  uint16_t command = kDornCmdSetAppId;
  int capacity = static_cast<int>(n) + (h->session->sessionMode ? 4 : 0);
  return dornSendCmd(h->session, &command, area, &capacity, static_cast<int>(n), h->timeout);
}

}  // namespace ovx
