/*
 * Forwards to the platform's dynamic loader, reading zero open flags as RTLD_LAZY, which binds
 * functions on first use.
 */
#include <dlfcn.h>

#include "runtime/platform.h"

namespace ovx {

void* pd_dlopen(const char* path, int flags) { return dlopen(path, flags == 0 ? RTLD_LAZY : flags); }

void* pd_dlsym(void* handle, const char* name) { return dlsym(handle, name); }

const char* pd_dlerror() { return dlerror(); }

int pd_dlclose(void* handle) { return dlclose(handle); }

}  // namespace ovx
