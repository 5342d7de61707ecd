// What both comm-library contracts share: opening a line from the engine's
// open parameters (device path, baud rate, bus address, time-out, flags),
// the module's last error, and the frame dumps.
#pragma once

#include <cstdint>

#include "ovx/comm.h"
#include "serial/serial_port.h"

namespace ovx::serial {

constexpr const char* kLinkName = "RS232";
constexpr int kDefaultTimeoutMs = 3000;

struct SerialLink {
  SerialPort port;
  LineInput input{&port};
  uint16_t flags = 0;
  // 0: a point-to-point line (every frame is ours); 1..255: the device's
  // address on an RS-485 bus.
  uint8_t busAddress = 0;
  int timeoutMs = kDefaultTimeoutMs;  // write time-out

  bool dump() const { return (flags & COMM_FLAG_DUMP) != 0; }
};

// Opens `link` on `path` at `speed` baud (0 or less: 115200) with the bus
// address and time-out of `params`. Returns 0 or an open failure, which it
// also keeps as the module's last error.
int openSerialLink(SerialLink* link, const ST_COMM_PARAMS* params, const char* path, int speed);

int lastSerialError();
void setLastSerialError(int code);

// Dumps at debug level (never a credential: callers decide).
void dumpBytes(const char* title, const uint8_t* data, size_t n);

}  // namespace ovx::serial
