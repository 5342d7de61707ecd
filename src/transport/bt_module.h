// The Bluetooth comm module: Dorn frames over a BLE link reached through
// the bridge (bt_bridge.h). Only the framed operations carry traffic; the
// raw ones are inert, so only the panel client uses Bluetooth. Internal
// twins of the COMM_BLUETOOTH_ exports.
#pragma once

#include <cstdint>

#include "ovx/comm.h"
#include "transport/comm_module.h"
#include "transport/link_policy.h"

namespace ovx {

constexpr int kBtSliceSize = 20;         // one BLE write
constexpr int kBtSendTimeoutMs = 5000;   // a whole frame must go out within this
constexpr int kBtPauseAfterSendMs = 10;  // after every send of more than 10 bytes
constexpr int kBtLinkLost = kCommLinkLost;
constexpr int kBtFrameIncomplete = -20;

struct BtHandle {
  uint16_t reserved = 0;
  uint16_t replyId = 0;  // "replayID" in the logs
  int32_t sendBufferLen = 0;  // PackageSize + 16
  uint8_t* sendBuffer = nullptr;
  int32_t recvBufferLen = 0;  // the same
  uint8_t* recvBuffer = nullptr;
  uint16_t flags = 0;  // bit 0: dump frames
  LinkPolicy policy;   // set by the engine after INIT
};

void* btcommInit(ST_COMM_PARAMS* params, const char* address, uint16_t port, int speed);
int btcommClose(void* handle);
int btcommSend(void* handle, const unsigned char* data, int length);
int btcommRead(void* handle, unsigned char* buffer, int size, int timeout);
int btcommTerminalRead(void* handle);
const char* btcommName(void* handle);
int btcommSendCmd(void* handle, int command, const unsigned char* data, int length,
                  _SessionHdr_* header);
int btcommReadCmd(void* handle, int* command, unsigned char* buffer, int* length, int timeout);
int btcommPreRead(void* handle);
int btcommError(void* handle);
void btcommSetPolicy(void* handle, const LinkPolicy* policy);

ST_COMM_MODULE btCommModule();

}  // namespace ovx
