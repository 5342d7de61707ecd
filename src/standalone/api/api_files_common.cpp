#include "standalone/api/api_files_common.h"

#include <cstdio>
#include <cstring>

#include "standalone/api/api_control_common.h"
#include "standalone/api/api_results.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/xembpro_cmd.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr uint16_t kCmdRefreshData = 1013;
constexpr int kImageTimeoutMs = 2500;
constexpr int kRefreshTimeoutMs = 1000;

}  // namespace

int uploadTimeout(const TerminalApi& api) {
  return static_cast<int>(4 * api.commandTimeoutMs);
}

int uploadAndApply(TerminalApi& api, const uint8_t* data, int length, uint8_t* parameters,
                   int parameterLength) {
  uint16_t code = kCmdApplyUpload;
  sendCommandData(api.engine, &code, data, length, parameters, parameterLength,
                  uploadTimeout(api));
  return code == CMD_ACK_OK ? kApiOk : kApiNoAck;
}

int sendImageAndApply(TerminalApi& api, const uint8_t* image, int length, uint32_t kind,
                      uint32_t target, int applyTimeoutMs) {
  if (sendData(api.engine, image, length, kImageTimeoutMs) != 1) return kApiNoAck;
  uint8_t parameters[8];
  putU32le(parameters, kind);
  putU32le(parameters + 4, target);
  if (controlCommand(api, kCmdApplyUpload, parameters, sizeof(parameters), 0, applyTimeoutMs) !=
      CMD_ACK_OK)
    return kApiNoAck;
  controlCommand(api, kCmdRefreshData, nullptr, 0, 0, kRefreshTimeoutMs);
  return kApiOk;
}

std::string uploadName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return std::string(name, strnlen(name, kUploadNameMax));
}

std::string namedParameter(uint32_t kind, const std::string& name) {
  std::string p(4, '\0');
  putU32le(reinterpret_cast<uint8_t*>(&p[0]), kind);
  p += name;
  p.push_back('\0');
  return p;
}

int disableDevice(TerminalApi& api, uint32_t value) {
  uint8_t word[4];
  putU32le(word, value);
  return controlAck(api, CMD_DISABLEDEVICE, word, sizeof(word), sizeof(word));
}

int enableDevice(TerminalApi& api) {
  return controlAck(api, CMD_ENABLEDEVICE);
}

bool writeFileBytes(const char* path, const uint8_t* data, size_t length, const char* mode) {
  if (path == nullptr) return false;
  std::FILE* f = std::fopen(path, mode);
  if (f == nullptr) return false;
  bool ok = length == 0 || std::fwrite(data, 1, length, f) == length;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::remove(path);
  return ok;
}

}  // namespace ovx
