#include "standalone/engine/broadcast.h"

#include <cstring>
#include <set>
#include <string>

#include "runtime/log.h"
#include "runtime/mono_clock.h"
#include "runtime/platform.h"
#include "standalone/engine/session.h"

namespace ovx {

namespace {

constexpr int kAnswerBuffer = 1024;
constexpr int kReadTimeoutMs = 1000;
constexpr int kPauseMs = 30;
constexpr int kMinAnswer = 11;
constexpr uint16_t kBroadcastPort = 0xFFFF;

}  // namespace

int CollectBroadcastReplies(_HandleHeader* h, const uint8_t* request, int requestLength,
                            char* output, int* length, int collectMs) {
  if (h == nullptr || length == nullptr) return 0;
  const int capacity = output != nullptr ? *length : 0;
  *length = 0;
  uint8_t received[kAnswerBuffer + 1];
  // Every answer seen so far, to tell a terminal answering again.
  std::set<std::string> seen;
  if (h->SEND != nullptr && request != nullptr && requestLength > 0)
    h->SEND(h->commHandle, request, requestLength);
  int count = 0;
  const TickTimer timer;
  for (;;) {
    if (timer.exceeded(collectMs)) break;
    pd_msleep(kPauseMs);
    std::memset(received, 0, sizeof(received));
    const int n = h->READ != nullptr ? h->READ(h->commHandle, received, kAnswerBuffer, kReadTimeoutMs) : 0;
    if (n < kMinAnswer || n > kAnswerBuffer || received[0] != 'X') continue;
    const std::string answer(reinterpret_cast<const char*>(received), strnlen(reinterpret_cast<const char*>(received), static_cast<size_t>(n)));
    if (!seen.insert(answer).second) continue;
    const std::string entry = answer + "\r\n";
    if (static_cast<int>(entry.size()) <= capacity - *length) {
      std::memcpy(output + *length, entry.data(), entry.size());
      *length += static_cast<int>(entry.size());
      ++count;
    } else {
      OVX_LOGW("Buffer too small *RecvBufLen=%d RecvBufSize=%d\n", *length, capacity);
    }
    OVX_LOGD("count=  %d\n", count);
  }
  return count;
}

int broadcastSearch(const char* library, const char* address, const uint8_t* request,
                    int requestLength, char* output, int* length, int collectMs) {
  _HandleHeader* h = createHandleHeader();
  if (h == nullptr) return 0;
  if (LoadCommLibrary(h, library) != 0) {
    OVX_LOGE("Can't find %s comm library\n", library != nullptr ? library : "null");
    destroyHandleHeader(h);
    return 0;
  }
  h->linkParams.header = 0xAA;
  h->linkParams.address = kBroadcastPort;
  h->linkParams.tail = 0x55;
  h->linkParams.flags = COMM_FLAG_DUMP;
  h->linkParams.timeout = 1000;
  h->linkParams.PackageSize = 65536;
  if (!openConnectionLink(h, address, kBroadcastPort, 0)) {
    OVX_LOGE("%s init failed\n", library != nullptr ? library : "null");
    destroyHandleHeader(h);
    return 0;
  }
  const int count = CollectBroadcastReplies(h, request, requestLength, output, length, collectMs);
  destroyHandleHeader(h);
  return count;
}

}  // namespace ovx
