// The TCP comm module: Dorn frames (SENDCMD/READCMD) and raw envelopes
// (SEND/READ) over one connection. Internal twins of the tcpcomm_ exports.
#pragma once

#include <cstdint>

#include "ovx/comm.h"

namespace ovx {

void* tcpcommInit(ST_COMM_PARAMS* params, const char* address, uint16_t port, int speed);
int tcpcommClose(void* handle);
const char* tcpcommName(void* handle);
int tcpcommTerminalRead(void* handle);
int tcpcommSendCmd(void* handle, int command, const unsigned char* data, int length,
                   _SessionHdr_* header);
int tcpcommReadCmd(void* handle, int* command, unsigned char* buffer, int* length, int timeout);
int tcpcommSend(void* handle, const unsigned char* data, int length);
int tcpcommRead(void* handle, unsigned char* buffer, int size, int timeout);
int tcpcommPreRead(void* handle);
// Drops whatever the link holds already, without waiting: late or
// out-of-turn replies that would otherwise be read as the next answer. Not
// in the module record (the built-in modules leave FLUSH empty) but in its
// registry extras, through which the Dorn session layer calls it before
// each attempt.
void tcpcommFlush(void* handle);

// The module record the registrar installs.
ST_COMM_MODULE tcpCommModule();

}  // namespace ovx
