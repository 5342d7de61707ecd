/* Panel client: the session layer (COMMDORN_ functions) and the connection
   functions (DornSDK functions and their plain-named twins).

   Results are integers: a non-negative count or a negative code. Session
   codes: -1 send failed, -2 no response, -3 buffer too small, -4
   decompression failed, -5 bad read length, -9 CRC mismatch, -109 chunk
   reply for the wrong position, -116 panel refused a chunk, -201 comm
   library did not load, -202 comm module lacks an entry point, -203 the
   module did not open; other negative values are the panel's error codes
   (-13 unknown command, -14 wrong communication password, ...) or the
   module's (-110, -111, -112, -117, -308). -107: connecting failed reading
   the table structure.

   Handles are opaque: a session from COMMDORN_INIT (freed by
   COMMDORN_CLOSE), a connection handle from DornSDKConnect (freed by
   DornSDKDisconnect). Several threads may share one; each exchange is
   serialised. A value that is no open handle of the function's kind (null,
   never handed out, already closed) is refused with the null-handle result:
   -1 for the session functions, -6 for the connection functions (GetRTLog:
   the last error). Closing waits for the calls in flight on the handle. */
#ifndef OVX_DORN_H
#define OVX_DORN_H

#include "ovx/export.h"
#include "ovx/strlist.h"

OVX_BEGIN_DECLS

/* Session layer. `library` names a registered comm module by library name
   ("tcpcomm", "udpcomm", "dnbtcomm") or a comm library file to load; the
   port is used as an unsigned 16-bit value; `settings` (may be null) passes
   to the session with the call and is released by it, on close or on
   failure ("timeout": the link's time-out, 3000 ms by default). Returns the session, or null (COMMDORN_LASTERROR). */
OVX_API void* COMMDORN_INIT(const char* library, const char* address, int port, int speed,
                            int reserved, _strList_* settings, const char* password);
/* Sends the disconnect command, closes the link and frees the session. */
OVX_API void COMMDORN_CLOSE(void* session);
OVX_API int COMMDORN_LASTERROR(void);

/* One exchange. command in: request, out: reply command. data in: `count`
   request bytes; out: the reply payload. length in: capacity of data, out:
   payload length. Up to 4 attempts when timeout (ms) is not 0, 1 when it
   is 0. */
OVX_API int COMMDORN_SENDCMD(void* session, unsigned short* command, unsigned char* data,
                             int* length, int count, int timeout);
/* The same; the last two arguments have no effect. */
OVX_API int COMMDORN_SENDCMD2(void* session, unsigned short* command, unsigned char* data,
                              int* length, int count, int timeout, int unused1, int unused2);
/* Uploads `length` bytes in chunks; returns the last exchange's result. */
OVX_API int COMMDORN_SENDDATA(void* session, const unsigned char* data, int length,
                              int breakFlag, int timeout);
/* A command whose request may exceed one frame (uploaded, then checked by
   CRC-32). `length` (reply capacity of data) is read, never written. */
OVX_API int COMMDORN_SENDCMDDATA(void* session, unsigned short* command, const char* ignored,
                                 int* length, unsigned char* data, int count, int timeout);
/* Fetches `total` bytes in chunks of at most chunk - 4 bytes with `command`
   (CMD_READ_DATA_NEW, 14). Bytes fetched or a negative code. */
OVX_API int READDATA(void* session, unsigned short* command, char* buffer, int total, int chunk,
                     int timeout);
/* A command whose request and answer may exceed one frame: the request is
   read from buffer and the answer written back into it (length in:
   capacity, out: answer length). An answer larger than the capacity gives
   -3 and nothing is written past the buffer. */
OVX_API int COMMDORN_READCMDDATA(void* session, unsigned short* command, unsigned char* buffer,
                                 int* length, int count, int timeout);

/* Connection. `connection`: comma-separated name=value pairs, e.g.
   "protocol=TCP,address=192.168.1.201,port=4370,timeout=5000,passwd=..." */
OVX_API void* DornSDKConnect(const char* connection);
OVX_API void DornSDKDisconnect(void* handle);
/* -107 after a connect that failed at the table structure, else the session
   layer's last error. */
OVX_API int DornSDKLastError(void);
/* Sends an application identifier of 1 to 10 bytes. -6 bad handle, -11 null,
   empty or longer than 10 bytes. */
OVX_API int DornSDKSetAppid(void* handle, const char* appid);

/* Plain-named twins; they only forward. */
OVX_API void* Connect(const char* connection);
OVX_API void Disconnect(void* handle);
OVX_API int LastError(void);
OVX_API int SetAppid(void* handle, const char* appid);

OVX_END_DECLS

#endif
