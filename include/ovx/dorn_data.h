/* Panel client: table data, parameters, control commands and file data
   (DornSDK functions and their plain-named twins).

   Every function taking a handle (from DornSDKConnect) returns -6 for a
   null handle or one that is not a connection. Results are a non-negative
   count or a negative code; the session layer's codes (see ovx/dorn.h) pass
   through unchanged. Request codes:
     -100 table not in the panel's table structure
     -101 a field name is not in the table
     -102 a row has another number of entries than the first row
     -103 a row's field names differ from the first row's
     -105 answer record malformed
     -106 no buffer given (read), or row data longer than 16 MiB (write, count)
     -108 invalid read options
     -112 the text answer does not fit the buffer (with its zero byte)
     -114 answer without fields
     -115 answer names a field the table does not have
     -11  a value too long for its length field, more than 255 fields or
          conditions, an options text above 251 bytes (control), a
          parameter text above 32767 bytes, a file name above 255 bytes
     -3   buffer too small for the request or the answer, or memory exhausted

   Texts: `fields` is "*" or tab-separated field names; `filter`, `options`
   and `rows` hold tab-separated name=value entries (rows: one line per
   row, every line with the first line's names in the same order). Integers
   are decimal, b/B fields Base64. A read answer is a header line of field
   names, then one line per record; values are separated by "," and lines
   end with CR LF; the text ends with a zero byte. The options text
   "NewRecord" reads only records the panel has not handed over before. */
#ifndef OVX_DORN_DATA_H
#define OVX_DORN_DATA_H

#include "ovx/export.h"
#include "ovx/terminal_engine.h"

OVX_BEGIN_DECLS

/* Rows of `table` as text in buffer (capacity size). Number of records. */
OVX_API int DornSDKGetDeviceData(void* handle, char* buffer, int size, const char* table,
                                 const char* fields, const char* filter, const char* options);
/* Writes rows (inserting or replacing, as the panel decides). */
OVX_API int DornSDKSetDeviceData(void* handle, const char* table, const char* rows);
/* Number of records matching any filter row (all records for an empty filter). */
OVX_API int DornSDKGetDeviceDataCount(void* handle, const char* table, const char* filter);
/* Deletes the records matching any of the rows (all records for empty rows). */
OVX_API int DornSDKDeleteDeviceData(void* handle, const char* table, const char* rows);

/* Control command: the low bytes of operation and p1..p4, then the options
   text (at most 251 bytes; may be null). E.g. operation 1 drives an output:
   p1 door, p2 1 lock / 2 auxiliary, p3 seconds (0 closes, 255 keeps open). */
OVX_API int DornSDKControlDevice(void* handle, int operation, int p1, int p2, int p3, int p4,
                                 const char* options);
/* Parameters named in `names` ("A,B"; all when empty) as name=value text in
   buffer, zero-terminated when shorter than size. The reply's length; -3
   for a null buffer or names longer than size. */
OVX_API int DornSDKGetDeviceParam(void* handle, char* buffer, int size, const char* names);
/* Writes name=value parameters (at most 32767 bytes). */
OVX_API int DornSDKSetDeviceParam(void* handle, const char* text);
/* A file's bytes into buffer; *length in: capacity, out: bytes. -3 for a
   null buffer, *length of 0, or a request that does not fit the buffer. */
OVX_API int DornSDKGetDeviceFileData(void* handle, char* buffer, int* length, const char* file,
                                     const char* options);
/* Writes `count` bytes to the panel's file `file`. */
OVX_API int DornSDKSetDeviceFileData(void* handle, const char* file, const char* data, int count);

/* Writes the 8-bit grey bitmap of a "Width:W Height:H Image:<Base64>"
   description to `path`. 1; -201 width or height missing or 0, or no
   image; -106 memory exhausted; -15 the file could not be written. Pixels
   missing from the image are written as 0. */
OVX_API int DornSDKBase64WriteToBMP(const char* description, const char* path);

/* Progress of the connection's chunked downloads (table reads, file and
   parameter downloads whose answer does not fit one frame): callback(0,
   size) when the fetch starts, with the size the panel announced (the
   compressed size for a compressed answer), then callback(1, bytes fetched
   so far) after each chunk, on the thread running the request. A null
   callback removes it. 0; -6 for a handle that is not a connection. */
OVX_API int DornSDKSetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback);

/* Not offered by panels: they take any arguments and return -401. */
#ifdef __cplusplus
OVX_API int DornSDKMobileAtt(...);
OVX_API int DornSDKResetDeviceExt(...);
#else
OVX_API int DornSDKMobileAtt();
OVX_API int DornSDKResetDeviceExt();
#endif

/* Plain-named twins; they only forward (trailing extra texts are ignored). */
OVX_API int GetDeviceData(void* handle, char* buffer, int size, const char* table,
                          const char* fields, const char* filter, const char* options);
OVX_API int SetDeviceData(void* handle, const char* table, const char* rows, const char* ignored);
OVX_API int GetDeviceDataCount(void* handle, const char* table, const char* filter,
                               const char* ignored);
OVX_API int DeleteDeviceData(void* handle, const char* table, const char* rows,
                             const char* ignored);
OVX_API int ControlDevice(void* handle, int operation, int p1, int p2, int p3, int p4,
                          const char* options);
OVX_API int GetDeviceParam(void* handle, char* buffer, int size, const char* names);
OVX_API int SetDeviceParam(void* handle, const char* text);
OVX_API int GetDeviceFileData(void* handle, char* buffer, int* length, const char* file,
                              const char* options);
OVX_API int SetDeviceFileData(void* handle, const char* file, const char* data, int count,
                              const char* ignored);

OVX_END_DECLS

#endif
