// Reading single templates (commands 9 and 88), deleting them (19, 134) and
// identifying one on the terminal (1011).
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
#include "template/template_codec.h"

using ovx::TerminalApi;
namespace tmpl = ovx::tmpl;

namespace {

constexpr uint16_t kCmdReadWithFlag = 88;
constexpr uint16_t kCmdDeleteTemplate = 19;
constexpr uint16_t kCmdDeleteById = 134;
constexpr uint16_t kCmdIdentify = 1011;
constexpr int kDeleteExtraMs = 4000;
constexpr int kIdentifyReply = 1024;
constexpr int kIdentifyTimeoutMs = 5000;

int readResult(uint16_t code) {
  if (code == ovx::CMD_ACK_OK) return ovx::kApiOk;
  return code == ovx::CMD_ACK_ERROR ? ovx::kApiNothing : ovx::kApiNoAck;
}

}  // namespace

namespace ovx {

// One template of (pin, finger) into buffer[0..*length); *length becomes
// the bytes received (0 unless acknowledged).
int readOneTemplate(TerminalApi& api, uint16_t command, int pin, int finger, uint8_t* buffer,
                    int* length) {
  const int capacity = *length;
  *length = 0;
  // The request's 3 bytes go out of a scratch buffer, so a caller's buffer
  // smaller than them is never written past.
  std::vector<uint8_t> work(std::max<size_t>(tmpl::kPinFingerSize, static_cast<size_t>(capacity)));
  putU16le(work.data(), static_cast<uint16_t>(pin));
  work[2] = static_cast<uint8_t>(finger);
  uint16_t code = command;
  int received = 0;
  if (api.fpAlgorithmVersion == kOpaqueAlgorithm) {
    const int32_t r = readDataDirect(api.engine, &code, work.data(), capacity,
                                     static_cast<int>(tmpl::kPinFingerSize), 0,
                                     static_cast<int>(api.dataTimeoutMs));
    received = r > 0 ? std::min(r, capacity) : 0;
  } else {
    code = apiCommand(api, command, work.data(), capacity, static_cast<int>(tmpl::kPinFingerSize),
                      static_cast<int>(api.dataTimeoutMs));
    received = replyBytes(api, capacity);
  }
  if (code != CMD_ACK_OK) return readResult(code);
  std::memcpy(buffer, work.data(), static_cast<size_t>(received));
  *length = received;
  return kApiOk;
}

int readOneTemplateEx(TerminalApi& api, int pin, int finger, int* flag, uint8_t* buffer,
                      int* length) {
  const int r = readOneTemplate(api, kCmdReadWithFlag, pin, finger, buffer, length);
  if (r != kApiOk) return r;
  // The reply ends with the flag byte.
  if (*length > 0 && api.isTFT != 0 && flag != nullptr) *flag = buffer[*length - 1];
  *length = *length > 0 ? *length - 1 : 0;
  return r;
}

}  // namespace ovx

namespace {

bool badOutput(const unsigned char* buffer, const int* length) {
  return buffer == nullptr || length == nullptr || *length < 0;
}

int deleteResult(uint16_t code, int32_t result) {
  if (code == ovx::CMD_ACK_OK) return ovx::kApiOk;
  return code == ovx::CMD_ACK_ERROR && (result & 0xFFFF) == 2 ? ovx::kApiNothing : ovx::kApiNoAck;
}

int deleteTimeout(const TerminalApi& api) {
  return static_cast<int>(api.commandTimeoutMs) + kDeleteExtraMs;
}

int sendFingerDelete(TerminalApi& api, int pin, int finger) {
  uint8_t request[tmpl::kPinFingerSize];
  ovx::putU16le(request, static_cast<uint16_t>(pin));
  request[2] = static_cast<uint8_t>(finger);
  int32_t result = 0;
  const uint16_t code = ovx::apiCommand(api, kCmdDeleteTemplate, request, 0, sizeof(request),
                                        deleteTimeout(api), &result);
  return deleteResult(code, result);
}

// In batch mode: the delete by id joins the template stream; 1, or -100
// when the stream is full.
int queueFingerDeleteById(TerminalApi& api, const char* userId, int finger) {
  return ovx::appendFingerDeleteById(api, userId, static_cast<uint8_t>(finger)) ? ovx::kApiOk
                                                                                : ovx::kApiCannot;
}

}  // namespace

