#include "runtime/log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(OVX_HAVE_ANDROID_LOG)
#include <android/log.h>
#endif

namespace ovx {
namespace {

std::mutex g_sinkMutex;
LogSink g_sink = nullptr;
void* g_sinkCtx = nullptr;
std::atomic<bool> g_hasSink{false};
std::atomic<int> g_minLevel{static_cast<int>(LogLevel::Info)};

// The application's callback, which replaces the platform log. Recursive:
// the callback may replace itself.
std::recursive_mutex g_appMutex;
AppLogCallback g_app = nullptr;
void* g_appCtx = nullptr;
std::atomic<bool> g_hasApp{false};

[[maybe_unused]] const char* levelLetter(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "D";
    case LogLevel::Info: return "I";
    case LogLevel::Warn: return "W";
    case LogLevel::Error: return "E";
    case LogLevel::Silent: return "S";
  }
  return "?";
}

bool appEnabled(LogLevel level) {
  return g_hasApp.load(std::memory_order_acquire) &&
         static_cast<int>(level) >= g_minLevel.load(std::memory_order_relaxed);
}

bool platformEnabled(LogLevel level, const char* tag) {
  if (g_hasApp.load(std::memory_order_acquire)) return false;
#if defined(OVX_HAVE_ANDROID_LOG) && defined(__ANDROID__)
  return __android_log_is_loggable(static_cast<int>(level), tag,
                                   g_minLevel.load(std::memory_order_relaxed)) != 0;
#else
  // The host builds of the Android log answer every priority as loggable
  // whatever default they are given: the level is ours to apply.
  (void)tag;
  return static_cast<int>(level) >= g_minLevel.load(std::memory_order_relaxed);
#endif
}

void platformWrite(LogLevel level, const char* tag, const char* line) {
#if defined(OVX_HAVE_ANDROID_LOG)
  __android_log_write(static_cast<int>(level), tag, line);
#else
  std::fprintf(stderr, "%s %s: %s\n", levelLetter(level), tag, line);
#endif
}

void emit(LogLevel level, const char* tag, const char* fmt, va_list ap) {
  const bool toSink = g_hasSink.load(std::memory_order_acquire);
  const bool toApp = appEnabled(level);
  const bool toPlatform = platformEnabled(level, tag);
  if (!toSink && !toApp && !toPlatform) return;
  char line[4096];
  std::vsnprintf(line, sizeof line, fmt, ap);
  if (toPlatform) platformWrite(level, tag, line);
  if (toApp) {
    std::lock_guard<std::recursive_mutex> lock(g_appMutex);
    if (g_app) {
      size_t n = std::strlen(line);
      while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
      g_app(static_cast<int>(level), tag, line, g_appCtx);
    }
  }
  if (toSink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink) g_sink(level, tag, line, g_sinkCtx);
  }
}

}  // namespace

bool logEnabled(LogLevel level) {
  return g_hasSink.load(std::memory_order_acquire) || appEnabled(level) ||
         platformEnabled(level, kLogTag);
}

void logWriteV(LogLevel level, const char* fmt, va_list ap) { emit(level, kLogTag, fmt, ap); }

void logWrite(LogLevel level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  emit(level, kLogTag, fmt, ap);
  va_end(ap);
}

void logWriteTag(LogLevel level, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  emit(level, tag, fmt, ap);
  va_end(ap);
}

void setLogSink(LogSink sink, void* ctx) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = sink;
  g_sinkCtx = ctx;
  // Set under the same lock as the pointer and context, so a caller that sees the flag and then
  // locks finds a matching pair.
  g_hasSink.store(sink != nullptr, std::memory_order_release);
}

void setLogLevel(LogLevel level) {
  g_minLevel.store(static_cast<int>(level), std::memory_order_relaxed);
}

void setAppLogCallback(AppLogCallback callback, void* ctx) {
  std::lock_guard<std::recursive_mutex> lock(g_appMutex);
  g_app = callback;
  g_appCtx = ctx;
  g_hasApp.store(callback != nullptr, std::memory_order_release);
}

}  // namespace ovx
