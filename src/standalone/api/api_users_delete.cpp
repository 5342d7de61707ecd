// Deleting users, directly or into a batch update.
#include <cstring>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_users.h"
#include "standalone/api/api_users_batch.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdDeleteUserById = 133;
constexpr int kDeleteExtraMs = 16000;
constexpr int kDeleteByIdExtraMs = 2000;
constexpr int32_t kWhyNotFound = 2;

int timeout(const TerminalApi& api, int extraMs) {
  return static_cast<int>(api.commandTimeoutMs) + extraMs;
}

int deleteResult(uint16_t code) {
  if (code == ovx::CMD_ACK_OK) return ovx::kApiOk;
  return code == ovx::CMD_ACK_ERROR ? ovx::kApiNothing : ovx::kApiNoAck;
}

int sendDelete(TerminalApi& api, int pin, int timeoutMs) {
  uint8_t bytes[2];
  ovx::putU16le(bytes, static_cast<uint16_t>(pin));
  return deleteResult(ovx::apiCommand(api, ovx::CMD_DELETE_USER, bytes, 0, 2, timeoutMs));
}

// The 5-byte user-stream delete of the text-id forms: tag, PIN, two bytes.
bool appendShortDelete(TerminalApi& api, int pin) {
  uint8_t record[4] = {0, 0, 0, 0};
  ovx::putU16le(record, static_cast<uint16_t>(pin));
  return ovx::appendUserEntry(api, ovx::kBatchTagDelete, record, sizeof(record));
}

}  // namespace

extern "C" {

OVX_API int X_DelUser(void* handle, int pin2) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const int pin = ovx::GetPIN1(api, pin2);
    if (api.batchMode == 0) return sendDelete(api, pin, timeout(api, kDeleteExtraMs));
    uint8_t record[ovx::kUserSize] = {};
    ovx::putU16le(record, static_cast<uint16_t>(pin));
    if (!ovx::appendUserEntry(api, ovx::kBatchTagDelete, record, sizeof(record)) ||
        !ovx::appendTemplateDelete(api, static_cast<uint16_t>(pin)))
      return ovx::kApiCannot;
    return ovx::kApiOk;
  });
}

OVX_API int SSR_X_DelUser(void* handle, const char* userId) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ovx::userIdFits(userId)) return ovx::kApiBadArgument;
    // Only a user the table holds: an unknown id deletes nobody.
    const int pin = ovx::ssrKnownUserPin(api, userId);
    if (pin < 0) return ovx::kApiNothing;
    if (api.batchMode == 0) return sendDelete(api, pin, timeout(api, kDeleteByIdExtraMs));
    if (!appendShortDelete(api, pin) || !ovx::appendTemplateDelete(api, static_cast<uint16_t>(pin)))
      return ovx::kApiCannot;
    return ovx::kApiOk;
  });
}

OVX_API int SSR_X_DelUserExt(void* handle, const char* userId) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    uint8_t id[ovx::kUserIdSize];
    if (!ovx::userIdFits(userId) || !ovx::putTextField(id, sizeof(id), userId))
      return ovx::kApiBadArgument;
    if (api.batchMode != 0) {
      const int pin = ovx::ssrKnownUserPin(api, userId);
      if (!appendShortDelete(api, pin > 0 ? pin : 0) || !ovx::appendTemplateDeleteById(api, id))
        return ovx::kApiCannot;
      return ovx::kApiOk;
    }
    int32_t why = 0;
    const uint16_t code = ovx::apiCommand(api, kCmdDeleteUserById, id, 0, sizeof(id),
                                          timeout(api, kDeleteByIdExtraMs), &why);
    if (code == ovx::CMD_ACK_OK) return ovx::kApiOk;
    return code == ovx::CMD_ACK_ERROR && why == kWhyNotFound ? ovx::kApiNothing : ovx::kApiNoAck;
  });
}

}  // extern "C"
