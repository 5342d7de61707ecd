/* Log control for applications. The libraries log under the tag "OVX" to
   the platform log (the Android log; standard error on hosts without it).
   An application may lower or raise the level that is written, or take
   the lines itself. Passwords and keys never appear in any line.

   The library writes its first lines while it loads (it announces its
   comm modules at OVX_LOG_INFO). Both functions below keep their state in
   constant-initialised storage and may be called before the library's
   initialisers have run, e.g. from an executable's preinit function, to
   steer those lines too. */
#ifndef OVX_LOG_H
#define OVX_LOG_H

#include "ovx/export.h"

/* Levels: the Android log priorities. */
#define OVX_LOG_DEBUG 3
#define OVX_LOG_INFO 4
#define OVX_LOG_WARN 5
#define OVX_LOG_ERROR 6
#define OVX_LOG_SILENT 8 /* nothing is written */

OVX_BEGIN_DECLS

/* Lowest level written from now on (OVX_LOG_INFO by default). On Android a
   "log.tag.OVX" system property still takes precedence for the platform
   log. Returns 0, or -1 (nothing changed) for a level outside
   OVX_LOG_DEBUG..OVX_LOG_SILENT. */
OVX_API int ovx_set_log_level(int level);

/* Receives every line at or above the level: the level, the tag ("OVX",
   or the subsystem's own) and the line without a trailing newline. */
typedef void (*ovx_log_callback)(int level, const char* tag, const char* line, void* context);

/* Sends the lines to `callback` instead of the platform log; null gives
   them back to the platform log. Lines may arrive on any thread of the
   library, one at a time. Once this returns, the previous callback is no
   longer running and is not called again. Calling it from inside the
   callback is allowed. */
OVX_API void ovx_set_log_callback(ovx_log_callback callback, void* context);

OVX_END_DECLS

#endif
