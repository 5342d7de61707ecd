// C exports of the realtime event log: thin wrappers that never let an
// exception out. The handle is held in the handle registry for the call; a
// value that is no open handle reaches the internal function as null (its
// result is then the library's last error).
#include "ovx/dorn_rtlog.h"

#include "dorn/dorn_handle.h"
#include "dorn/dorn_rtlog.h"

namespace {

int getRtLog(void* handle, char* buffer, int size) noexcept {
  try {
    const ovx::HandleRef ref = ovx::acquireDornHandle(handle);
    return ovx::dornSdkGetRtLog(ref.get(), buffer, size);
  } catch (...) {
    return ovx::kRtLogNoMemory;
  }
}

}  // namespace

extern "C" {

int DornSDKGetRTLog(void* handle, char* buffer, int size) { return getRtLog(handle, buffer, size); }

int GetRTLog(void* handle, char* buffer, int size) { return getRtLog(handle, buffer, size); }

}  // extern "C"
