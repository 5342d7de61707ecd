// The one internal logger: tag "OVX", Android log priorities, and a sink that
// tests install to capture formatted lines.
#pragma once

#include <cstdarg>

namespace ovx {

// Values are the Android log priorities.
enum class LogLevel : int { Debug = 3, Info = 4, Warn = 5, Error = 6, Silent = 8 };

constexpr const char* kLogTag = "OVX";

using LogSink = void (*)(LogLevel level, const char* tag, const char* line, void* ctx);

// True when a line at this level would reach a sink or the platform log;
// lets hot paths skip formatting (hex dumps) nobody reads.
bool logEnabled(LogLevel level);

void logWrite(LogLevel level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void logWriteV(LogLevel level, const char* fmt, va_list ap);
// Same, under another tag (for subsystems that log under their own tag).
void logWriteTag(LogLevel level, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Installs a capturing sink (nullptr removes it). With a sink installed every
// level is formatted and handed to it; the platform log still gets its lines.
void setLogSink(LogSink sink, void* ctx);

// Lowest level passed to the platform log when the platform has no opinion
// (host builds), and to the application's callback; Info by default.
// Silent (8) passes nothing.
void setLogLevel(LogLevel level);

// The application's own receiver of log lines (the exported log control):
// while one is set, it gets the lines in place of the platform log.
using AppLogCallback = void (*)(int level, const char* tag, const char* line, void* ctx);
void setAppLogCallback(AppLogCallback callback, void* ctx);

}  // namespace ovx

#define OVX_LOGD(...) ::ovx::logWrite(::ovx::LogLevel::Debug, __VA_ARGS__)
#define OVX_LOGI(...) ::ovx::logWrite(::ovx::LogLevel::Info, __VA_ARGS__)
#define OVX_LOGW(...) ::ovx::logWrite(::ovx::LogLevel::Warn, __VA_ARGS__)
#define OVX_LOGE(...) ::ovx::logWrite(::ovx::LogLevel::Error, __VA_ARGS__)
