// Connection handles as Java longs. The handle's full address is widened to
// 64 bits and narrowed back whole (on the 32-bit targets that is the low
// half). The natives only pass on handles they handed out and that are
// still open: any other value, or one already disconnected, reaches the
// panel client as a null handle and gets its null-handle result instead of
// a read of freed memory.
#pragma once

#include <jni.h>

namespace ovx {

jlong handleToJava(void* handle);

// Records a handle from a connect.
void rememberHandle(void* handle);
// The open handle behind `value`, or null.
void* liveHandle(jlong value);
// Takes `value` out of the open handles; the handle, or null when it was
// not open (then nothing must be freed).
void* forgetHandle(jlong value);

}  // namespace ovx
