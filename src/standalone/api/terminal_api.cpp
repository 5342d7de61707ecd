#include "standalone/api/terminal_api.h"

#include <cstring>
#include <new>

#include "runtime/handle_registry.h"
#include "standalone/engine/session.h"

namespace ovx {

namespace {

constexpr char kPresetVersion[] = "Ver 5.04";

void destroyTerminalApi(void* object) { delete static_cast<TerminalApi*>(object); }

}  // namespace

TerminalApi::TerminalApi() {
  std::memcpy(firmwareVersion, kPresetVersion, sizeof(kPresetVersion));
}

TerminalApi::~TerminalApi() {
  closeTerminal(engine);
  engine = nullptr;
}

uint8_t* TerminalApi::userBuffer() {
  if (!userBuffer_) userBuffer_.reset(new (std::nothrow) uint8_t[kUserBufferSize]());
  return userBuffer_.get();
}

int32_t* TerminalApi::quickTemplateIndex() {
  if (!quickTemplateIndex_)
    quickTemplateIndex_.reset(new (std::nothrow) int32_t[kQuickIndexUsers * kQuickIndexFingers]());
  return quickTemplateIndex_.get();
}

uint8_t* TerminalApi::ssrIdMap() {
  if (!ssrIdMap_) ssrIdMap_.reset(new (std::nothrow) uint8_t[kSsrIdMapSize]());
  return ssrIdMap_.get();
}

uint8_t* TerminalApi::rtLogBuffer() {
  if (!rtLogBuffer_) rtLogBuffer_.reset(new (std::nothrow) uint8_t[kRtLogAreaSize]());
  return rtLogBuffer_.get();
}

void TerminalApi::releaseCaches() {
  userBuffer_.reset();
  quickTemplateIndex_.reset();
  ssrIdMap_.reset();
  std::vector<uint8_t>().swap(bulkBuffer);
  userDataLength = templateDataLength = attLogDataLength = opLogDataLength = 0;
  quickIndexState = 0;
}

size_t TerminalApi::ownedBytes() const {
  size_t n = sizeof(*this) + bulkBuffer.capacity();
  if (userBuffer_) n += kUserBufferSize;
  if (quickTemplateIndex_) n += sizeof(int32_t) * kQuickIndexUsers * kQuickIndexFingers;
  if (ssrIdMap_) n += kSsrIdMapSize;
  if (rtLogBuffer_) n += kRtLogAreaSize;
  for (const ApiStream* s : {&ssrRules, &ssrDepartments, &ssrShifts, &batchTemplateStream,
                             &batchUserStream, &batchExtraStream, &batchAddedUsers})
    n += s->bytes.capacity();
  return n;
}

bool registerTerminalApi(TerminalApi* api) {
  if (registerHandle(api, HandleKind::kTerminalApi, destroyTerminalApi)) return true;
  delete api;
  return false;
}

}  // namespace ovx
