// The assignment of messages to users (user data).
#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_messages_records.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_users.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdSetUData = 73;
constexpr uint16_t kCmdDeleteUData = 74;
constexpr int kSetReply = 4;
constexpr int kDeleteExtraMs = 4000;

// The user's internal number: pin, or for pin 0 the one of the second
// number. 0 unknown, -2 the user table could not be read.
int udataPin(TerminalApi& api, int pin, int pin2) {
  return pin == 0 ? ovx::queryUserByPin2(api, pin2) : pin;
}

int send(TerminalApi& api, bool set, int pin, int messageId) {
  if (pin <= 0) return pin == ovx::kApiNoAck ? ovx::kApiNoAck : ovx::kApiNothing;
  ovx::UserMessageRecord r{};
  r.set(static_cast<uint16_t>(pin), static_cast<uint16_t>(messageId));
  uint8_t buffer[sizeof(r)];
  ovx::putRecord(r, buffer);
  if (set)
    return ovx::ackResult(ovx::apiCommand(api, kCmdSetUData, buffer, kSetReply, sizeof(buffer)));
  int32_t why = 0;
  const uint16_t code =
      ovx::apiCommand(api, kCmdDeleteUData, buffer, 0, sizeof(buffer),
                      static_cast<int>(api.commandTimeoutMs) + kDeleteExtraMs, &why);
  return ovx::deleteResult(code, why);
}

bool validMessage(int id) { return id >= 0 && id <= 0xFFFF; }

int byNumber(void* handle, bool set, int pin, int pin2, int messageId) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!validMessage(messageId) || pin < 0 || pin > 0xFFFF) return ovx::kApiBadArgument;
    return send(api, set, udataPin(api, pin, pin2), messageId);
  });
}

int byId(void* handle, bool set, const char* userId, int messageId) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!validMessage(messageId) || userId == nullptr || !ovx::userIdFits(userId))
      return ovx::kApiBadArgument;
    const int pin = ovx::ssrKnownUserPin(api, userId);
    return send(api, set, pin < 0 ? 0 : pin, messageId);
  });
}

}  // namespace

extern "C" {

OVX_API int X_SetUData(void* handle, int pin, int pin2, int messageId) {
  return byNumber(handle, true, pin, pin2, messageId);
}
OVX_API int X_DeleteUData(void* handle, int pin, int pin2, int messageId) {
  return byNumber(handle, false, pin, pin2, messageId);
}
OVX_API int X_SetSsrUData(void* handle, const char* userId, int messageId) {
  return byId(handle, true, userId, messageId);
}
OVX_API int X_DelSsrUData(void* handle, const char* userId, int messageId) {
  return byId(handle, false, userId, messageId);
}

}  // extern "C"
