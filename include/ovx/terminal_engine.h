/* The attendance-terminal engine: the callback types through which a
   connection reports realtime events and download progress. */
#ifndef OVX_TERMINAL_ENGINE_H
#define OVX_TERMINAL_ENGINE_H

#include <stdint.h>

#include "ovx/export.h"

OVX_BEGIN_DECLS

/* Realtime event of a terminal, called on the connection's worker thread:
   (user value given at open, event code, data length, address of the data).
   The data is valid only during the call. On 32-bit targets the last
   argument is an int, as applications declare it. */
typedef void (*ovx_terminal_event_fn)(int userValue, int eventCode, int dataLength,
                                      intptr_t data);

/* Progress of a bulk download: phase 0 with the full size when a buffered
   transfer starts, phase 1 with the bytes fetched so far. */
typedef void (*ovx_download_progress_fn)(int phase, int value);

OVX_END_DECLS

#endif
