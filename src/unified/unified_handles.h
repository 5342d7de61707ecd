// Unified handles in the handle registry: a connected proxy is entered as
// kUnified; every call takes it from there with a reference, so a value
// that is no open handle (never handed out, freed, of another kind) is
// refused before anything behind it is touched.
#pragma once

#include "runtime/handle_registry.h"
#include "unified/cuber_proxy.h"

namespace ovx {

// Enters a connected proxy. False when it cannot be entered: the proxy is
// then disconnected and deleted.
bool registerProxy(CCuberProxy* proxy);

// The open proxy behind `handle`, held for the call.
inline HandleRef acquireProxy(const void* handle) {
  return acquireHandle(handle, HandleKind::kUnified);
}

// Frees an open proxy: waits for the calls in flight on other threads, then
// disconnects it (unless it holds no protocol handle any more) and deletes
// it. From inside a call on the same handle (a progress callback) the
// proxy is freed when that call ends and the result is 0. `disconnected`
// (may be null) gets the disconnect result. False when `handle` is no open
// proxy.
bool releaseProxy(const void* handle, int* disconnected);

}  // namespace ovx
