// Exported C names of the registry and the built-in modules: thin wrappers
// over the internal functions, which internal code calls directly.
#include "ovx/comm.h"
#include "transport/comm_registry.h"
#include "transport/tcp_module.h"
#include "transport/udp_module.h"

using namespace ovx;

extern "C" {

// Passes the record on unchecked and returns installCommModule's result as it is.
OVX_API int install_comm_module(ST_COMM_MODULE* module) { return installCommModule(module); }
// Protocol and library are separate keys: the Bluetooth record carries "BLUETOOTH" as the first
// and "dnbtcomm" as the second.
OVX_API ST_COMM_MODULE* find_comm_module_by_proto(const char* protocol) {
  return findCommModuleByProto(protocol);
}
OVX_API ST_COMM_MODULE* find_comm_module_by_library(const char* library) {
  return findCommModuleByLibrary(library);
}
// Takes the protocol name, not the library name; the Bluetooth registrar calls the same internal
// function with "BLUETOOTH" when it is destroyed.
OVX_API int uninstall_comm_module(const char* protocol) { return uninstallCommModule(protocol); }
OVX_API int free_comm_modules(void) { return freeCommModules(); }

// The parameters match those of udpcomm_INIT and COMM_BLUETOOTH_INIT, so one function pointer type
// fits all three.
OVX_API void* tcpcomm_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t port, int speed) {
  return tcpcommInit(params, address, port, speed);
}
// handle must come from tcpcomm_INIT. As a void* it carries no type, so the compiler accepts a UDP
// handle here without a word.
OVX_API int tcpcomm_CLOSE(void* handle) { return tcpcommClose(handle); }
OVX_API const char* tcpcomm_NAME(void* handle) { return tcpcommName(handle); }
OVX_API int tcpcomm_TERMINALREAD(void* handle) { return tcpcommTerminalRead(handle); }
OVX_API int tcpcomm_SENDCMD(void* handle, int command, const unsigned char* data, int length,
                            _SessionHdr_* header) {
  return tcpcommSendCmd(handle, command, data, length, header);
}
// command and length are pointers because results come back through them, next to the return
// value.
OVX_API int tcpcomm_READCMD(void* handle, int* command, unsigned char* buffer, int* length,
                            int timeout) {
  return tcpcommReadCmd(handle, command, buffer, length, timeout);
}
// Takes neither a command nor a session header, unlike tcpcomm_SENDCMD.
OVX_API int tcpcomm_SEND(void* handle, const unsigned char* data, int length) {
  return tcpcommSend(handle, data, length);
}
OVX_API int tcpcomm_READ(void* handle, unsigned char* buffer, int size, int timeout) {
  return tcpcommRead(handle, buffer, size, timeout);
}
OVX_API int tcpcomm_PREREAD(void* handle) { return tcpcommPreRead(handle); }

// port is 16 bits wide, so a larger integer wraps on the way in: 65616 arrives as 80.
OVX_API void* udpcomm_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t port, int speed) {
  return udpcommInit(params, address, port, speed);
}
OVX_API int udpcomm_CLOSE(void* handle) { return udpcommClose(handle); }
OVX_API const char* udpcomm_NAME(void* handle) { return udpcommName(handle); }
OVX_API int udpcomm_TERMINALREAD(void* handle) { return udpcommTerminalRead(handle); }
// Same parameters as tcpcomm_SENDCMD, but the two are not interchangeable for one handle: this one
// needs a handle from udpcomm_INIT.
OVX_API int udpcomm_SENDCMD(void* handle, int command, const unsigned char* data, int length,
                            _SessionHdr_* header) {
  return udpcommSendCmd(handle, command, data, length, header);
}
OVX_API int udpcomm_READCMD(void* handle, int* command, unsigned char* buffer, int* length,
                            int timeout) {
  return udpcommReadCmd(handle, command, buffer, length, timeout);
}
OVX_API int udpcomm_SEND(void* handle, const unsigned char* data, int length) {
  return udpcommSend(handle, data, length);
}
// size goes in by value, so only the return value can tell how the read went; udpcomm_READCMD also
// reports through its length pointer.
OVX_API int udpcomm_READ(void* handle, unsigned char* buffer, int size, int timeout) {
  return udpcommRead(handle, buffer, size, timeout);
}
OVX_API int udpcomm_PREREAD(void* handle) { return udpcommPreRead(handle); }

}  // extern "C"
