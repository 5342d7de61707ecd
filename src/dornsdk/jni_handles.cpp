#include "dornsdk/jni_handles.h"

#include <cstdint>

#include "dorn/dorn_handle.h"

namespace ovx {

jlong handleToJava(void* handle) {
  return static_cast<jlong>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)));
}

// On the 32-bit targets a value with any of the high 32 bits set is no
// handle of ours: narrowing it would alias the handle in its low half.
void* handleFromJava(jlong value) {
  const auto wide = static_cast<uint64_t>(value);
  const auto address = static_cast<uintptr_t>(wide);
  return static_cast<uint64_t>(address) == wide ? reinterpret_cast<void*>(address) : nullptr;
}

HandleRef liveHandle(jlong value) { return acquireDornHandle(handleFromJava(value)); }

}  // namespace ovx
