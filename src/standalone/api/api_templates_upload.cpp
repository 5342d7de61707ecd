// Fingerprint template uploads (commands 10, 17, 87, 132), directly or into
// a batch update.
#include <algorithm>
#include <vector>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_templates.h"
#include "standalone/api/api_templates_codec.h"
#include "standalone/api/api_users.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/packet.h"
#include "standalone/engine/xembpro_cmd.h"

using ovx::TerminalApi;
namespace tmpl = ovx::tmpl;

namespace {

constexpr uint16_t kCmdUploadWithFlag = 87;
constexpr uint16_t kCmdUploadById = 132;
constexpr int kUploadExtraMs = 1000;

// The template as bulk data, the header as the command's parameters.
int sendAsBulk(TerminalApi& api, uint16_t command, const uint8_t* header, size_t headerSize,
               const uint8_t* data, int length, bool badArgument) {
  std::vector<uint8_t> parameters(header, header + headerSize);
  uint16_t code = command;
  const int32_t result =
      ovx::sendCommandData(api.engine, &code, data, length, parameters.data(),
                           static_cast<int>(headerSize), static_cast<int>(api.dataTimeoutMs));
  return code == ovx::CMD_ACK_OK ? ovx::kApiOk : ovx::uploadRefusal(result, badArgument);
}

// Header and template in one command; as bulk data when both do not fit
// one request of the link (a 28-byte header and a 1,011-byte template pass
// the 1,024 bytes of UDP).
int sendUpload(TerminalApi& api, uint16_t command, const uint8_t* header, size_t headerSize,
               const std::vector<uint8_t>& data, int timeoutMs, bool badArgument) {
  const size_t room =
      static_cast<size_t>(std::max(0, api.engine->sendCapacity() - ovx::kCmdHdrSize));
  if (headerSize + data.size() > room)
    return sendAsBulk(api, command, header, headerSize, data.data(), static_cast<int>(data.size()),
                      badArgument);
  std::vector<uint8_t> packet(header, header + headerSize);
  packet.insert(packet.end(), data.begin(), data.end());
  int32_t result = 0;
  const uint16_t code = ovx::apiCommand(api, command, packet.data(), 0,
                                        static_cast<int>(packet.size()), timeoutMs, &result);
  return code == ovx::CMD_ACK_OK ? ovx::kApiOk : ovx::uploadRefusal(result, badArgument);
}

int uploadTimeout(const TerminalApi& api) {
  return static_cast<int>(api.commandTimeoutMs) + kUploadExtraMs;
}

// An opaque template's length within [minimum, 32768], or kTemplateTooBad;
// kApiCannot when the format-33 reader accepts it.
int checkOpaque(const uint8_t* data, int minimum) {
  if (data == nullptr) return ovx::kTemplateTooBad;
  if (ovx::readableTemplate(data)) return ovx::kApiCannot;
  const int length = ovx::opaqueLength(data);
  if (length < minimum || length > ovx::kOpaqueMaximum) return ovx::kTemplateTooBad;
  return length;
}

int batchResult(bool appended) {
  return appended ? ovx::kApiOk : ovx::kApiCannot;
}

}  // namespace

extern "C" {

OVX_API int X_SetUserTmp(void* handle, int user, int finger, const unsigned char* tmp) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    std::vector<uint8_t> data;
    const int length = ovx::prepareTemplate(tmp, ovx::kTemplateLimit, &data);
    if (length < 0) return length;
    const int pin = ovx::GetPIN1(api, user);
    if (api.batchMode != 0)
      return batchResult(ovx::appendTemplateAdd(
          api, static_cast<uint16_t>(pin), static_cast<uint8_t>(finger), data.data(), data.size()));
    uint8_t header[tmpl::Upload10::kSize];
    tmpl::Upload10::encode(header, static_cast<uint16_t>(pin), static_cast<uint8_t>(finger),
                           static_cast<uint16_t>(length));
    return sendUpload(api, ovx::CMD_USERTEMP_WRQ, header, sizeof(header), data, uploadTimeout(api),
                      true);
  });
}

OVX_API int X_AppendUserTmp(void* handle, int user, const unsigned char* tmp) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    std::vector<uint8_t> data;
    const int length = ovx::prepareTemplate(tmp, ovx::kTemplateLimit, &data);
    if (length < 0) return length;
    const int pin = ovx::GetPIN1(api, user);
    uint8_t header[tmpl::Upload17::kSize];
    tmpl::Upload17::encode(header, static_cast<uint16_t>(pin), static_cast<uint16_t>(length));
    const int r = sendUpload(api, ovx::CMD_APPEND_USERTEMP, header, sizeof(header), data,
                             static_cast<int>(api.commandTimeoutMs), false);
    if (r == ovx::kApiOk) ovx::dropUsers(api);
    return r;
  });
}

