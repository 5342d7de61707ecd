/*
 * Forwards Bluetooth calls to one process-wide bridge object held in an atomic pointer. Reads and
 * writes log an unbound bridge and return kBtBridgeLinkLost, while the other calls quietly return
 * 0.
 */
#include "transport/bt_bridge.h"

#include <atomic>

#include "runtime/log.h"

namespace ovx {

namespace {

std::atomic<BtBridge*> gBridge{nullptr};

constexpr int kClearRounds = 30;
constexpr int kClearChunk = 2048;

BtBridge* bridgeOrLog() {
  BtBridge* bridge = gBridge.load(std::memory_order_acquire);
  if (bridge == nullptr) OVX_LOGE("Bluetooth bridge not bound\n");
  return bridge;
}

}  // namespace

// Only the pointer is stored, so the binder must keep the object alive until calls using it have
// ended. Release pairs with the acquire loads, making the bridge's setup visible to other threads.
void bindBtBridge(BtBridge* bridge) { gBridge.store(bridge, std::memory_order_release); }

BtBridge* boundBtBridge() { return gBridge.load(std::memory_order_acquire); }

int btWrite(const uint8_t* data, int count) {
  if (data == nullptr || count < 0) return -1;
  BtBridge* bridge = bridgeOrLog();
  if (bridge == nullptr) return kBtBridgeLinkLost;
  if (count == 0) return 0;
  const int r = bridge->write(data, count);
  // Caps an oversized result at the request; negative codes pass through.
  return r > count ? count : r;
}

int btRead(uint8_t* data, int size) {
  if (data == nullptr || size < 0) return -1;
  BtBridge* bridge = bridgeOrLog();
  if (bridge == nullptr) return kBtBridgeLinkLost;
  if (size == 0) return 0;
  const int r = bridge->read(data, size);
  return r > size ? size : r;
}

int btInit(const char* address) {
  BtBridge* bridge = boundBtBridge();
  return bridge != nullptr ? bridge->init(address) : 0;
}

int btFree() {
  BtBridge* bridge = boundBtBridge();
  return bridge != nullptr ? bridge->release() : 0;
}

int btClear() {
  BtBridge* bridge = boundBtBridge();
  return bridge != nullptr ? bridge->clear() : 0;
}

int btSelect() {
  BtBridge* bridge = boundBtBridge();
  return bridge != nullptr ? bridge->select() : 0;
}

// Runs all 30 rounds even when nothing is pending, discarding at most 30 * 2048 = 61440 bytes.
void clearBtData() {
  uint8_t scratch[kClearChunk];
  for (int i = 0; i < kClearRounds; ++i) {
    if (btSelect() > 0) btRead(scratch, kClearChunk);
  }
}

}  // namespace ovx
