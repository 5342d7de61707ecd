// Backup of the terminal's storage blocks into an image compressed by the
// outside library "backbin.qdl", and its restore. The library is loaded by
// that fixed name only (beside this library, then the loader's search).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "runtime/platform.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_files_common.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_templates.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "standalone/engine/xembpro_cmd.h"
#include "transport/comm_library.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr char kCompressorLibrary[] = "backbin.qdl";
constexpr uint16_t kCmdBlockList = 51;
constexpr uint16_t kCmdReadMemory = 111;
constexpr uint16_t kCmdClearAll = 14;
constexpr uint32_t kKindRestore = 7;
constexpr uint32_t kRestoreTarget = 0x80000;
constexpr int kImageArea = 0x4600000;  // 70 MiB
constexpr int kBlockSize = 65536;
constexpr int kTableRead = kBlockSize + 20;  // a table read's area
constexpr int kBlockListArea = 2 + 255;
constexpr uint32_t kFirstBlockAddress = 0xFF88;
constexpr uint8_t kTableCode = 4;
constexpr uint8_t kLastBlockCode = 9;
constexpr int kListTimeoutMs = 2000;
constexpr int kReadTimeoutMs = 2000;
constexpr int kStepTimeoutMs = 1000;
constexpr int kApplyTimeoutMs = 20000;

using CompressFn = int (*)(const void* data, int target, int* length);
using ExpandFn = int (*)(int source, void* buffer, int* capacity);

// The compressor library, closed when this goes.
class Compressor {
 public:
  Compressor() : handle_(ovx::openNamedLibrary(kCompressorLibrary)) {}
  ~Compressor() {
    if (handle_ != nullptr) ovx::pd_dlclose(handle_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  template <typename Fn>
  Fn entry(const char* name) const {
    return handle_ != nullptr ? reinterpret_cast<Fn>(ovx::pd_dlsym(handle_, name)) : nullptr;
  }

 private:
  void* handle_;
};

std::unique_ptr<uint8_t[]> imageArea() {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kImageArea]);
}

// One read into `area` (which holds the parameters); the bytes received,
// or -1 when the read failed.
int32_t readInto(TerminalApi& api, uint16_t command, uint8_t* area, int capacity, int parameters) {
  uint16_t code = command;
  const int32_t n = ovx::readData(api.engine, &code, area, capacity, parameters,
                                  static_cast<int>(api.blockSize), kReadTimeoutMs);
  if (code != ovx::CMD_ACK_OK || n < 0 || n > capacity) return -1;
  return n;
}

// The block of position `i` with code `code` at `block`: true when read.
bool readBlock(TerminalApi& api, int i, uint8_t code, uint8_t* block) {
  if (code == kTableCode) {
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kTableRead]);
    if (!work) return false;
    std::memset(work.get(), 0, kTableRead);
    work[0] = kTableCode;
    const int32_t n = readInto(api, ovx::CMD_DB_RRQ, work.get(), kTableRead, 1);
    if (n < 0) return false;
    std::memset(block, 0xFF, kBlockSize);
    std::memcpy(block, work.get(), static_cast<size_t>(std::min(n, kBlockSize)));
    return true;
  }
  uint8_t parameters[8];
  ovx::putU32le(parameters, (kFirstBlockAddress + static_cast<uint32_t>(i)) << 16);
  ovx::putU32le(parameters + 4, kBlockSize);
  std::memcpy(block, parameters, sizeof(parameters));
  return readInto(api, kCmdReadMemory, block, kBlockSize, sizeof(parameters)) == kBlockSize;
}

int backup(TerminalApi& api, int target) {
  std::unique_ptr<uint8_t[]> image = imageArea();
  if (!image) return ovx::kApiCannot;
  Compressor library;
  const auto compress = library.entry<CompressFn>("CompressItToFile");
  if (compress == nullptr) return ovx::kApiCannot;
  uint8_t list[kBlockListArea + 1] = {};
  int32_t result = 0;
  const uint16_t code =
      ovx::apiCommand(api, kCmdBlockList, list, kBlockListArea, 0, kListTimeoutMs, &result);
  if (result == 0 || code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
  // A zero byte, the count and the codes: no more codes than came.
  const int n = std::min<int>(list[1], ovx::replyBytes(api, kBlockListArea) - 2);
  int length = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t blockCode = list[2 + i];
    if (blockCode > kLastBlockCode) continue;
    if (length + kBlockSize > kImageArea) break;
    if (!readBlock(api, i, blockCode, image.get() + length)) return ovx::kApiNoAck;
    length += kBlockSize;
  }
  if (length == 0) return ovx::kApiNothing;
  return compress(image.get(), target, &length) != 0 ? ovx::kApiOk : ovx::kApiBadArgument;
}

int restore(TerminalApi& api, int source) {
  std::unique_ptr<uint8_t[]> image = imageArea();
  if (!image) return ovx::kApiCannot;
  Compressor library;
  const auto expand = library.entry<ExpandFn>("ExpandItFromFile");
  if (expand == nullptr) return ovx::kApiCannot;
  int capacity = kImageArea;
  const int length = expand(source, image.get(), &capacity);
  if (length <= 0 || length > kImageArea) return ovx::kApiBadArgument;
  if (ovx::controlCommand(api, ovx::CMD_DISABLEDEVICE, nullptr, 0, 0, kStepTimeoutMs) !=
          ovx::CMD_ACK_OK ||
      ovx::controlCommand(api, kCmdClearAll, nullptr, 0, 0, kStepTimeoutMs) != ovx::CMD_ACK_OK)
    return ovx::kApiNothing;
  return ovx::sendImageAndApply(api, image.get(), length, kKindRestore, kRestoreTarget,
                                kApplyTimeoutMs);
}

}  // namespace

extern "C" {

OVX_API int X_BackupData(void* handle, int target) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) { return backup(api, target); });
}

OVX_API int X_RestoreData(void* handle, int source) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) { return restore(api, source); });
}

}  // extern "C"
