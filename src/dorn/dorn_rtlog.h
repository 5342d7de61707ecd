// Fetching a panel's pending realtime events as text lines.
#pragma once

namespace ovx {

// Lines are built in an area of `size` bytes when `size` is above this,
// else in an area of this size (one per thread, reused).
constexpr int kRtLogSharedAreaSize = 32768;
constexpr int kRtLogNoMemory = -3;

// Fetches the events pending on the panel of `handle` and writes one line
// per event into `buffer` (capacity `size`, zero-terminated). Returns the
// number of events, a negative code, or the library's last error for a
// handle that is null or lacks the magic.
int dornSdkGetRtLog(void* handle, char* buffer, int size);

}  // namespace ovx
