// Answers whose form a terminal chooses: the capture image (bare or with
// a head) and the data-set answers of mobile attendance (one or two
// length-prefixed parts). Pure functions over received bytes.
#pragma once

#include <cstdint>

namespace ovx {

constexpr int kBareImageSize = 307200;  // 640 x 480, no head
constexpr int kImageHeadSize = 12;      // a word, width, height

// The image in an answer of `n` bytes: bare 640 x 480, or the head and
// exactly width x height pixels (both positive) after it.
bool captureImageOf(const uint8_t* answer, int32_t n, int* width, int* height,
                    const uint8_t** pixels);

constexpr int kMobileShortAnswer = -3;
constexpr int kMobileTooSmall = -101;

// The output of a data-set answer of `n` bytes: `twoParts` (a word not
// used, length and part 1, length and part 2 -> part 1, 0A 09 0D, part 2)
// or one part (length and bytes). 1 with *length set; -3 for an answer of
// 3 bytes or fewer or shorter than its lengths; -101 when the output
// (*needed bytes) exceeds `capacity`. Nothing is written past `capacity`.
int mobileAnswerOf(bool twoParts, const uint8_t* answer, int32_t n, char* out, int capacity,
                   int* length, uint64_t* needed);

}  // namespace ovx
