// The batch update: user and template changes collected in the handle's
// streams (by the user and template functions while batchMode is 1) and
// sent to the terminal in one transfer image.
#include <cstring>
#include <vector>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_files_common.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_version.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/xembpro_cmd.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdBatchStart = 2222;
constexpr uint32_t kKindBatch = 12;
constexpr uint32_t kBatchTarget = 0x80000;
constexpr int kStepTimeoutMs = 1000;
constexpr int kApplyTimeoutMs = 360000000;  // the terminal applies large batches slowly
constexpr size_t kImageHead = 12;
constexpr size_t kImageMax = 0x4600000;  // the transfer image's area

void dropBatch(TerminalApi& api) {
  api.batchMode = 0;
  api.batchUserStream = ovx::ApiStream{};
  api.batchTemplateStream = ovx::ApiStream{};
  api.batchExtraStream = ovx::ApiStream{};
  api.batchAddedUsers = ovx::ApiStream{};
  api.releaseUserBuffer();
  api.userDataLength = 0;
  api.userCursor = 0;
}

void appendStream(std::vector<uint8_t>* image, const ovx::ApiStream& s) {
  const size_t n = std::min<size_t>(s.length, s.bytes.size());
  image->insert(image->end(), s.bytes.begin(), s.bytes.begin() + static_cast<long>(n));
}

// Lengths (u32 each), then the user, template and extra streams.
bool buildImage(const TerminalApi& api, std::vector<uint8_t>* image) {
  const ovx::ApiStream* streams[] = {&api.batchUserStream, &api.batchTemplateStream,
                                     &api.batchExtraStream};
  size_t total = kImageHead;
  for (const ovx::ApiStream* s : streams) total += std::min<size_t>(s->length, s->bytes.size());
  if (total > kImageMax) return false;
  image->assign(kImageHead, 0);
  image->reserve(total);
  for (int i = 0; i < 3; ++i)
    ovx::putU32le(image->data() + 4 * i,
                  static_cast<uint32_t>(std::min<size_t>(streams[i]->length, streams[i]->bytes.size())));
  for (const ovx::ApiStream* s : streams) appendStream(image, *s);
  return true;
}

int sendBatch(TerminalApi& api) {
  std::vector<uint8_t> image;
  if (!buildImage(api, &image)) {
    OVX_LOGW("batch update larger than the transfer area\n");
    return ovx::kApiCannot;
  }
  ovx::controlCommand(api, kCmdBatchStart, nullptr, 0, 0, kStepTimeoutMs);
  if (ovx::controlCommand(api, ovx::CMD_DISABLEDEVICE, nullptr, 0, 0, kStepTimeoutMs) !=
      ovx::CMD_ACK_OK)
    return ovx::kApiNothing;
  return ovx::sendImageAndApply(api, image.data(), static_cast<int>(image.size()), kKindBatch,
                                kBatchTarget, kApplyTimeoutMs);
}

}  // namespace

extern "C" {

OVX_API int X_BeginBatchUpdate(void* handle, int overwrite) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const bool refused =
        ovx::firmwareOlderThan(api, ovx::kVersionBatch) ||
        (api.fpAlgorithmVersion == 10 && api.isTFT != 0 &&
         ovx::firmwareOlderThan(api, ovx::kVersionShortKeys));
    if (refused) {
      api.batchMode = 0;
      return ovx::kApiCannot;
    }
    dropBatch(api);
    api.lastFreeSsrId = 0;
    if (uint8_t* map = api.ssrIdMap()) std::memset(map, 0, ovx::kSsrIdMapSize);
    api.batchOverwrite = overwrite == 1 ? 1 : 0;
    api.batchMode = 1;
    return ovx::kApiOk;
  });
}

OVX_API int X_CancelBatchUpdate(void* handle) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    dropBatch(api);
    return ovx::kApiOk;
  });
}

OVX_API int X_BatchUpdate(void* handle) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (api.batchMode == 0) return ovx::kApiCannot;
    int result = ovx::kApiCannot;
    try {
      result = sendBatch(api);
    } catch (...) {
      dropBatch(api);
      throw;
    }
    dropBatch(api);
    return result;
  });
}

}  // extern "C"
