// Face templates (commands 150-152), addressed by user id and face index.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_templates.h"
#include "standalone/api/api_templates_codec.h"
#include "standalone/api/api_users.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "standalone/engine/xembpro_cmd.h"

using ovx::TerminalApi;
namespace tmpl = ovx::tmpl;

namespace {

constexpr uint16_t kCmdReadFace = 150;
constexpr uint16_t kCmdWriteFace = 151;
constexpr uint16_t kCmdDeleteFace = 152;
constexpr int kMaxFace = 131072;
constexpr int kDeleteExtraMs = 4000;

}  // namespace

extern "C" {

OVX_API int X_GetUserFace(void* handle, const char* userId, int faceIndex, unsigned char* buffer,
                          int* length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ovx::userIdFits(userId) || buffer == nullptr || length == nullptr || *length < 0)
      return ovx::kApiBadArgument;
    const int capacity = *length;
    *length = 0;
    // The request header goes out of a scratch buffer that also holds the
    // reply, so a caller's buffer smaller than the header is never passed.
    std::vector<uint8_t> work(
        std::max<size_t>(tmpl::FaceHeader::kSize, static_cast<size_t>(capacity)));
    tmpl::FaceHeader::encode(work.data(), userId, static_cast<uint8_t>(faceIndex), 0);
    uint16_t code = kCmdReadFace;
    const int32_t r = ovx::readDataDirect(api.engine, &code, work.data(), capacity,
                                          static_cast<int>(tmpl::FaceHeader::kSize), 0,
                                          static_cast<int>(api.dataTimeoutMs));
    if (code != ovx::CMD_ACK_OK)
      return code == ovx::CMD_ACK_ERROR ? ovx::kApiNothing : ovx::kApiNoAck;
    const int n = std::clamp(r, 0, capacity);
    std::memcpy(buffer, work.data(), static_cast<size_t>(n));
    *length = n;
    return ovx::kApiOk;
  });
}

OVX_API int X_SetUserFace(void* handle, const char* userId, int faceIndex,
                          const unsigned char* data, int length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ovx::userIdFits(userId)) return ovx::kApiBadArgument;
    if (data == nullptr || length <= 0 || length > kMaxFace) return ovx::kTemplateTooBad;
    uint8_t header[tmpl::FaceHeader::kSize];
    // The length field holds 16 bits: a longer face states 0 there (the
    // upload carries the true size) rather than a wrong, shorter length.
    tmpl::FaceHeader::encode(header, userId, static_cast<uint8_t>(faceIndex),
                             length <= 0xFFFF ? static_cast<uint16_t>(length) : 0);
    uint16_t code = kCmdWriteFace;
    const int32_t result =
        ovx::sendCommandData(api.engine, &code, data, length, header, sizeof(header),
                             static_cast<int>(api.dataTimeoutMs));
    return code == ovx::CMD_ACK_OK ? ovx::kApiOk : ovx::uploadRefusal(result, true);
  });
}

OVX_API int X_DelUserFace(void* handle, const char* userId, int faceIndex) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ovx::userIdFits(userId)) return ovx::kApiBadArgument;
    uint8_t header[tmpl::FaceHeader::kSize];
    tmpl::FaceHeader::encode(header, userId, static_cast<uint8_t>(faceIndex), 0);
    int32_t result = 0;
    const uint16_t code =
        ovx::apiCommand(api, kCmdDeleteFace, header, 0, sizeof(header),
                        static_cast<int>(api.commandTimeoutMs) + kDeleteExtraMs, &result);
    if (code == ovx::CMD_ACK_OK) return ovx::kApiOk;
    return code == ovx::CMD_ACK_ERROR && (result & 0xFFFF) == 2 ? ovx::kApiNothing : ovx::kApiNoAck;
  });
}

}  // extern "C"
