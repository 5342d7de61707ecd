// The erase family: command 14, everything or one data set.
#include "ovx/terminal_api.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdClearData = 14;
// Erasing everything may take the terminal very long: the wait is the
// terminal's documented one.
constexpr int kClearAllTimeoutMs = 600000000;
constexpr int kClearSetExtraMs = 3000;
constexpr int kKindUsers = 5;

// The downloaded logs and templates (and, with them, the quick index) go.
void dropBulk(TerminalApi& api) {
  std::vector<uint8_t>().swap(api.bulkBuffer);
  api.templateDataLength = api.attLogDataLength = api.opLogDataLength = 0;
  api.templateStart = api.attLogStart = api.opLogStart = 0;
  api.templateCursor = api.attLogCursor = api.opLogCursor = 0;
  api.quickIndexState = 0;
}

uint16_t clearSet(TerminalApi& api, int kind) {
  const uint8_t code = static_cast<uint8_t>(kind);
  return ovx::controlCommand(api, kCmdClearData, &code, 1, 0,
                             static_cast<int>(api.commandTimeoutMs) + kClearSetExtraMs);
}

int clearSetAck(void* handle, int kind) {
  return ovx::withTerminalApi(
      handle, [&](TerminalApi& api) { return ovx::ackResult(clearSet(api, kind)); });
}

}  // namespace

extern "C" {

OVX_API int X_ClearData(void* handle) {
  return ovx::withTerminalApi(handle, [](TerminalApi& api) {
    const uint16_t code =
        ovx::controlCommand(api, kCmdClearData, nullptr, 0, 0, kClearAllTimeoutMs);
    if (code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
    api.releaseCaches();  // the user table, templates and logs held
    dropBulk(api);
    return ovx::kApiOk;
  });
}

// Kinds 1-5 only (1 attendance log, 2 templates, 4 operation log, 5 users):
// 4 for any other, before the handle is looked at. The reply is not
// examined: 1.
OVX_API int X_ClearDataEx(void* handle, int kind) {
  if (kind < 1 || kind > kKindUsers) return ovx::kApiBadArgument;
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    clearSet(api, kind);
    dropBulk(api);
    if (kind == kKindUsers) api.releaseCaches();
    return ovx::kApiOk;
  });
}

OVX_API int X_ClearSMS(void* handle) {
  return clearSetAck(handle, 6);
}
OVX_API int X_ClearUData(void* handle) {
  return clearSetAck(handle, 7);
}
OVX_API int X_ClearWorkCode(void* handle) {
  return clearSetAck(handle, 9);
}
OVX_API int X_SSR_ClearWorkCode(void* handle) {
  return clearSetAck(handle, 17);
}

}  // extern "C"
