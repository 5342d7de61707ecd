// Platform layer: tick counter, sleep, hex dump into the log, dynamic loader.
// Internal twins of the exported pd_* functions; internal code calls these.
#pragma once

#include <cstdint>

namespace ovx {

// Milliseconds from the wall clock: seconds * 1000 + microseconds / 1000,
// truncated to 32 bits. Wraps, and moves backwards with the clock: the
// libraries' own time-outs run on mono_clock.h instead.
uint32_t pd_get_ticks();

// Tests replace the wall clock behind pd_get_ticks() to show that no
// time-out depends on it; null restores the system's.
using WallTicksSource = uint32_t (*)();
void setWallTicksSourceForTesting(WallTicksSource source);

// Sleeps by waiting on an empty descriptor set; returns the select() result.
int pd_msleep(int ms);

// Logs `len` bytes at debug priority, 16 per line:
// "%06x: " offset, 16 columns "%02x " (three spaces past the end), two
// spaces, then the bytes as characters ('!'..'~' as is, others as '.').
// With a title, "%s:%d" (title, len) comes first.
void pd_dump(const char* title, const char* data, int len);

// Dynamic loader pass-throughs; flags 0 means RTLD_LAZY.
void* pd_dlopen(const char* path, int flags);
void* pd_dlsym(void* handle, const char* name);
const char* pd_dlerror();
int pd_dlclose(void* handle);

}  // namespace ovx
