/* Panel client: the realtime event log.

   DornSDKGetRTLog fetches the events the panel kept since it was last asked
   and writes one text line per event, ended by CR LF, into `buffer`
   (capacity `size`, zero-terminated; lines that do not fit are cut). The
   line depends on the record layout the panel announced at connect:
     accessrtlog:   time,pin,card,door,event,inout,verified
     accessrtlog2:  time,card,pin,door,event,inout,verified
     realtimelog:   number,text,b2,b3,b4,b1,time,byte,number,text,byte
     none of those: time,user,card,door,event,inout,verified
   Times are written "YYYY-MM-DD hh:mm:ss".

   Returns the number of events, or a negative code: -3 out of memory (or
   no buffer), -104 the answer is not a whole number of records, or a
   session-layer code (see ovx/dorn.h). A null handle or one that is not a
   connection handle returns DornSDKLastError(). Safe to call from several
   threads, also with buffers of 32768 bytes or less. */
#ifndef OVX_DORN_RTLOG_H
#define OVX_DORN_RTLOG_H

#include "ovx/export.h"

OVX_BEGIN_DECLS

OVX_API int DornSDKGetRTLog(void* handle, char* buffer, int size);
/* Plain-named twin; only forwards. */
OVX_API int GetRTLog(void* handle, char* buffer, int size);

OVX_END_DECLS

#endif
