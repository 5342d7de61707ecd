// Customised attendance states (0-7, on terminals with the extended
// format) and customised voice prompts (0-20).
#include <cstring>

#include "ovx/terminal_api.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_shell.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdSetState = 1703, kCmdSetVoice = 1704;
constexpr uint16_t kCmdEnableState = 1705, kCmdEnableVoice = 1706;
constexpr uint16_t kCmdDeleteState = 1707, kCmdDeleteVoice = 1708;
constexpr int kMaxStateIndex = 7;
constexpr int kStateValueLimit = 128;
constexpr int kMaxVoiceIndex = 20;
constexpr int kVoiceRecordSize = 32;
constexpr size_t kVoiceNameOffset = 10;
constexpr size_t kVoiceNameMax = 19;  // and its zero in a 20-byte field
constexpr char kReservedVoice[] = "beep.wav";

bool stateRefused(const TerminalApi& api, int index) {
  return api.extendFormat == 0 || index < 0 || index > kMaxStateIndex;
}

bool voiceIndexRefused(int index) {
  return index < 0 || index > kMaxVoiceIndex;
}

int words(TerminalApi& api, uint16_t command, std::initializer_list<uint16_t> values) {
  uint8_t record[8] = {};
  int n = 0;
  for (uint16_t v : values) {
    ovx::putU16le(record + n, v);
    n += 2;
  }
  return ovx::controlAck(api, command, record, n, n);
}

uint16_t onWord(int on) {
  return on != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

OVX_API int X_SetCustomizeAttState(void* handle, int index, int value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (stateRefused(api, index) || value < 0 || value >= kStateValueLimit)
      return ovx::kApiBadArgument;
    return words(api, kCmdSetState,
                 {static_cast<uint16_t>(index), static_cast<uint16_t>(value), 1});
  });
}

OVX_API int X_EnableCustomizeAttState(void* handle, int index, int on) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (stateRefused(api, index)) return ovx::kApiBadArgument;
    return words(api, kCmdEnableState, {static_cast<uint16_t>(index), onWord(on)});
  });
}

OVX_API int X_DelCustomizeAttState(void* handle, int index) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (stateRefused(api, index)) return ovx::kApiBadArgument;
    return words(api, kCmdDeleteState, {static_cast<uint16_t>(index), 0});
  });
}

// The file name: 1-19 characters, no backslash, not the built-in "beep.wav".
OVX_API int X_SetCustomizeVoice(void* handle, int index, const char* fileName) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (voiceIndexRefused(index) || fileName == nullptr) return ovx::kApiBadArgument;
    const size_t n = strnlen(fileName, kVoiceNameMax + 1);
    if (n == 0 || n > kVoiceNameMax || std::memchr(fileName, '\\', n) != nullptr ||
        std::strcmp(fileName, kReservedVoice) == 0)
      return ovx::kApiBadArgument;
    uint8_t record[kVoiceRecordSize] = {};
    ovx::putU16le(record, static_cast<uint16_t>(index));
    std::memcpy(record + kVoiceNameOffset, fileName, n);
    ovx::putU16le(record + 30, 1);
    return ovx::controlAck(api, kCmdSetVoice, record, kVoiceRecordSize, kVoiceRecordSize);
  });
}

OVX_API int X_EnableCustomizeVoice(void* handle, int index, int on) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (voiceIndexRefused(index)) return ovx::kApiBadArgument;
    return words(api, kCmdEnableVoice, {static_cast<uint16_t>(index), onWord(on), 0});
  });
}

OVX_API int X_DelCustomizeVoice(void* handle, int index) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (voiceIndexRefused(index)) return ovx::kApiBadArgument;
    return words(api, kCmdDeleteVoice, {static_cast<uint16_t>(index), 0});
  });
}

}  // extern "C"
