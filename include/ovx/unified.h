/* One device API over both kinds of device (Ovx functions): access-control
   panels (the panel protocol of ovx/dorn.h) and attendance terminals (the
   terminal API of ovx/terminal_api.h) through one kind of handle.

   A handle comes from OvxConnect and is freed by OvxDisconnect (or by an
   OvxResetDeviceExt that returns 1: the device restarts). Every other call
   goes to the client of the device's protocol and returns that client's
   result unchanged, apart from the fixed values named below. A value that
   is no open handle (null, never handed out, already freed) is refused
   with OVX_ERR_BAD_HANDLE and nothing behind it is touched.

   Connection texts are comma-separated name=value pairs, e.g.
   "protocol=TCP,address=192.168.1.201,port=4370": a panel takes the keys
   of DornSDKConnect (ovx/dorn.h); a terminal takes protocol (TCP, UDP or
   P4P, compared exactly; also Protocol, prot, Prot), address (also
   Address, Addr, addr, IPAddress, ipaddress, UID, uid), port (also Port)
   and passwd (also password, PASSWORD: its numeric communication key,
   decimal, 0x hexadecimal or 0 octal). */
#ifndef OVX_UNIFIED_H
#define OVX_UNIFIED_H

#include "ovx/export.h"
#include "ovx/terminal_engine.h"

OVX_BEGIN_DECLS

/* Device kinds of OvxConnect. */
#define OVX_DEVICE_ANY 0      /* try a panel first, then a terminal */
#define OVX_DEVICE_PANEL 1    /* panel protocol */
#define OVX_DEVICE_TERMINAL 2 /* terminal protocol */

/* A value that is no open handle of these functions. */
#define OVX_ERR_BAD_HANDLE (-6)

/* Connects to the device of `connection`. *kind in: OVX_DEVICE_ANY,
   _PANEL or _TERMINAL; out: the kind that answered (OVX_DEVICE_ANY: a
   panel is tried first; when it fails without having answered (-107: the
   panel answered but its table structure could not be read; -14: it
   refused the communication password) the terminal protocol is tried).
   On failure null, and *kind is left unchanged; OvxGetLastError(NULL)
   tells why. */
OVX_API void* OvxConnect(int* kind, const char* connection);
/* Closes the connection and frees the handle. 0 for a panel, the terminal
   API's close result (1) for a terminal. */
OVX_API int OvxDisconnect(void* handle);
/* With a handle: the last error of its protocol client. With NULL, after a
   failed OvxConnect: the panel client's last error when it is -8, -14,
   -28, -100, -101 or -107, else the terminal engine's status of its last
   session open, where -6 (authentication refused) reads -14, -2 (link not
   opened) -203 and -8 -307. */
OVX_API int OvxGetLastError(void* handle);

/* Door locks. A panel drives lock `lock` (1-based) to `state` seconds
   (0 closes, 255 keeps open) and has LockCount locks; a terminal has one
   lock, opened for state x 30 seconds (1-8), 240 (9-254), 255 (above),
   closed for 0 or less. OvxGetLockState: 1 open, 2 closed (terminals);
   for panels the status byte of that lock (lock 0: the whole status word)
   from the panel's door-status event, -11 for a lock beyond LockCount,
   -99 when no door-status event came. */
OVX_API int OvxSetLockState(void* handle, int lock, int state);
OVX_API int OvxGetLockState(void* handle, int lock);
OVX_API int OvxGetLockCount(void* handle);

/* Panels and terminals answering a search: the panels' lines first, then
   the terminals', in `buffer`; *length in: capacity, out: bytes used.
   Returns the number of devices found. Takes about 6 seconds. */
OVX_API int OvxSearchDevices(const char* linkKind, const char* address, char* buffer,
                             int* length);
/* The communication password text into buffer (*length in: capacity, out:
   its length, zero-terminated when there is room); 0 on success. */
OVX_API int OvxGetComPwd(void* handle, char* buffer, int* length);
/* Terminals: mobile attendance (X_MobileAtt); panels: -401. */
OVX_API int OvxMobileAtt(void* handle, int type, const char* request, char* buffer,
                         int* length);
/* Parameters as name=value text in buffer (capacity size). A terminal
   reads the one option `names` and answers 1. */
OVX_API int OvxGetDeviceParam(void* handle, char* buffer, int size, const char* names);
/* Writes name=value text (a terminal: one option; 4 without "="). The
   text is not changed. */
OVX_API int OvxSetDeviceParam(void* handle, const char* text);
/* Progress of the connection's bulk downloads (phase 0 with the size, then
   phase 1 with the bytes fetched so far), on the thread that runs them. */
OVX_API int OvxSetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback);
/* Terminals: restart with parameters (X_ReSetDeviceExt); on 1 the handle
   is freed. Panels: -401. */
OVX_API int OvxResetDeviceExt(void* handle, const char* text);

OVX_END_DECLS

#endif
