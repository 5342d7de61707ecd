// Mobile-attendance exchanges (commands 3003-3008): text answers, and
// data-set answers of one or two length-prefixed parts.
#include <cstring>
#include <memory>
#include <new>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/api/api_answer_forms.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr int kTextBlock = 1024;
constexpr int kWorkSize = 2 << 20;  // 2 MiB

// A refusal's reply code as a negative result.
bool refusalCode(uint16_t code) {
  return code >= 2001 && code <= 2999;
}

int textExchange(TerminalApi& api, uint16_t command, const char* request, char* out, int capacity,
                 int* length) {
  const size_t n = std::strlen(request) + 1;
  if (n > static_cast<size_t>(kTextBlock)) return ovx::kApiBadArgument;
  uint8_t block[kTextBlock + 1] = {};
  std::memcpy(block, request, n);
  int32_t result = 0;
  const uint16_t code = ovx::apiCommand(api, command, block, kTextBlock, static_cast<int>(n),
                                        4 * static_cast<int>(api.commandTimeoutMs), &result);
  if (code != ovx::CMD_ACK_OK) {
    if (refusalCode(code)) return -static_cast<int>(code);
    return result < 0 ? result : ovx::kApiNoAck;
  }
  const size_t text = strnlen(reinterpret_cast<const char*>(block), kTextBlock);
  if (text + 1 > static_cast<size_t>(capacity)) return ovx::kMobileTooSmall;
  std::memcpy(out, block, text);
  out[text] = '\0';
  *length = static_cast<int>(text);
  return ovx::kApiOk;
}

int dataSetExchange(TerminalApi& api, uint16_t command, const char* request, char* out,
                    int capacity, int* length) {
  const size_t n = std::strlen(request) + 1;
  if (n > static_cast<size_t>(kWorkSize)) return ovx::kApiBadArgument;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kWorkSize]);
  if (!work) {
    OVX_LOGE("X_MobileAtt Malloc faile\n");
    return ovx::kMobileTooSmall;
  }
  std::memcpy(work.get(), request, n);
  uint16_t code = command;
  const int32_t r =
      ovx::readData(api.engine, &code, work.get(), kWorkSize, static_cast<int>(n),
                    static_cast<int>(api.blockSize), 2 * static_cast<int>(api.dataTimeoutMs));
  if (r <= 0) {
    if (refusalCode(code)) return -static_cast<int>(code);
    return r != 0 ? r : ovx::kApiNoAck;
  }
  uint64_t needed = 0;
  const int result =
      ovx::mobileAnswerOf(command != 3008, work.get(), r, out, capacity, length, &needed);
  if (result == ovx::kMobileTooSmall && command != 3008)
    OVX_LOGE("X_MobileAtt XEMBPRO_READDATA succ, but length no enough, buflen=%d, totalsize=%d\n",
             capacity, static_cast<int>(needed));
  return result;
}

}  // namespace

extern "C" {

// type 1-3: commands 3003-3005 (a text answer, with its zero in `out`);
// 4-5: 3006-3007 (part 1, the bytes 0A 09 0D, part 2); 6: 3008 (one
// part). *length in: capacity of `out`; out: bytes of the answer. -100 for
// another type, -101 when the answer does not fit, -3 for an answer
// shorter than its lengths, minus the terminal's refusal code (-2001 ...).
OVX_API int X_MobileAtt(void* handle, int type, const char* request, char* out, int* length) {
  const int capacity = length != nullptr ? *length : 0;
  if (length != nullptr) *length = 0;
  bool entered = false;
  const int r = ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    entered = true;
    if (type < 1 || type > 6) return ovx::kApiCannot;
    if (request == nullptr || out == nullptr || length == nullptr || capacity < 0)
      return ovx::kApiBadArgument;
    const auto command = static_cast<uint16_t>(3002 + type);
    if (type <= 3) return textExchange(api, command, request, out, capacity, length);
    return dataSetExchange(api, command, request, out, capacity, length);
  });
  if (!entered && r == ovx::kApiNullHandle) OVX_LOGE("X_MobileAtt not init\n");
  return r;
}

}  // extern "C"
