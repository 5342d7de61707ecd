// Exported pd_* functions: thin wrappers over the internal ones.
#include "ovx/platform.h"

#include "runtime/platform.h"

// The ovx:: qualifier matters: a plain call would find this global function itself and recurse
// without end. The same holds for the other wrappers below.
uint32_t pd_get_ticks(void) { return ovx::pd_get_ticks(); }

int pd_msleep(int ms) { return ovx::pd_msleep(ms); }

void pd_dump(const char* title, const char* data, int len) { ovx::pd_dump(title, data, len); }

void* pd_dlopen(const char* path, int flags) { return ovx::pd_dlopen(path, flags); }

void* pd_dlsym(void* handle, const char* name) { return ovx::pd_dlsym(handle, name); }

const char* pd_dlerror(void) { return ovx::pd_dlerror(); }

int pd_dlclose(void* handle) { return ovx::pd_dlclose(handle); }
