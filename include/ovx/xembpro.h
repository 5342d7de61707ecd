/* Attendance-terminal engine: opening a connection, single commands,
   uploads, bulk reads and the broadcast search (XEMBPRO_ functions).

   A connection is an opaque handle from XEMBPRO_INIT or XEMBPRO_INITEX,
   freed by XEMBPRO_CLOSE. `code` is an in/out 16-bit word: in, the command;
   out, the terminal's reply code (2000 done, 2001 refused, 2004 repeated,
   2005 authentication needed, 0xFFFF unknown command, 1500/1501 data
   announced or inline) or a local code (0xFFFE no reply, 0xFFFD not sent,
   0xFFFB transfer short, damaged or too large). Time-outs are milliseconds.
   Caller buffers are never written past the capacity given. */
#ifndef OVX_XEMBPRO_H
#define OVX_XEMBPRO_H

#include <stdint.h>

#include "ovx/export.h"
#include "ovx/terminal_engine.h"

OVX_BEGIN_DECLS

/* Opens a connection. `library` names a registered comm module by library
   name ("tcpcomm.qdl"; "netlnk.qdl" is the UDP module) or a comm library
   file to load. `speed` is handed to the link's open. `callback` receives
   realtime events; a connection opened here without one is refused.
   `commPassword` answers a terminal that demands authentication. Returns
   the connection, or null; XEMBPRO_LASTERROR tells why: -1 no transport
   (or no callback), -2 link not opened, -5 connect not accepted, -6
   authentication refused. */
OVX_API void* XEMBPRO_INIT(const char* library, const char* address, uint16_t port, int speed,
                           ovx_terminal_event_fn callback, int userValue, int commPassword);
/* The same with 64 KiB buffers and an optional modem number to dial first
   (null or empty: none; at most 16 characters). A dialled link carries no
   packet exchanges, so an open through a modem ends with -5 after the
   dial-up. Without a callback events are dropped. */
OVX_API void* XEMBPRO_INITEX(const char* library, const char* address, uint16_t port, int speed,
                             ovx_terminal_event_fn callback, int userValue, int commPassword,
                             const char* phoneNumber);
/* Sends CMD_EXIT, stops the worker, closes the link, frees everything,
   once the calls in flight on the connection from other threads have
   ended. Null, unknown and closed connections are ignored. Called from the
   connection's own event callback it returns at once and the close is
   finished on a thread of its own after the callback has returned. Every
   other function given a value that is no open connection returns as for
   a null connection. */
OVX_API void XEMBPRO_CLOSE(void* connection);
/* Status of the last open in this process (0 succeeded). */
OVX_API int XEMBPRO_LASTERROR(void);
/* Records a smaller reply-buffer size (never above what was allocated);
   uploads use blocks of that size less 8. */
OVX_API void SetBuffLen(void* connection, int size);

/* One command: `sendLength` parameter bytes of `buffer` go out; at most
   `capacity` bytes of reply data come back into it. Returns the reply's
   session-id field (0 when no reply data was accepted, -2 when no reply
   came). */
OVX_API int XEMBPRO_SENDCMD(void* connection, uint16_t* code, unsigned char* buffer, int capacity,
                            int sendLength, int timeout);
/* Uploads `length` bytes in blocks; 1 when every byte was delivered (or
   length 0), else 0. */
OVX_API int XEMBPRO_SENDDATA(void* connection, const unsigned char* data, int length, int timeout);
/* Uploads `data`, checks the terminal's hash of it, then sends the command
   with its parameters and frees the terminal's buffer. With a hash that
   does not match the command is not sent: result 0, code 0xFFFB. */
OVX_API int XEMBPRO_SENDCMDDATA(void* connection, uint16_t* code, const unsigned char* data,
                                int dataLength, unsigned char* parameters, int parameterLength,
                                int timeout);

/* Bulk reads. `buffer` holds `parameterLength` parameter bytes on entry and
   the data set on return (at most `capacity` bytes). Result: the bytes of
   data, 0, or a negative failure (-1 buffered copy refused, -2 damaged
   block, -3 block beyond the announced size, -4 incomplete, -5 otherwise,
   e.g. a data set larger than the capacity). On success code is 2000. */
OVX_API int XEMBPRO_READDATA(void* connection, uint16_t* code, unsigned char* buffer, int capacity,
                             int parameterLength, int blockSize, int timeout);
/* The direct method: the command is answered by the announcement and the
   numbered blocks. `strict` 1: up to six passes. */
OVX_API int XEMBPRO_READDATA1(void* connection, uint16_t* code, unsigned char* buffer,
                              int capacity, int parameterLength, int strict, int timeout);
/* The buffered method (a prepared, possibly compressed copy fetched in
   ranges of `blockSize` bytes and checked by its hash). */
OVX_API int XEMBPRO_READDATA2(void* connection, uint16_t* code, unsigned char* buffer,
                              int capacity, int parameterLength, int blockSize, int timeout);
/* Reads data table `table` by the buffered method. *length in: capacity;
   out: 0 when the terminal answered 2000, else its reply or local code. */
OVX_API int XEMBPRO_READDB(void* connection, unsigned char table, int blockSize,
                           unsigned char* buffer, int* length);
/* Fetches `length` bytes of a prepared copy from `start` in ranges into
   `destination` (which holds `length` bytes). Returns the bytes fetched,
   -2 (the terminal failed) or -3 (ranges kept failing). */
OVX_API int XEMBPRO_READMEMORY(void* connection, uint16_t command, int start, int length,
                               int blockSize, int tries, unsigned char* destination);
/* One range by the direct method into `buffer`, which must hold
   length + 1024 bytes. 0, -1 (tries used up) or -2. */
OVX_API int ReadBlock(void* connection, uint16_t command, int start, int length, int tries,
                      unsigned char* buffer);
/* 1 when `map` is null or none of its first `count` entries is zero. */
OVX_API int CheckFullData(const unsigned char* map, int count);
/* 1 when every index is marked in `bitmap` or `map` (see CheckFullData
   for a null map; 1 for a null bitmap). */
OVX_API int CheckFullData2(const unsigned char* bitmap, const unsigned char* map, int count);
/* Progress of buffered reads on this connection (null removes it). */
OVX_API void XEMBPRO_SetDownloadProcessCallBack(void* connection,
                                                ovx_download_progress_fn callback);

/* Broadcasts `request` through a throw-away link and collects distinct
   answers (datagrams of more than 10 bytes beginning with "X") for
   `collectMs`, each followed by CR LF in `output`. *length in: capacity;
   out: bytes written. Returns the number of answers. */
OVX_API int XEMBPRO_BROADCAST(const char* library, const char* address,
                              const unsigned char* request, int requestLength, char* output,
                              int* length, int collectMs);

OVX_END_DECLS

#endif
