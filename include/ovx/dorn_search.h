/* Panel client: device search and remote change of a panel's network
   settings. Both work without a connection: they open a link for the call,
   send one request and collect answers until a time-out or a run of
   silence.

   Communication types (compared exactly): "UDP", "Eth", "Ethernet" send a
   broadcast to `address` (a broadcast address such as 192.168.1.255) at
   UDP port 65535; "RS232", "RS485", "SerialPort" search down the serial
   line named by `address`. Any other type returns 0 and sends nothing.

   Results: -2 nothing answered (search) or no panel confirmed (IP change),
   -201 / -202 the comm module or library could not be bound, -203 the
   broadcast link did not open. */
#ifndef OVX_DORN_SEARCH_H
#define OVX_DORN_SEARCH_H

#include "ovx/export.h"

OVX_BEGIN_DECLS

/* Every panel's self-description, one line each ended by CR LF, appended to
   `buffer`; `*length` is the capacity on entry and the bytes written on
   return. Returns the number of panels found (an answer that does not fit
   is not counted). Takes about 3 seconds (2 on a serial line). */
OVX_API int DornSDKSearchDevice(const char* commType, const char* address, char* buffer,
                                int* length);
/* `settings`: name=value pairs naming the panel (e.g. by MAC) and its new
   settings; `settingsLength` 0 means the text's own length. Returns 0 when
   the panel confirmed, else the panel's error code (e.g. -14 wrong
   communication password) or a code above. */
OVX_API int DornSDKModifyIPAddress(const char* commType, const char* address, const char* settings,
                                   int settingsLength);

/* The request/collect step under both, by comm module library name
   ("udpcomm" or a comm library file). `command` points to 20 (search, with
   `request` "CallSecurityDevice", 18 bytes) or 21 (IP change, without
   buffer); `timeout` in milliseconds. COMMDORN_COMSEARCH uses a serial
   module with 2000 ms and returns 0 when the line does not open. Out of
   memory returns 0. */
OVX_API int COMMDORN_BROADCAST(const char* library, const char* address, unsigned short* command,
                               const char* request, int requestLength, char* buffer, int* length,
                               int timeout);
OVX_API int COMMDORN_COMSEARCH(const char* library, const char* address, unsigned short* command,
                               const char* request, int requestLength, char* buffer, int* length);

/* Plain-named twins; they only forward. */
OVX_API int SearchDevice(const char* commType, const char* address, char* buffer, int* length);
OVX_API int ModifyIPAddress(const char* commType, const char* address, const char* settings,
                            int settingsLength);

OVX_END_DECLS

#endif
