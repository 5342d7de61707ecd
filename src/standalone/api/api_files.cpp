// Plain files to the terminal (pictures, logos, flash images, files of a
// given type), language texts, and files and raw data sets read back into
// local files.
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_files_common.h"
#include "standalone/api/api_firmware_container.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr int kNoMemory = -4;
constexpr uint32_t kKindFlash = 2;
constexpr uint32_t kKindLogo = 7;
constexpr uint32_t kKindFile = 1700;
constexpr uint32_t kDisableForUpload = 3;
constexpr uint16_t kCmdLanguageText = 1701;
constexpr uint16_t kCmdReadFile = 1702;
constexpr size_t kLanguageBlock = 100;
constexpr size_t kLanguageTextMax = 96;
constexpr int kReadArea = 0x4600000;  // 70 MiB: the largest file or data set read
constexpr int kReadExtraMs = 2000;
constexpr int kDataSetTimeoutMs = 2000;
constexpr int kDataSetHead = 4;
constexpr auto kDataSetPause = std::chrono::milliseconds(1000);

// The 70 MiB receive area, or null when memory runs out.
std::unique_ptr<uint8_t[]> readArea(size_t extra) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kReadArea + extra]);
}

// The common sender: read the file, disable, upload with command 110 and
// the named parameter, enable.
int sendFile(void* handle, const char* path, uint32_t kind) {
  if (path == nullptr) return ovx::kApiBadArgument;
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    std::vector<char> bytes;
    try {
      bytes.reserve(3u << 20);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    std::FILE* probe = std::fopen(path, "rb");
    if (probe == nullptr) return ovx::kApiNoAck;
    std::fclose(probe);
    try {
      if (!ovx::readWholeFile(path, &bytes, static_cast<size_t>(ovx::kContainerMaxPayload)))
        return kNoMemory;  // a file larger than any transfer
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    std::string parameter = ovx::namedParameter(kind, ovx::uploadName(path));
    ovx::disableDevice(api, kDisableForUpload);
    const int result = ovx::uploadAndApply(
        api, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
        reinterpret_cast<uint8_t*>(&parameter[0]), static_cast<int>(parameter.size()));
    ovx::enableDevice(api);
    return result;
  });
}

}  // namespace

extern "C" {

OVX_API int X_SendFile(void* handle, const char* path) {
  return sendFile(handle, path, kKindFile);
}

OVX_API int X_SendFileByType(void* handle, const char* path, int type) {
  return sendFile(handle, path, static_cast<uint32_t>(type));
}

OVX_API int X_SendLogoFile(void* handle, const char* path) {
  return sendFile(handle, path, kKindLogo);
}

OVX_API int X_SendFile_mtd(void* handle, const char* path) {
  return sendFile(handle, path, kKindFlash);
}

OVX_API int X_UpdateLanguageByID(void* handle, int id, const char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (id < 0 || text == nullptr) return ovx::kApiBadArgument;
    uint8_t block[kLanguageBlock] = {};
    ovx::putU32le(block, static_cast<uint32_t>(id));
    std::memcpy(block + 4, text, strnlen(text, kLanguageTextMax));
    ovx::disableDevice(api, kDisableForUpload);
    const uint16_t code =
        ovx::controlCommand(api, kCmdLanguageText, block, kLanguageBlock, kLanguageBlock,
                            static_cast<int>(api.commandTimeoutMs));
    ovx::enableDevice(api);
    return ovx::ackResult(code);
  });
}

OVX_API int X_ReadFile(void* handle, const char* name, const char* directory) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (name == nullptr) return ovx::kApiBadArgument;
    const size_t nameLength = std::strlen(name) + 1;
    if (nameLength > static_cast<size_t>(kReadArea)) return ovx::kApiBadArgument;
    std::unique_ptr<uint8_t[]> area = readArea(0);
    if (!area) return kNoMemory;
    std::memcpy(area.get(), name, nameLength);
    uint16_t code = kCmdReadFile;
    const int32_t n = ovx::readData(api.engine, &code, area.get(), kReadArea,
                                    static_cast<int>(nameLength), static_cast<int>(api.blockSize),
                                    static_cast<int>(api.dataTimeoutMs) + kReadExtraMs);
    if (code != ovx::CMD_ACK_OK || n < 0 || n > kReadArea) return ovx::kApiNoAck;
    // The local file is the directory text and the name joined as they are.
    const std::string path = std::string(directory != nullptr ? directory : "") + name;
    if (!ovx::writeFileBytes(path.c_str(), area.get(), static_cast<size_t>(n), "wb"))
      return ovx::kApiNoAck;
    return ovx::kApiOk;
  });
}

OVX_API int X_GetData(void* handle, int table, const char* path) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (path == nullptr) return ovx::kApiBadArgument;
    std::unique_ptr<uint8_t[]> area = readArea(0);
    if (!area) return ovx::kApiCannot;
    area[0] = static_cast<uint8_t>(table);
    uint16_t code = ovx::CMD_DB_RRQ;
    const int32_t n = ovx::readData(api.engine, &code, area.get(), kReadArea, 1,
                                    static_cast<int>(api.blockSize), kDataSetTimeoutMs);
    if (code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
    if (n <= 0 || n > kReadArea) return ovx::kApiNothing;
    const size_t length = n > kDataSetHead ? static_cast<size_t>(n - kDataSetHead) : 0;
    std::this_thread::sleep_for(kDataSetPause);
    if (!ovx::writeFileBytes(path, area.get() + kDataSetHead, length, "wb+"))
      return ovx::kApiBadArgument;
    return ovx::kApiOk;
  });
}

}  // extern "C"
