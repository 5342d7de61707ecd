/* Platform layer: millisecond ticks, sleep, hex dump to the log, dynamic loader. */
#ifndef OVX_PLATFORM_H
#define OVX_PLATFORM_H

#include <stdint.h>

#include "ovx/export.h"

OVX_BEGIN_DECLS

/* Milliseconds from the wall clock (seconds * 1000 + microseconds / 1000);
   wraps and follows clock changes. */
OVX_API uint32_t pd_get_ticks(void);
/* Sleeps `ms` milliseconds; returns the platform wait result. */
OVX_API int pd_msleep(int ms);
/* Hex dump of `len` bytes to the log at debug priority; "title:len" first
   when a title is given. */
OVX_API void pd_dump(const char* title, const char* data, int len);

/* Dynamic loader; flags 0 means lazy binding. */
OVX_API void* pd_dlopen(const char* path, int flags);
OVX_API void* pd_dlsym(void* handle, const char* name);
OVX_API const char* pd_dlerror(void);
OVX_API int pd_dlclose(void* handle);

OVX_END_DECLS

#endif
