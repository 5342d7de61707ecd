// Firmware and update files in the text container: loading (checked,
// bounded) and the uploads that follow with command 110.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_files_common.h"
#include "standalone/api/api_firmware_container.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/xembpro_cmd.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdUpdateHeader = 1709;
constexpr uint32_t kKindFirmware = 2;
constexpr uint32_t kKindUpdateFile = 13;
constexpr uint32_t kFirmwareTarget = 0xA0000000u;
constexpr size_t kPayloadSlack = 4000;  // the returned buffers hold length + this

// A malloc'ed copy of the payload (the caller frees it), length + 4000 bytes.
unsigned char* callerCopy(const std::vector<uint8_t>& payload, size_t length) {
  auto* out = static_cast<unsigned char*>(std::calloc(length + kPayloadSlack, 1));
  if (out != nullptr && !payload.empty())
    std::memcpy(out, payload.data(), std::min(length, payload.size()));
  return out;
}

bool loadFirmware(const TerminalApi& api, const char* path, ovx::FirmwareImage* image) {
  std::vector<char> text;
  if (!ovx::readWholeFile(path, &text, ovx::kContainerMaxText)) {
    OVX_LOGW("firmware file cannot be read\n");
    return false;
  }
  *image = ovx::parseFirmwareContainer(text.data(), text.size(), api.hasOS, api.firmwareVersion);
  return image->usable;
}

bool loadUpdateFile(const char* path, ovx::UpdateFileImage* file) {
  std::vector<char> text;
  if (!ovx::readWholeFile(path, &text, ovx::kContainerMaxText)) return false;
  *file = ovx::parseUpdateFile(text.data(), text.size());
  return true;
}

}  // namespace

extern "C" {

OVX_API unsigned char* LoadFirmware(void* handle, const char* path, char* version, int* length) {
  try {
    ovx::HandleRef ref = ovx::acquireHandle(handle, ovx::HandleKind::kTerminalApi);
    if (!ref || path == nullptr) return nullptr;
    ovx::FirmwareImage image;
    const bool usable = loadFirmware(*ref.as<TerminalApi>(), path, &image);
    if (version != nullptr) ovx::copyText(image.version, version, ovx::kFirmwareVersionSize);
    if (length != nullptr) *length = static_cast<int>(image.length);
    if (!usable) return nullptr;
    return callerCopy(image.payload, image.payload.size());
  } catch (...) {
    return nullptr;
  }
}

OVX_API int X_UpdateFirmware(void* handle, const char* path) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (path == nullptr) return ovx::kApiBadArgument;
    ovx::FirmwareImage image;
    if (!loadFirmware(api, path, &image)) return ovx::kApiBadArgument;
    uint8_t parameters[8];
    ovx::putU32le(parameters, kKindFirmware);
    ovx::putU32le(parameters + 4, kFirmwareTarget);
    return ovx::uploadAndApply(api, image.payload.data(), static_cast<int>(image.payload.size()),
                               parameters, sizeof(parameters));
  });
}

OVX_API unsigned char* LoadFile(const char* path, char* header, int* length) {
  try {
    if (path == nullptr) return nullptr;
    ovx::UpdateFileImage file;
    if (!loadUpdateFile(path, &file)) return nullptr;
    if (header != nullptr) ovx::copyText(file.header, header, ovx::kUpdateHeaderSize);
    if (length != nullptr) *length = static_cast<int>(file.length);
    return callerCopy(file.payload, static_cast<size_t>(file.length));
  } catch (...) {
    return nullptr;
  }
}

OVX_API int X_UpdateFile(void* handle, const char* path) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    ovx::UpdateFileImage file;
    if (path == nullptr || !loadUpdateFile(path, &file) || file.length <= 0)
      return ovx::kApiBadArgument;
    std::vector<uint8_t> request(std::max<size_t>(file.header.size() + 1, 4), 0);
    std::memcpy(request.data(), file.header.data(), file.header.size());
    int32_t result = 0;
    const uint16_t code =
        ovx::apiCommand(api, kCmdUpdateHeader, request.data(), 0,
                        static_cast<int>(file.header.size() + 1), ovx::uploadTimeout(api), &result);
    if (code != ovx::CMD_ACK_OK) return result == 1 ? ovx::kApiCannot : result == 2 ? -4 : ovx::kApiNoAck;
    uint8_t parameters[4];
    ovx::putU32le(parameters, kKindUpdateFile);
    return ovx::uploadAndApply(api, file.payload.data(), static_cast<int>(file.payload.size()),
                               parameters, sizeof(parameters));
  });
}

}  // extern "C"
