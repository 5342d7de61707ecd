// Work codes keyed in with a punch: the short form (id -> code word) and
// the text form (code -> name).
#include <cstdio>
#include <cstring>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_messages_records.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_workcodes_records.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdSetWorkCode = 82;
constexpr uint16_t kCmdGetWorkCode = 83;
constexpr uint16_t kCmdDeleteWorkCode = 84;
constexpr int kTextReply = 40;
constexpr int kDeleteExtraMs = 4000;

// Ids are read and deleted as 16-bit words.
bool validId(int id) { return id >= 0 && id <= 0xFFFF; }

}  // namespace

namespace ovx {

bool putWorkCodeText(uint8_t* field, int code) {
  char text[16];
  const int n = std::snprintf(text, sizeof(text), "%ld", static_cast<long>(code));
  if (code < 0 || n <= 0 || static_cast<size_t>(n) > kWorkCodeTextSize) return false;
  std::memset(field, 0, kWorkCodeTextSize);
  std::memcpy(field, text, static_cast<size_t>(n));
  return true;
}

}  // namespace ovx

extern "C" {

OVX_API int X_SetWorkCode(void* handle, int id, int code) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!validId(id)) return ovx::kApiBadArgument;
    ovx::WorkCodeWrite w{};
    ovx::putU32le(w.idBytes, static_cast<uint32_t>(id));
    ovx::putU32le(w.codeBytes, static_cast<uint32_t>(code));
    uint8_t buffer[sizeof(w)];
    ovx::putRecord(w, buffer);
    return ovx::ackResult(
        ovx::apiCommand(api, kCmdSetWorkCode, buffer, sizeof(buffer), sizeof(buffer)));
  });
}

OVX_API int X_GetWorkCode(void* handle, int id, int* code) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (code == nullptr || !validId(id)) return ovx::kApiBadArgument;
    uint8_t buffer[sizeof(ovx::WorkCodeReply)] = {};
    ovx::putU16le(buffer, static_cast<uint16_t>(id));
    if (ovx::apiCommand(api, kCmdGetWorkCode, buffer, sizeof(buffer), 2) != ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    *code = static_cast<int>(ovx::recordAt<ovx::WorkCodeReply>(buffer).code());
    return ovx::kApiOk;
  });
}

OVX_API int X_DeleteWorkCode(void* handle, int id) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!validId(id)) return ovx::kApiBadArgument;
    uint8_t buffer[2];
    ovx::putU16le(buffer, static_cast<uint16_t>(id));
    int32_t why = 0;
    const uint16_t code = ovx::apiCommand(api, kCmdDeleteWorkCode, buffer, 0, 2,
                                          static_cast<int>(api.commandTimeoutMs), &why);
    return ovx::deleteResult(code, why);
  });
}

OVX_API int X_SSR_SetWorkCode(void* handle, int code, const char* name) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    ovx::TextWorkCode w{};
    if (!ovx::putWorkCodeText(w.code, code) ||
        !ovx::putTextField(w.name, ovx::kWorkCodeNameSize, name))
      return ovx::kApiBadArgument;
    uint8_t buffer[sizeof(w)];
    ovx::putRecord(w, buffer);
    return ovx::ackResult(
        ovx::apiCommand(api, kCmdSetWorkCode, buffer, sizeof(buffer), sizeof(buffer)));
  });
}

OVX_API int X_SSR_GetWorkCode(void* handle, int code, char* name) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    ovx::TextWorkCodeRead r{};
    if (name == nullptr || !ovx::putWorkCodeText(r.code, code)) return ovx::kApiBadArgument;
    uint8_t buffer[kTextReply] = {};
    ovx::putRecord(r, buffer);
    if (ovx::apiCommand(api, kCmdGetWorkCode, buffer, kTextReply, sizeof(r)) != ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    const auto w = ovx::recordAt<ovx::TextWorkCode>(buffer);
    std::memcpy(name, w.name, ovx::kWorkCodeNameSize);
    name[ovx::kWorkCodeNameSize] = '\0';
    return ovx::kApiOk;
  });
}

OVX_API int X_SSR_DeleteWorkCode(void* handle, int code) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    uint8_t buffer[ovx::kWorkCodeTextSize];
    if (!ovx::putWorkCodeText(buffer, code)) return ovx::kApiBadArgument;
    int32_t why = 0;
    const uint16_t reply =
        ovx::apiCommand(api, kCmdDeleteWorkCode, buffer, 0, sizeof(buffer),
                        static_cast<int>(api.commandTimeoutMs) + kDeleteExtraMs, &why);
    return ovx::deleteResult(reply, why);
  });
}

}  // extern "C"
