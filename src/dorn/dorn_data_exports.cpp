// C exports of the table, parameter, control and file functions: thin
// wrappers over the internal functions that never let an exception out.
// Each holds its handle in the handle registry for the call; a value that
// is no open handle reaches the internal function as null and gets its
// null-handle result (-6).
#include "ovx/dorn_data.h"

#include "dorn/dorn_handle.h"
#include "dorn/dorn_param.h"
#include "dorn/dorn_request.h"
#include "dorn/dorn_table_data.h"

namespace {

// Runs `f`; an exception (memory exhausted) becomes `failed`.
template <typename F>
int guarded(int failed, F&& f) noexcept {
  // An exception must not unwind into a C caller, and since the function is noexcept, one that got
  // past the catch would end the process.
  try {
    return f();
  } catch (...) {
    return failed;
  }
}

// Returned for an exception by the table, parameter, control and file exports; the bitmap export
// uses its own number.
constexpr int kNoMemory = ovx::kDornErrMemory;

// Runs `f` with the open handle behind `handle` (null when it is none).
template <typename F>
int withHandle(void* handle, F&& f) noexcept {
  return guarded(kNoMemory, [&] {
    const ovx::HandleRef ref = ovx::acquireDornHandle(handle);
    return f(ref.get());
  });
}

}  // namespace

extern "C" {

int DornSDKGetDeviceData(void* handle, char* buffer, int size, const char* table,
                         const char* fields, const char* filter, const char* options) {
  return withHandle(handle, [&](void* h) {
    return ovx::dornGetDeviceData(h, buffer, size, table, fields, filter, options);
  });
}

int DornSDKSetDeviceData(void* handle, const char* table, const char* rows) {
  return withHandle(handle, [&](void* h) { return ovx::dornSetDeviceData(h, table, rows); });
}

int DornSDKGetDeviceDataCount(void* handle, const char* table, const char* filter) {
  return withHandle(handle, [&](void* h) { return ovx::dornGetDeviceDataCount(h, table, filter); });
}

int DornSDKDeleteDeviceData(void* handle, const char* table, const char* rows) {
  return withHandle(handle, [&](void* h) { return ovx::dornDeleteDeviceData(h, table, rows); });
}

int DornSDKControlDevice(void* handle, int operation, int p1, int p2, int p3, int p4,
                         const char* options) {
  return withHandle(handle, [&](void* h) {
    return ovx::dornControlDevice(h, operation, p1, p2, p3, p4, options);
  });
}

int DornSDKGetDeviceParam(void* handle, char* buffer, int size, const char* names) {
  return withHandle(handle,
                    [&](void* h) { return ovx::dornGetDeviceParam(h, buffer, size, names); });
}

int DornSDKSetDeviceParam(void* handle, const char* text) {
  return withHandle(handle, [&](void* h) { return ovx::dornSetDeviceParam(h, text); });
}

int DornSDKGetDeviceFileData(void* handle, char* buffer, int* length, const char* file,
                             const char* options) {
  return withHandle(handle, [&](void* h) {
    return ovx::dornGetDeviceFileData(h, buffer, length, file, options);
  });
}

int DornSDKSetDeviceFileData(void* handle, const char* file, const char* data, int count) {
  return withHandle(handle,
                    [&](void* h) { return ovx::dornSetDeviceFileData(h, file, data, count); });
}

int DornSDKBase64WriteToBMP(const char* description, const char* path) {
  // The bitmap writer has its own set of results (1, -201, -106, -15), so running out of memory
  // has to become kBmpNoMemory here and not kNoMemory.
  return guarded(ovx::kBmpNoMemory, [&] { return ovx::dornBase64WriteToBmp(description, path); });
}

// With no named parameter the arguments cannot even be read: these three accept whatever is passed
// and answer kDornNotSupported (-401).
int DornSDKMobileAtt(...) { return ovx::kDornNotSupported; }
int DornSDKSetDownloadProcessCallBack(...) { return ovx::kDornNotSupported; }
int DornSDKResetDeviceExt(...) { return ovx::kDornNotSupported; }

// The twins call the internal functions, never the exported names.
int GetDeviceData(void* handle, char* buffer, int size, const char* table, const char* fields,
                  const char* filter, const char* options) {
  return withHandle(handle, [&](void* h) {
    return ovx::dornGetDeviceData(h, buffer, size, table, fields, filter, options);
  });
}
int SetDeviceData(void* handle, const char* table, const char* rows, const char* /*ignored*/) {
  return withHandle(handle, [&](void* h) { return ovx::dornSetDeviceData(h, table, rows); });
}
int GetDeviceDataCount(void* handle, const char* table, const char* filter,
                       const char* /*ignored*/) {
  return withHandle(handle, [&](void* h) { return ovx::dornGetDeviceDataCount(h, table, filter); });
}
int DeleteDeviceData(void* handle, const char* table, const char* rows, const char* /*ignored*/) {
  return withHandle(handle, [&](void* h) { return ovx::dornDeleteDeviceData(h, table, rows); });
}
int ControlDevice(void* handle, int operation, int p1, int p2, int p3, int p4,
                  const char* options) {
  return withHandle(handle, [&](void* h) {
    return ovx::dornControlDevice(h, operation, p1, p2, p3, p4, options);
  });
}
int GetDeviceParam(void* handle, char* buffer, int size, const char* names) {
  return withHandle(handle,
                    [&](void* h) { return ovx::dornGetDeviceParam(h, buffer, size, names); });
}
int SetDeviceParam(void* handle, const char* text) {
  return withHandle(handle, [&](void* h) { return ovx::dornSetDeviceParam(h, text); });
}
int GetDeviceFileData(void* handle, char* buffer, int* length, const char* file,
                      const char* options) {
  return withHandle(handle, [&](void* h) {
    return ovx::dornGetDeviceFileData(h, buffer, length, file, options);
  });
}
int SetDeviceFileData(void* handle, const char* file, const char* data, int count,
                      const char* /*ignored*/) {
  return withHandle(handle,
                    [&](void* h) { return ovx::dornSetDeviceFileData(h, file, data, count); });
}

}  // extern "C"
