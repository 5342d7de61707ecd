// The UDP comm module: one Dorn frame or one raw terminal packet per
// datagram. Internal twins of the udpcomm_ exports.
#pragma once

#include <cstdint>

#include "ovx/comm.h"

namespace ovx {

void* udpcommInit(ST_COMM_PARAMS* params, const char* address, uint16_t port, int speed);
int udpcommClose(void* handle);
const char* udpcommName(void* handle);
int udpcommTerminalRead(void* handle);
int udpcommSendCmd(void* handle, int command, const unsigned char* data, int length,
                   _SessionHdr_* header);
int udpcommReadCmd(void* handle, int* command, unsigned char* buffer, int* length, int timeout);
int udpcommSend(void* handle, const unsigned char* data, int length);
int udpcommRead(void* handle, unsigned char* buffer, int size, int timeout);
int udpcommPreRead(void* handle);
// Drops whatever the link holds already, without waiting: late or
// out-of-turn replies that would otherwise be read as the next answer. Not
// in the module record (the built-in modules leave FLUSH empty) but in its
// registry extras, through which the Dorn session layer calls it before
// each attempt.
void udpcommFlush(void* handle);

ST_COMM_MODULE udpCommModule();

}  // namespace ovx
