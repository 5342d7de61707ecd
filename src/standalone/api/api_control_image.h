// Fingerprint images: 8-bit grey values row by row, written as a BMP file.
#pragma once

#include <cstdint>

namespace ovx {

constexpr uint32_t kBitmapPixelOffset = 14 + 40 + 256 * 4;  // 1078

// The BMP file: file header, information header, a 256-entry grey
// palette, then the rows as given, each padded to a multiple of 4 bytes.
// width x height, or 0 when the file cannot be opened or written (or the
// sizes are not positive).
int WriteBitmap(const uint8_t* data, int width, int height, const char* path);

}  // namespace ovx
