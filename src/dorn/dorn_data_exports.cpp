// C exports of the table, parameter, control and file functions: thin
// wrappers over the internal functions that never let an exception out.
#include "ovx/dorn_data.h"

#include "dorn/dorn_param.h"
#include "dorn/dorn_request.h"
#include "dorn/dorn_table_data.h"

namespace {

// Runs `f`; an exception (memory exhausted) becomes `failed`.
template <typename F>
int guarded(int failed, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return failed;
  }
}

constexpr int kNoMemory = ovx::kDornErrMemory;

}  // namespace

extern "C" {

int DornSDKGetDeviceData(void* handle, char* buffer, int size, const char* table,
                         const char* fields, const char* filter, const char* options) {
  return guarded(kNoMemory, [&] {
    return ovx::dornGetDeviceData(handle, buffer, size, table, fields, filter, options);
  });
}

int DornSDKSetDeviceData(void* handle, const char* table, const char* rows) {
  return guarded(kNoMemory, [&] { return ovx::dornSetDeviceData(handle, table, rows); });
}

int DornSDKGetDeviceDataCount(void* handle, const char* table, const char* filter) {
  return guarded(kNoMemory, [&] { return ovx::dornGetDeviceDataCount(handle, table, filter); });
}

int DornSDKDeleteDeviceData(void* handle, const char* table, const char* rows) {
  return guarded(kNoMemory, [&] { return ovx::dornDeleteDeviceData(handle, table, rows); });
}

int DornSDKControlDevice(void* handle, int operation, int p1, int p2, int p3, int p4,
                         const char* options) {
  return guarded(kNoMemory, [&] {
    return ovx::dornControlDevice(handle, operation, p1, p2, p3, p4, options);
  });
}

int DornSDKGetDeviceParam(void* handle, char* buffer, int size, const char* names) {
  return guarded(kNoMemory, [&] { return ovx::dornGetDeviceParam(handle, buffer, size, names); });
}

int DornSDKSetDeviceParam(void* handle, const char* text) {
  return guarded(kNoMemory, [&] { return ovx::dornSetDeviceParam(handle, text); });
}

int DornSDKGetDeviceFileData(void* handle, char* buffer, int* length, const char* file,
                             const char* options) {
  return guarded(kNoMemory, [&] {
    return ovx::dornGetDeviceFileData(handle, buffer, length, file, options);
  });
}

int DornSDKSetDeviceFileData(void* handle, const char* file, const char* data, int count) {
  return guarded(kNoMemory, [&] { return ovx::dornSetDeviceFileData(handle, file, data, count); });
}

int DornSDKBase64WriteToBMP(const char* description, const char* path) {
  return guarded(ovx::kBmpNoMemory, [&] { return ovx::dornBase64WriteToBmp(description, path); });
}

int DornSDKMobileAtt(...) { return ovx::kDornNotSupported; }
int DornSDKResetDeviceExt(...) { return ovx::kDornNotSupported; }

// The twins call the internal functions, never the exported names.
int GetDeviceData(void* handle, char* buffer, int size, const char* table, const char* fields,
                  const char* filter, const char* options) {
  return guarded(kNoMemory, [&] {
    return ovx::dornGetDeviceData(handle, buffer, size, table, fields, filter, options);
  });
}
int SetDeviceData(void* handle, const char* table, const char* rows, const char* /*ignored*/) {
  return guarded(kNoMemory, [&] { return ovx::dornSetDeviceData(handle, table, rows); });
}
int GetDeviceDataCount(void* handle, const char* table, const char* filter,
                       const char* /*ignored*/) {
  return guarded(kNoMemory, [&] { return ovx::dornGetDeviceDataCount(handle, table, filter); });
}
int DeleteDeviceData(void* handle, const char* table, const char* rows, const char* /*ignored*/) {
  return guarded(kNoMemory, [&] { return ovx::dornDeleteDeviceData(handle, table, rows); });
}
int ControlDevice(void* handle, int operation, int p1, int p2, int p3, int p4,
                  const char* options) {
  return guarded(kNoMemory, [&] {
    return ovx::dornControlDevice(handle, operation, p1, p2, p3, p4, options);
  });
}
int GetDeviceParam(void* handle, char* buffer, int size, const char* names) {
  return guarded(kNoMemory, [&] { return ovx::dornGetDeviceParam(handle, buffer, size, names); });
}
int SetDeviceParam(void* handle, const char* text) {
  return guarded(kNoMemory, [&] { return ovx::dornSetDeviceParam(handle, text); });
}
int GetDeviceFileData(void* handle, char* buffer, int* length, const char* file,
                      const char* options) {
  return guarded(kNoMemory, [&] {
    return ovx::dornGetDeviceFileData(handle, buffer, length, file, options);
  });
}
int SetDeviceFileData(void* handle, const char* file, const char* data, int count,
                      const char* /*ignored*/) {
  return guarded(kNoMemory, [&] { return ovx::dornSetDeviceFileData(handle, file, data, count); });
}

}  // extern "C"
