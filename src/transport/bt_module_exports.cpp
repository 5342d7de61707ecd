// Exported names of the Bluetooth module and bridge: thin wrappers over the
// internal functions, which internal code calls directly.
#include "ovx/comm_bluetooth.h"
#include "transport/bt_bridge.h"
#include "transport/bt_module.h"

using namespace ovx;

extern "C" {

// port and speed are there to fit the common INIT parameter list; btcommInit ignores both.
OVX_API void* COMM_BLUETOOTH_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t port,
                                  int speed) {
  return btcommInit(params, address, port, speed);
}
OVX_API int COMM_BLUETOOTH_CLOSE(void* handle) { return btcommClose(handle); }
// Moves no data and returns 0; traffic goes through COMM_BLUETOOTH_SENDCMD.
OVX_API int COMM_BLUETOOTH_SEND(void* handle, const unsigned char* data, int length) {
  return btcommSend(handle, data, length);
}
OVX_API int COMM_BLUETOOTH_READ(void* handle, unsigned char* buffer, int size, int timeout) {
  return btcommRead(handle, buffer, size, timeout);
}
OVX_API int COMM_BLUETOOTH_TERMINALREAD(void* handle) { return btcommTerminalRead(handle); }
OVX_API const char* COMM_BLUETOOTH_NAME(void* handle) { return btcommName(handle); }
OVX_API int COMM_BLUETOOTH_SENDCMD(void* handle, int command, const unsigned char* data,
                                   int length, _SessionHdr_* header) {
  return btcommSendCmd(handle, command, data, length, header);
}
// length works both ways: room in buffer going in, payload size or kCommPayloadTooLong coming out.
// The return value counts the whole frame, not just the payload.
OVX_API int COMM_BLUETOOTH_READCMD(void* handle, int* command, unsigned char* buffer,
                                   int* length, int timeout) {
  return btcommReadCmd(handle, command, buffer, length, timeout);
}
OVX_API int COMM_BLUETOOTH_PREREAD(void* handle) { return btcommPreRead(handle); }
OVX_API int COMM_BLUETOOTH_ERROR(void* handle) { return btcommError(handle); }

// The offset is applied here because btWrite takes none: offset 40 with count 20 sends bytes 40 to
// 59. Bad arguments give -1, which stays distinct from -2 for a lost link.
OVX_API int BTWrite(const unsigned char* bytes, int offset, int count) {
  if (bytes == nullptr || offset < 0) return -1;
  return btWrite(bytes + offset, count);
}
// size is the room left after offset, not that of the whole array: with 100 bytes and offset 60 it
// may be at most 40.
OVX_API int BTRead(unsigned char* bytes, int offset, int size) {
  if (bytes == nullptr || offset < 0) return -1;
  return btRead(bytes + offset, size);
}
OVX_API int BTInit(const char* address) { return btInit(address); }
OVX_API int BTFree(void) { return btFree(); }
OVX_API int BTClear(void) { return btClear(); }
OVX_API int BTSelect(void) { return btSelect(); }
OVX_API void ClearBTData(void) { clearBtData(); }

}  // extern "C"
