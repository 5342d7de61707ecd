// C exports of the table-structure functions. Nothing in them throws; the
// guard keeps that true should the internals change.
#include "ovx/dornsdk.h"

#include "dornsdk/table_struct.h"

extern "C" {

int DornSDKGetTableStruct(void* handle, char* buffer, unsigned size) {
  try {
    return ovx::dornSdkGetTableStruct(handle, buffer, size);
  } catch (...) {
    return ovx::kTableStructFailed;
  }
}

int DornSDKSetTableStruct(void* handle, const char* text) {
  try {
    return ovx::dornSdkSetTableStruct(handle, text);
  } catch (...) {
    return ovx::kTableStructFailed;
  }
}

}  // extern "C"
