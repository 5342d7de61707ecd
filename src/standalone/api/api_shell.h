// The common frame of every exported X_ function: the handle is looked up
// in the registry with a reference for the call (null, unknown and closed
// handles give -1 and touch nothing), and no exception crosses the C
// boundary.
#pragma once

#include "runtime/handle_registry.h"
#include "runtime/log.h"
#include "standalone/api/api_results.h"
#include "standalone/api/terminal_api.h"

namespace ovx {

template <typename F>
int withTerminalApi(const void* handle, F&& body) noexcept {
  try {
    HandleRef ref = acquireHandle(handle, HandleKind::kTerminalApi);
    if (!ref) return kApiNullHandle;
    return body(*ref.as<TerminalApi>());
  } catch (...) {
    OVX_LOGE("terminal api: unexpected failure\n");
    return kApiNoAck;
  }
}

}  // namespace ovx
