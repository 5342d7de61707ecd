// Debug trace of the cipher: the platform log at debug priority under the
// "TRACKERS..." tags (standard error where the build has no Android log),
// plus a sink that tests install to capture the lines. Never pass the seed
// or the key text here.
#pragma once

namespace ovx::ble {

constexpr int kTraceDebug = 3;  // the Android log's debug priority

using TraceSink = void (*)(int priority, const char* tag, const char* line, void* ctx);

void trace(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Installs a capturing sink (nullptr removes it); the platform log still gets
// every line. Internal: not exported from the shared library.
void setTraceSink(TraceSink sink, void* ctx);

}  // namespace ovx::ble
