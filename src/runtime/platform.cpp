#include "runtime/platform.h"

#include <sys/select.h>
#include <sys/time.h>

#include <atomic>
#include <cstdio>

#include "runtime/log.h"

namespace ovx {

namespace {

uint32_t systemWallTicks() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u +
                               static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

std::atomic<WallTicksSource> gWallTicks{nullptr};

}  // namespace

uint32_t pd_get_ticks() {
  const WallTicksSource source = gWallTicks.load(std::memory_order_relaxed);
  return source != nullptr ? source() : systemWallTicks();
}

void setWallTicksSourceForTesting(WallTicksSource source) {
  gWallTicks.store(source, std::memory_order_relaxed);
}

int pd_msleep(int ms) {
  struct timeval tv;
  // For 1500 ms this gives 1 s and 500000 us, which keeps tv_usec below one second.
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return select(0, nullptr, nullptr, nullptr, &tv);
}

namespace {

constexpr int kDumpBytesPerLine = 16;

// One dump line for data[offset..offset+16) bounded by len.
void dumpLine(const unsigned char* data, int offset, int len) {
  char line[512];
  size_t pos = 0;
  auto put = [&](const char* fmt, unsigned value) {
    int n = std::snprintf(line + pos, sizeof line - pos, fmt, value);
    if (n > 0) pos += static_cast<size_t>(n);
    // snprintf returns the length it wanted, not the length written, so pos is clamped to stay
    // inside line.
    if (pos >= sizeof line) pos = sizeof line - 1;
  };
  put("%06x: ", static_cast<unsigned>(offset));
  for (int i = 0; i < kDumpBytesPerLine; ++i) {
    if (offset + i < len)
      put("%02x ", data[offset + i]);
    else
      put("   ", 0);
  }
  put("  ", 0);
  for (int i = 0; i < kDumpBytesPerLine && offset + i < len; ++i) {
    const unsigned char c = data[offset + i];
    line[pos++] = (c >= '!' && c <= '~') ? static_cast<char>(c) : '.';
  }
  line[pos] = '\0';
  OVX_LOGD("%s\n", line);
}

}  // namespace

void pd_dump(const char* title, const char* data, int len) {
  if (!logEnabled(LogLevel::Debug)) return;
  if (title != nullptr) OVX_LOGD("%s:%d\n", title, len);
  if (len <= 0 || data == nullptr) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (int offset = 0; offset < len; offset += kDumpBytesPerLine) {
    dumpLine(bytes, offset, len);
    // With len 20, offset 16 exceeds 4 and the loop ends here, before the next addition.
    if (offset > len - kDumpBytesPerLine) break;  // avoid int overflow near INT_MAX
  }
}

}  // namespace ovx
