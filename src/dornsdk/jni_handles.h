// Connection handles as Java longs. The handle's full address is widened to
// 64 bits and narrowed back whole (on the 32-bit targets that is the low
// half). A value is looked up in the handle registry and held for the call:
// any value that is no open panel handle (never handed out, disconnected,
// of another kind) reaches the panel client as a null handle and gets its
// null-handle result instead of a read of freed memory.
#pragma once

#include <jni.h>

#include "runtime/handle_registry.h"

namespace ovx {

jlong handleToJava(void* handle);

// The address `value` carries, or null when it cannot be one (high bits set
// on a 32-bit target). Nothing is looked up.
void* handleFromJava(jlong value);

// The open panel handle behind `value`, held until the reference goes.
HandleRef liveHandle(jlong value);

}  // namespace ovx