OVX_API int X_SetUserTmpEx(void* handle, const char* user, int finger, int flag,
                           const unsigned char* tmp) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const bool opaque = api.fpAlgorithmVersion == ovx::kOpaqueAlgorithm;
    std::vector<uint8_t> data;
    int length = 0;
    if (opaque) {
      length = checkOpaque(tmp, ovx::kOpaqueMinimum87);
      if (length < 0) return length;
      data.assign(tmp, tmp + length);
    } else {
      length = ovx::prepareTemplate(tmp, ovx::kTemplateLimit87, &data);
      if (length < 0) return length;
    }
    // A text id the user table does not know (TFT terminals) has no number.
    const int pin = ovx::pinOfUserText(api, user, false);
    if (pin < 0) return ovx::kApiNothing;
    if (api.batchMode != 0)
      return batchResult(ovx::appendTemplateAdd(api, static_cast<uint16_t>(pin),
                                                static_cast<uint8_t>((flag << 4) | (finger & 0x0F)),
                                                data.data(), data.size()));
    uint8_t header[tmpl::Upload87::kSize];
    tmpl::Upload87::encode(header, static_cast<uint16_t>(pin), static_cast<uint8_t>(finger),
                           static_cast<uint8_t>(flag), static_cast<uint16_t>(length));
    if (opaque)
      return sendAsBulk(api, kCmdUploadWithFlag, header, sizeof(header), tmp, length, true);
    return sendUpload(api, kCmdUploadWithFlag, header, sizeof(header), data, uploadTimeout(api),
                      true);
  });
}

OVX_API int SSR_X_SetUserTmp(void* handle, const char* userId, int finger,
                             const unsigned char* tmp) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ovx::userIdFits(userId)) return ovx::kApiBadArgument;
    const bool opaque = api.fpAlgorithmVersion == ovx::kOpaqueAlgorithm;
    std::vector<uint8_t> data;
    int length = 0;
    if (opaque) {
      if (finger != ovx::kOpaqueFinger) return ovx::kApiCannot;
      length = checkOpaque(tmp, 1);
      if (length < 0) return length;
      data.assign(tmp, tmp + length);
    } else {
      length = ovx::prepareTemplate(tmp, ovx::kTemplateLimit, &data);
      if (length < 0) return length;
    }
    if (api.batchMode != 0)
      return batchResult(ovx::appendTemplateAddById(api, userId, static_cast<uint8_t>(finger),
                                                    data.data(), data.size()));
    // A text id the user table does not know has no internal number to
    // address: nothing is sent.
    const int pin = ovx::ssrUserPin(api, userId);
    if (pin <= 0) return ovx::kApiNothing;
    uint8_t header[tmpl::Upload10::kSize];
    tmpl::Upload10::encode(header, static_cast<uint16_t>(pin), static_cast<uint8_t>(finger),
                           static_cast<uint16_t>(length));
    if (opaque)
      return sendAsBulk(api, ovx::CMD_USERTEMP_WRQ, header, sizeof(header), tmp, length, true);
    return sendUpload(api, ovx::CMD_USERTEMP_WRQ, header, sizeof(header), data, uploadTimeout(api),
                      true);
  });
}

OVX_API int SSR_X_SetUserTmpExt(void* handle, int flag, const char* userId, int finger,
                                const unsigned char* tmp) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ovx::userIdFits(userId)) return ovx::kApiBadArgument;
    std::vector<uint8_t> data;
    const int length = ovx::prepareTemplate(tmp, ovx::kTemplateLimit, &data);
    if (length < 0) return length;
    if (api.batchMode != 0)
      return batchResult(ovx::appendTemplateAddById(api, userId, static_cast<uint8_t>(finger),
                                                    data.data(), data.size()));
    uint8_t header[tmpl::Upload132::kSize];
    tmpl::Upload132::encode(header, userId, static_cast<uint8_t>(flag),
                            static_cast<uint8_t>(finger), static_cast<uint16_t>(length));
    return sendUpload(api, kCmdUploadById, header, sizeof(header), data, uploadTimeout(api), true);
  });
}

}  // extern "C"
