#include "unified/unified_handles.h"

namespace ovx {

namespace {

int disconnectAndDelete(CCuberProxy* proxy) {
  const int r = proxy->connected() ? proxy->Disconnect() : 0;
  delete proxy;
  return r;
}

void destroyProxy(void* object) { disconnectAndDelete(static_cast<CCuberProxy*>(object)); }

}  // namespace

bool registerProxy(CCuberProxy* proxy) {
  if (proxy == nullptr) return false;
  if (registerHandle(proxy, HandleKind::kUnified, destroyProxy)) return true;
  disconnectAndDelete(proxy);
  return false;
}

bool releaseProxy(const void* handle, int* disconnected) {
  if (disconnected != nullptr) *disconnected = 0;
  void* object = retireHandle(handle, HandleKind::kUnified);
  if (object != nullptr) {
    const int r = disconnectAndDelete(static_cast<CCuberProxy*>(object));
    if (disconnected != nullptr) *disconnected = r;
    return true;
  }
  // Not open, or this thread is inside a call on it: then the close is
  // deferred to the end of that call.
  return closeHandle(handle, HandleKind::kUnified) != CloseResult::kNotLive;
}

}  // namespace ovx
