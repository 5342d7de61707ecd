// Display, the controller behind it (buzzer ...) and device data tables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ovx/terminal_api.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdWriteLcd = 66;
constexpr uint16_t kCmdSetDeviceData = 3001;
constexpr size_t kLcdBlock = 100;  // row, column, zero, text and its zero
constexpr size_t kLcdTextRoom = kLcdBlock - 3;
constexpr int kMcuCapacity = 100;
constexpr int kMcuMaxData = 255;  // the length travels in one byte
constexpr int kBeepCode = 3;
constexpr int kBeepUnitMs = 20;
constexpr size_t kDeviceDataBlock = 5120;
constexpr int kDeviceDataExtraMs = 2000;

int mcuCommand(TerminalApi& api, int code, const uint8_t* data, int length) {
  uint8_t block[4 + kMcuMaxData] = {};
  block[0] = static_cast<uint8_t>(code);
  block[1] = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(block + 4, data, static_cast<size_t>(length));
  return ovx::controlAck(api, ovx::CMD_MCU_COMMAND, block, length + 4, kMcuCapacity);
}

}  // namespace

extern "C" {

// Row and column bytes, a zero, the text with its zero; a text longer than
// the block keeps its first 97 characters and goes without its zero.
OVX_API int X_WriteLCD(void* handle, int row, int column, const char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (text == nullptr) return ovx::kApiBadArgument;
    uint8_t block[kLcdBlock + 1] = {};
    block[0] = static_cast<uint8_t>(row);
    block[1] = static_cast<uint8_t>(column);
    const size_t n = strnlen(text, kLcdTextRoom + 1);
    const size_t kept = std::min(n, kLcdTextRoom);
    std::memcpy(block + 3, text, kept);
    const size_t length = std::min(n + 4, kLcdBlock);
    return ovx::ackResult(ovx::apiCommand(api, kCmdWriteLcd, block, 0, static_cast<int>(length)));
  });
}

// Code byte, length byte, two zeros, then `length` (0-255) data bytes.
OVX_API int MCUCommand(void* handle, int code, const void* data, int length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (length < 0 || length > kMcuMaxData || (length > 0 && data == nullptr))
      return ovx::kApiBadArgument;
    return mcuCommand(api, code, static_cast<const uint8_t*>(data), length);
  });
}

OVX_API int X_Beep(void* handle, int milliseconds) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const uint8_t units = static_cast<uint8_t>(milliseconds / kBeepUnitMs);
    return mcuCommand(api, kBeepCode, &units, 1);
  });
}

// "TableName=<table>\r\n<text>" in a zero-padded 5120-byte block (cut to it).
OVX_API int X_SetDeviceData(void* handle, const char* table, const char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (table == nullptr || text == nullptr) return ovx::kApiBadArgument;
    std::vector<uint8_t> block(kDeviceDataBlock, 0);
    std::snprintf(reinterpret_cast<char*>(block.data()), block.size(), "TableName=%s\r\n%s", table,
                  text);
    return ovx::ackResult(
        ovx::apiCommand(api, kCmdSetDeviceData, block.data(), 0, static_cast<int>(block.size()),
                        static_cast<int>(api.commandTimeoutMs) + kDeviceDataExtraMs));
  });
}

}  // extern "C"