extern "C" {

OVX_API int X_GetUserTmp(void* handle, int user, int finger, unsigned char* buffer, int* length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (badOutput(buffer, length)) return ovx::kApiBadArgument;
    return ovx::readOneTemplate(api, ovx::CMD_USERTEMP_RRQ, ovx::GetPIN1(api, user), finger, buffer,
                                length);
  });
}

OVX_API int SSR_X_GetUserTmp(void* handle, const char* userId, int finger, unsigned char* buffer,
                             int* length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (badOutput(buffer, length)) return ovx::kApiBadArgument;
    const int pin = ovx::knownPinRetried(api, userId);
    if (pin <= 0) {
      *length = 0;
      return ovx::kApiNothing;
    }
    return ovx::readOneTemplate(api, ovx::CMD_USERTEMP_RRQ, pin, finger, buffer, length);
  });
}

OVX_API int X_GetUserTmpEx(void* handle, const char* user, int finger, int* flag,
                           unsigned char* buffer, int* length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (badOutput(buffer, length)) return ovx::kApiBadArgument;
    const int pin = ovx::pinOfUserText(api, user, api.isTFT != 0);
    if (pin <= 0) {
      *length = 0;
      return ovx::kApiNothing;
    }
    return ovx::readOneTemplateEx(api, pin, finger, flag, buffer, length);
  });
}

OVX_API int X_DelUserTmp(void* handle, int user, int finger) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const int pin = ovx::GetPIN1(api, user);
    if (api.batchMode != 0)
      return ovx::appendFingerDelete(api, static_cast<uint16_t>(pin), static_cast<uint8_t>(finger))
                 ? ovx::kApiOk
                 : ovx::kApiCannot;
    return sendFingerDelete(api, pin, finger);
  });
}

OVX_API int SSR_X_DelUserTmp(void* handle, const char* userId, int finger) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ovx::userIdFits(userId)) return ovx::kApiBadArgument;
    if (api.batchMode != 0) return queueFingerDeleteById(api, userId, finger);
    const int pin = ovx::ssrKnownUserPin(api, userId);
    if (pin <= 0) return ovx::kApiNothing;
    return sendFingerDelete(api, pin, finger);
  });
}

OVX_API int SSR_X_DelUserTmpExt(void* handle, const char* userId, int finger) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ovx::userIdFits(userId)) return ovx::kApiBadArgument;
    if (api.batchMode != 0) return queueFingerDeleteById(api, userId, finger);
    uint8_t request[tmpl::kDeleteByIdSize];
    tmpl::encodeUserId(request, userId);
    request[24] = static_cast<uint8_t>(finger);
    int32_t result = 0;
    const uint16_t code = ovx::apiCommand(api, kCmdDeleteById, request, 0, sizeof(request),
                                          deleteTimeout(api), &result);
    return deleteResult(code, result);
  });
}

OVX_API int X_TestUserTmp(void* handle, int* user, const unsigned char* tmp) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (user == nullptr || tmp == nullptr) return ovx::kApiBadArgument;
    std::vector<uint8_t> work(std::max<size_t>(ovx::tpl::kMaxTemplateSize, kIdentifyReply), 0);
    const int length =
        ovx::tpl::testTemplate41(tmp, ovx::tpl::kMaxTemplateRead, work.data(), work.size());
    if (length <= 0) return ovx::kTemplateTooBad;
    const uint16_t code =
        ovx::apiCommand(api, kCmdIdentify, work.data(), kIdentifyReply, length, kIdentifyTimeoutMs);
    if (code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
    // No match is a zero number (a number whose low byte is 0 is a match).
    int found = ovx::replyBytes(api, kIdentifyReply) < 2 ? 0 : ovx::getU16le(work.data());
    if (found == 0) return ovx::kApiNothing;
    if (api.pinWidth > 5) found = ovx::GetPIN2(api, found);
    *user = found;
    return ovx::kApiOk;
  });
}

}  // extern "C"
