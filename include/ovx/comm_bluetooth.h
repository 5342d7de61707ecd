/* The Bluetooth comm module and its bridge to the application's Java
   Bluetooth manager. The module carries Dorn frames only (SENDCMD/READCMD);
   its raw operations do nothing and return 0. It is registered as
   "BLUETOOTH" / "dnbtcomm". */
#ifndef OVX_COMM_BLUETOOTH_H
#define OVX_COMM_BLUETOOTH_H

#include <stdint.h>

#include "ovx/comm.h"
#include "ovx/export.h"

OVX_BEGIN_DECLS

/* Results besides a byte or frame count: -110 frame too large for the send
   buffer, -308 link lost, -111 frame larger than the receive buffer, -20
   frame incomplete, -9 CRC mismatch, 0 nothing usable in time; -112 in the
   length out-parameter when the payload did not fit the caller's buffer.
   SENDCMD gives -1 when the frame could not be sent whole within 5 s. */
OVX_API void* COMM_BLUETOOTH_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t port,
                                  int speed);
OVX_API int COMM_BLUETOOTH_CLOSE(void* handle);
OVX_API int COMM_BLUETOOTH_SEND(void* handle, const unsigned char* data, int length);
OVX_API int COMM_BLUETOOTH_READ(void* handle, unsigned char* buffer, int size, int timeout);
OVX_API int COMM_BLUETOOTH_TERMINALREAD(void* handle);
OVX_API const char* COMM_BLUETOOTH_NAME(void* handle);
OVX_API int COMM_BLUETOOTH_SENDCMD(void* handle, int command, const unsigned char* data,
                                   int length, _SessionHdr_* header);
OVX_API int COMM_BLUETOOTH_READCMD(void* handle, int* command, unsigned char* buffer,
                                   int* length, int timeout);
OVX_API int COMM_BLUETOOTH_PREREAD(void* handle);
OVX_API int COMM_BLUETOOTH_ERROR(void* handle);

/* Bridge. BTWrite sends bytes[offset .. offset+count) with one call of the
   Java manager's write; BTRead reads at most `size` bytes into
   bytes + offset. Both return the manager's result: a byte count, or -2
   when the Bluetooth connection is lost (also when no manager is bound). */
OVX_API int BTWrite(const unsigned char* bytes, int offset, int count);
OVX_API int BTRead(unsigned char* bytes, int offset, int size);
OVX_API int BTInit(const char* address);
OVX_API int BTFree(void);
OVX_API int BTClear(void);
OVX_API int BTSelect(void);
/* Drops waiting data: up to 30 reads of at most 2048 bytes. */
OVX_API void ClearBTData(void);

OVX_END_DECLS

#endif
