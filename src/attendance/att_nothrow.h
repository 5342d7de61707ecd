// Runs an exported function's body so that no exception crosses the C
// boundary: a failure (memory, lock) logs and gives the fallback result.
#pragma once

#include <exception>
#include <utility>

#include "runtime/log.h"

namespace ovx::att {

template <typename R, typename F>
R noThrow(R fallback, F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& ex) {
    OVX_LOGE("attendance: %s", ex.what());
  } catch (...) {
    OVX_LOGE("attendance: unexpected failure");
  }
  return fallback;
}

template <typename F>
void noThrowVoid(F&& body) {
  noThrow(0, [&] {
    std::forward<F>(body)();
    return 0;
  });
}

}  // namespace ovx::att
