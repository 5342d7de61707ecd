// C exports of the realtime event log: thin wrappers that never let an
// exception out.
#include "ovx/dorn_rtlog.h"

#include "dorn/dorn_rtlog.h"

extern "C" {

int DornSDKGetRTLog(void* handle, char* buffer, int size) {
  try {
    return ovx::dornSdkGetRtLog(handle, buffer, size);
  } catch (...) {
    return ovx::kRtLogNoMemory;
  }
}

int GetRTLog(void* handle, char* buffer, int size) {
  try {
    return ovx::dornSdkGetRtLog(handle, buffer, size);
  } catch (...) {
    return ovx::kRtLogNoMemory;
  }
}

}  // extern "C"
