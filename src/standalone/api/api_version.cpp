#include "standalone/api/api_version.h"

#include <cstring>

#include "runtime/devtime_version.h"

namespace ovx {

namespace {

constexpr size_t kShortCompare = 9;
constexpr size_t kLongCompare = 18;

// Compares n bytes of the version with n bytes of `other`; `other` is read
// no further than its zero (a shorter text compares as zero-padded).
int compareVersion(const char* version, const char* other, size_t n) {
  unsigned char padded[kLongCompare] = {};
  std::memcpy(padded, other, strnlen(other, n));
  return std::memcmp(version, padded, n);
}

}  // namespace

bool firmwareOlderThan(const TerminalApi& api, const char* threshold) {
  return compareVersion(api.firmwareVersion, threshold, kShortCompare) < 0;
}

bool firmwareAfterNewNonTft(const TerminalApi& api) {
  return compareVersion(api.firmwareVersion, kVersionNewNonTft, kLongCompare) > 0;
}

void normaliseFirmwareVersion(char* version) { convertVersionMonth(version); }

}  // namespace ovx
