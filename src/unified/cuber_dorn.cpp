// A panel as a device: each operation goes to the panel client's internal
// functions (the DornSDK names are exported by more than one library),
// with the handle held in the handle registry for the call as the exports
// hold it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "dorn/dorn_handle.h"
#include "dorn/dorn_param.h"
#include "dorn/dorn_progress.h"
#include "dorn/dorn_rtlog.h"
#include "dorn/dorn_search.h"
#include "runtime/log.h"
#include "runtime/text_utils.h"
#include "unified/cuber.h"

namespace ovx {

namespace {

// Runs `f` with the open panel handle behind `handle` (null when it is none:
// the client answers its null-handle code).
template <typename F>
int onPanel(void* handle, F&& f) {
  const HandleRef ref = acquireDornHandle(handle);
  return f(ref.get());
}

// Reads "LockCount" into buffer (capacity size, one byte more for the
// terminating zero). The client's negative result, or the answer's length.
int readLockCount(void* handle, char* buffer, int size) {
  buffer[0] = '\0';
  const int r = onPanel(handle, [&](void* h) { return dornGetDeviceParam(h, buffer, size, "LockCount"); });
  if (r < 0) return r;
  const int n = r < size ? r : size;
  buffer[n] = '\0';
  return n;
}

// The text after the first "=" of an answer, or null.
const char* valueOf(const char* answer) {
  const char* eq = std::strchr(answer, '=');
  return eq != nullptr ? eq + 1 : nullptr;
}

// A realtime-log record "time,A,x,y,E" that is a door-status record (E is
// 255): its status word A. The record is taken apart in place.
bool doorStatusOf(char* record, uint32_t* word) {
  char* cursor = record;
  char* time = nullptr;
  int a = 0, x = 0, y = 0, e = 0;
  if (atTokNextStr(&cursor, &time) < 0 || atTokNextInt(&cursor, &a) < 0 ||
      atTokNextInt(&cursor, &x) < 0 || atTokNextInt(&cursor, &y) < 0 ||
      atTokNextInt(&cursor, &e) < 0)
    return false;
  if (e != kDoorStatusEvent) return false;
  *word = static_cast<uint32_t>(a);
  return true;
}

// The first door-status record of a realtime-log text (records end with a
// carriage return, a line feed after it belongs to that end).
bool firstDoorStatus(char* text, uint32_t* word) {
  char* record = text;
  while (*record != '\0') {
    char* end = std::strchr(record, '\r');
    char* next = nullptr;
    if (end != nullptr) {
      *end = '\0';
      next = end + 1;
      if (*next == '\n') ++next;
    }
    if (doorStatusOf(record, word)) return true;
    if (next == nullptr) break;
    record = next;
  }
  return false;
}

}  // namespace

void* CDornCuber::Connect(const char* text) { return dornSdkConnect(text); }

int CDornCuber::Disconnect(void* handle) {
  dornSdkDisconnect(handle);
  return 0;
}

int CDornCuber::GetLastError() { return dornSdkLastError(); }

int CDornCuber::SearchDevices(const char* linkKind, const char* address, char* buffer,
                              int* length) {
  return dornSdkSearchDevice(linkKind, address, buffer, length);
}

int CDornCuber::GetLockCount(void* handle) {
  char answer[kCuberLockCountBufferSize + 1];
  const int r = readLockCount(handle, answer, kCuberLockCountBufferSize);
  if (r < 0) return r;
  const char* value = valueOf(answer);
  if (value == nullptr) return kCuberNoLockCount;
  char* end = nullptr;
  const long count = std::strtol(value, &end, 10);
  if (end == value) return kCuberBadCount;
  return static_cast<int>(count);
}

int CDornCuber::SetLockState(void* handle, int lock, int state) {
  return onPanel(handle, [&](void* h) { return dornControlDevice(h, 1, lock, 1, state, 0, nullptr); });
}

int CDornCuber::GetLockState(void* handle, int lock) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCuberRtLogBufferSize + 1]);
  if (!buffer) return 0;
  char* text = buffer.get();
  const int r = readLockCount(handle, text, kCuberRtLogBufferSize);
  const char* value = r < 0 ? nullptr : valueOf(text);
  if (value == nullptr) return kCuberNoLockCount;
  const int count = std::atoi(value);
  if (count < lock) {
    OVX_LOGW("invalid lock_no[%d],lockcount=%d\n", lock, count);
    return kCuberNoLockCount;
  }
  for (int pass = 0; pass < kCuberRtLogPasses; ++pass) {
    text[0] = '\0';
    const int n = onPanel(handle, [&](void* h) { return dornSdkGetRtLog(h, text, kCuberRtLogBufferSize); });
    if (n < 0) return n;
    text[kCuberRtLogBufferSize] = '\0';
    uint32_t word = 0;
    if (firstDoorStatus(text, &word)) return SelectLockByte(word, lock);
  }
  return kCuberNoDoorStatus;
}

// The password text is moved to the start of the caller's buffer; it is
// never logged.
int CDornCuber::GetComPwd(void* handle, char* buffer, int* length) {
  if (length == nullptr) return kDornBadArgument;
  const int size = *length;
  const int r = onPanel(handle, [&](void* h) { return dornGetDeviceParam(h, buffer, size, "ComPwd"); });
  if (r < 0) return r;
  const int n = r < size ? r : size;
  const void* eq = std::memchr(buffer, '=', static_cast<size_t>(n));
  if (eq == nullptr) return kDornBadArgument;
  const int start = static_cast<int>(static_cast<const char*>(eq) - buffer) + 1;
  const int valueLength =
      static_cast<int>(strnlen(buffer + start, static_cast<size_t>(n - start)));
  std::memmove(buffer, buffer + start, static_cast<size_t>(valueLength));
  if (valueLength < size) buffer[valueLength] = '\0';
  *length = valueLength;
  return 0;
}

int CDornCuber::MobileAtt(void*, int, const char*, char*, int*) { return kDornNotSupported; }

int CDornCuber::GetDeviceParam(void* handle, char* buffer, int size, const char* names) {
  return onPanel(handle, [&](void* h) { return dornGetDeviceParam(h, buffer, size, names); });
}

int CDornCuber::SetDeviceParam(void* handle, const char* text) {
  return onPanel(handle, [&](void* h) { return dornSetDeviceParam(h, text); });
}

int CDornCuber::SetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback) {
  return onPanel(handle, [&](void* h) { return dornSetDownloadProgress(h, callback); });
}

int CDornCuber::ResetDeviceExt(void*, const char*) { return kDornNotSupported; }

}  // namespace ovx
