// C exports of the table-structure functions. Nothing in them throws; the
// guard keeps that true should the internals change.
// The handle is held in the handle registry for the call; a value that is
// no open handle reaches the internal function as null.
#include "ovx/dornsdk.h"

#include "dorn/dorn_handle.h"
#include "dornsdk/table_struct.h"

extern "C" {

int DornSDKGetTableStruct(void* handle, char* buffer, unsigned size) {
  try {
    const ovx::HandleRef ref = ovx::acquireDornHandle(handle);
    return ovx::dornSdkGetTableStruct(ref.get(), buffer, size);
  } catch (...) {
    return ovx::kTableStructFailed;
  }
}

int DornSDKSetTableStruct(void* handle, const char* text) {
  try {
    const ovx::HandleRef ref = ovx::acquireDornHandle(handle);
    return ovx::dornSdkSetTableStruct(ref.get(), text);
  } catch (...) {
    return ovx::kTableStructFailed;
  }
}

}  // extern "C"
