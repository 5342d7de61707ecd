#include "standalone/api/api_answer_forms.h"

#include <cstring>

#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr int kBareWidth = 640, kBareHeight = 480;
constexpr uint8_t kPartSeparator[3] = {0x0A, 0x09, 0x0D};

}  // namespace

bool captureImageOf(const uint8_t* answer, int32_t n, int* width, int* height,
                    const uint8_t** pixels) {
  if (answer == nullptr) return false;
  if (n == kBareImageSize) {
    *width = kBareWidth;
    *height = kBareHeight;
    *pixels = answer;
    return true;
  }
  if (n < kImageHeadSize) return false;
  const auto w = static_cast<int32_t>(getU32le(answer + 4));
  const auto h = static_cast<int32_t>(getU32le(answer + 8));
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h != static_cast<int64_t>(n) - kImageHeadSize)
    return false;
  *width = w;
  *height = h;
  *pixels = answer + kImageHeadSize;
  return true;
}

int mobileAnswerOf(bool twoParts, const uint8_t* p, int32_t n, char* out, int capacity, int* length,
                   uint64_t* needed) {
  *needed = 0;
  if (p == nullptr || n <= 3) return kMobileShortAnswer;
  const auto total = static_cast<uint64_t>(n);
  const uint64_t room = capacity > 0 ? static_cast<uint64_t>(capacity) : 0;
  if (!twoParts) {
    const uint64_t size = getU32le(p);
    if (4 + size > total) return kMobileShortAnswer;
    *needed = size;
    if (size > room) return kMobileTooSmall;
    if (size > 0) std::memcpy(out, p + 4, static_cast<size_t>(size));
    *length = static_cast<int>(size);
    return 1;
  }
  if (total < 12) return kMobileShortAnswer;
  const uint64_t first = getU32le(p + 4);
  if (12 + first > total) return kMobileShortAnswer;
  const uint64_t second = getU32le(p + 8 + first);
  if (12 + first + second > total) return kMobileShortAnswer;
  const uint64_t size = first + sizeof(kPartSeparator) + second;
  *needed = size;
  if (size > room) return kMobileTooSmall;
  std::memcpy(out, p + 8, static_cast<size_t>(first));
  std::memcpy(out + first, kPartSeparator, sizeof(kPartSeparator));
  if (second > 0)
    std::memcpy(out + first + sizeof(kPartSeparator), p + 12 + first, static_cast<size_t>(second));
  *length = static_cast<int>(size);
  return 1;
}

}  // namespace ovx
