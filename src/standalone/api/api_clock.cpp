// The terminal's clock.
#include <ctime>

#include "ovx/terminal_api.h"
#include "runtime/devtime.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdGetTime = 201;
constexpr uint16_t kCmdSetTime = 202;

}  // namespace

extern "C" {

OVX_API int X_GetTime(void* handle, int* year, int* month, int* day, int* hour, int* minute,
                      int* second) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (year == nullptr || month == nullptr || day == nullptr || hour == nullptr ||
        minute == nullptr || second == nullptr)
      return ovx::kApiBadArgument;
    uint8_t reply[4] = {};
    if (ovx::apiCommand(api, kCmdGetTime, reply, sizeof(reply), 0) != ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    std::tm tm{};
    ovx::decodeDevTime(ovx::getU32le(reply), tm);
    *year = tm.tm_year;
    *month = tm.tm_mon;
    *day = tm.tm_mday;
    *hour = tm.tm_hour;
    *minute = tm.tm_min;
    *second = tm.tm_sec;
    return ovx::kApiOk;
  });
}

OVX_API int X_SetTime(void* handle, int year, int month, int day, int hour, int minute,
                      int second) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    uint8_t request[4];
    ovx::putU32le(request,
                  ovx::encodeDevTime(ovx::devCalendar(year, month, day, hour, minute, second)));
    return ovx::ackResult(ovx::apiCommand(api, kCmdSetTime, request, 0, sizeof(request)));
  });
}

}  // extern "C"
