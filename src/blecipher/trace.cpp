/*
 * Formats each line once into a local buffer, then gives the same text to the platform log and to
 * the sink, if one is set.
 */
#include "blecipher/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#if defined(OVX_HAVE_ANDROID_LOG)
#include <android/log.h>
#endif

namespace ovx::ble {
namespace {

// Sink and context change together only while no cipher call runs (tests).
std::atomic<TraceSink> g_sink{nullptr};
std::atomic<void*> g_sinkCtx{nullptr};

void platformWrite(const char* tag, const char* line) {
#if defined(OVX_HAVE_ANDROID_LOG)
  static_assert(ANDROID_LOG_DEBUG == kTraceDebug, "debug priority");
  __android_log_write(ANDROID_LOG_DEBUG, tag, line);
#else
  std::fprintf(stderr, "D %s: %s\n", tag, line);
#endif
}

}  // namespace

void trace(const char* tag, const char* fmt, ...) {
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  // Longer lines are cut to 255 characters plus the terminator.
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  platformWrite(tag, line);
  if (TraceSink sink = g_sink.load(std::memory_order_acquire))
    sink(kTraceDebug, tag, line, g_sinkCtx.load(std::memory_order_acquire));
}

void setTraceSink(TraceSink sink, void* ctx) {
  // The context goes first: a trace call that acquires the new sink then also sees the context
  // stored before it.
  g_sinkCtx.store(ctx, std::memory_order_release);
  g_sink.store(sink, std::memory_order_release);
}

}  // namespace ovx::ble
