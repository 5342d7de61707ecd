/* libdornSDK's own functions: reading and installing the table-structure
   text of a panel connection (a handle from DornSDKConnect).

   Every table request maps table and field names through the text the
   handle holds. A connection over Bluetooth does not read it at connect, so
   the application installs one (DornSDKSetTableStruct) or asks the panel
   for it (DornSDKGetTableStruct) before its first table request. Neither
   call may run while other requests use the same handle. */
#ifndef OVX_DORNSDK_H
#define OVX_DORNSDK_H

#include "ovx/export.h"

OVX_BEGIN_DECLS

/* Asks the panel for its table-structure text and keeps it in the handle,
   with the realtime-log layout it names; then copies the text into buffer
   (capacity size), zero-terminated, the rest of the size bytes zeroed.
   0; -1 for a null or invalid handle or when the panel did not answer
   (DornSDKLastError() then gives -107; the handle keeps its old text);
   -112 when the text and its zero byte do not fit (the handle is updated
   all the same; a null buffer counts as capacity 0). */
OVX_API int DornSDKGetTableStruct(void* handle, char* buffer, unsigned size);

/* Installs `text` as the handle's table-structure text without asking the
   panel; the realtime-log layout stays as it is. 0; -1 for a null or
   invalid handle, a null or empty text, or a text of 4096 bytes or more
   (the old text is kept). */
OVX_API int DornSDKSetTableStruct(void* handle, const char* text);

OVX_END_DECLS

#endif
