/*
 * Writes the message to Android's log or, in builds without it, to stderr, then ends the process,
 * so control never returns.
 */
#include "dornsdk/jni_fatal.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/log.h"

#if defined(OVX_HAVE_ANDROID_LOG)
#include <android/log.h>
#endif

namespace ovx {

void fatalLoadError(const char* condition, const char* text) {
#if defined(OVX_HAVE_ANDROID_LOG)
  __android_log_assert(condition, kLogTag, "%s", text);
#else
  std::fprintf(stderr, "F %s: %s (%s)\n", kLogTag, text, condition);
  std::fflush(stderr);
#endif
  std::abort();
}

}  // namespace ovx
