// Which frames may be hex-dumped. Requests carrying the communication
// password (Dorn commands 1 and 118) or the key made from it (terminal
// command 1102) never reach the log, whatever the dump flag says.
#pragma once

#include <cstdint>

#include "transport/wire_bytes.h"

namespace ovx {

constexpr uint8_t kDornCmdConnect = 1;
constexpr uint8_t kDornCmdConnectEx = 118;
constexpr uint16_t kTerminalCmdAuth = 1102;

inline bool dornCommandDumpable(uint8_t command) {
  return command != kDornCmdConnect && command != kDornCmdConnectEx;
}

// A terminal packet starts with its u16 command. Fewer than two bytes cannot
// be told apart, so they are held back by the callers until more arrive.
inline bool terminalPacketDumpable(const uint8_t* packet, int len) {
  return len < 2 || getU16le(packet) != kTerminalCmdAuth;
}

}  // namespace ovx
