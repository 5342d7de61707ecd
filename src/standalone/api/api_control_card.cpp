// The contactless card: write a user's templates to it, or empty it.
#include <vector>

#include "ovx/terminal_api.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/xembpro_cmd.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdWriteCard = 76;
constexpr uint16_t kCmdEmptyCard = 78;
constexpr int kDescriptorSize = 12;  // four (length u16, finger byte) entries
constexpr int kDescriptorEntries = 4;
constexpr size_t kTemplateArea = 4096;
constexpr int kUploadTimeoutMs = 2500;
constexpr int kWriteTimeoutMs = 1000;

// 1 on CMD_ACK_OK, else the refusal mapping of the exchange result.
int cardResult(uint16_t code, int32_t result) {
  return code == ovx::CMD_ACK_OK ? ovx::kApiOk : ovx::refusalResult(result);
}

}  // namespace

extern "C" {

// The card image: the user number (2 bytes up to width 5, else 4), the
// descriptor, then the four templates from the start of the caller's
// 4096-byte area. Lengths adding up past the area are refused (4).
OVX_API int X_MFWrite(void* handle, int user, const char* descriptor, const char* templates) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (descriptor == nullptr || templates == nullptr) return ovx::kApiBadArgument;
    const auto* d = reinterpret_cast<const uint8_t*>(descriptor);
    size_t total = 0;
    for (int i = 0; i < kDescriptorEntries; ++i) total += ovx::getU16le(d + 3 * i);
    if (total > kTemplateArea) return ovx::kApiBadArgument;
    std::vector<uint8_t> image;
    const size_t userWidth = api.pinWidth <= 5 ? 2 : 4;
    image.resize(userWidth);
    if (userWidth == 2)
      ovx::putU16le(image.data(), static_cast<uint16_t>(user));
    else
      ovx::putU32le(image.data(), static_cast<uint32_t>(user));
    image.insert(image.end(), d, d + kDescriptorSize);
    const auto* t = reinterpret_cast<const uint8_t*>(templates);
    image.insert(image.end(), t, t + total);
    if (ovx::sendData(api.engine, image.data(), static_cast<int>(image.size()), kUploadTimeoutMs) !=
        1)
      return ovx::kApiNoAck;
    int32_t result = 0;
    const uint16_t code =
        ovx::controlCommand(api, kCmdWriteCard, nullptr, 0, 0, kWriteTimeoutMs, &result);
    return cardResult(code, result);
  });
}

OVX_API int X_MFEmpty(void* handle) {
  return ovx::withTerminalApi(handle, [](TerminalApi& api) {
    int32_t result = 0;
    const uint16_t code = ovx::controlCommand(api, kCmdEmptyCard, nullptr, 0, 0,
                                              static_cast<int>(api.commandTimeoutMs), &result);
    return cardResult(code, result);
  });
}

}  // extern "C"
