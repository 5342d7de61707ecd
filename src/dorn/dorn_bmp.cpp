// Base64 image descriptions ("Width:W Height:H Image:<Base64>") written as
// 8-bit grey bitmaps: file header, information header, a 256-entry grey
// palette, then the rows bottom-up as the image data holds them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_param.h"
#include "runtime/base64.h"
#include "runtime/log.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr uint32_t kPixelOffset = 14 + 40 + 256 * 4;  // 1078
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu;         // the header's size field

// The decimal number after `key`, or 0 when the key is missing or no digits follow.
uint64_t numberAfter(const char* text, const char* key) {
  const char* p = std::strstr(text, key);
  if (p == nullptr) return 0;
  p += std::strlen(key);
  while (*p == ' ') ++p;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > kMaxFileSize) return kMaxFileSize + 1;
  }
  return v;
}

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=' || c == '\r' || c == '\n' || c == ' ';
}

// The header fields: file header, information header and palette.
std::vector<uint8_t> headers(uint32_t width, uint32_t height, uint32_t stride) {
  std::vector<uint8_t> h(kPixelOffset, 0);
  h[0] = 'B';
  h[1] = 'M';
  putU32le(&h[2], stride * height + kPixelOffset);
  putU32le(&h[10], kPixelOffset);
  uint8_t* info = &h[14];
  putU32le(info, 40);
  putU32le(info + 4, width);
  putU32le(info + 8, height);
  putU16le(info + 12, 1);
  putU16le(info + 14, 8);
  putU32le(info + 32, 256);
  putU32le(info + 36, 256);
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = &h[54 + 4 * i];
    e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
  }
  return h;
}

// Writes the bitmap; pixels missing from the image data are zero.
bool writeBitmap(std::FILE* f, const std::vector<uint8_t>& head, const uint8_t* pixels,
                 size_t have, uint64_t need) {
  if (std::fwrite(head.data(), 1, head.size(), f) != head.size()) return false;
  const size_t take = have < need ? have : static_cast<size_t>(need);
  if (take > 0 && std::fwrite(pixels, 1, take, f) != take) return false;
  static const uint8_t zeros[4096] = {};
  for (uint64_t left = need - take; left > 0;) {
    const size_t n = left < sizeof zeros ? static_cast<size_t>(left) : sizeof zeros;
    if (std::fwrite(zeros, 1, n, f) != n) return false;
    left -= n;
  }
  return true;
}

}  // namespace

int dornBase64WriteToBmp(const char* description, const char* path) {
  if (description == nullptr) return kBmpBadDescription;
  const uint64_t width = numberAfter(description, "Width:");
  const uint64_t height = numberAfter(description, "Height:");
  const char* image = std::strstr(description, "Image:");
  if (width == 0 || height == 0 || image == nullptr) return kBmpBadDescription;
  // More than the file format can describe is refused.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return kBmpBadDescription;
  const uint64_t stride = (8 * width + 31) / 32 * 4;
  const uint64_t need = stride * height;  // below 2^63
  if (need > kMaxFileSize - kPixelOffset) return kBmpBadDescription;

  image += std::strlen("Image:");
  size_t textLen = 0;
  while (image[textLen] != '\0' && isBase64Char(image[textLen])) ++textLen;
  std::string text;
  std::vector<uint8_t> pixels;
  try {
    text.assign(image, textLen);
    pixels.resize(textLen / 4 * 3 + 3);
  } catch (const std::bad_alloc&) {
    return kBmpNoMemory;
  }
  const long decoded = base64Decode(text.c_str(), pixels.data(), pixels.size());
  const size_t have = decoded > 0 ? static_cast<size_t>(decoded) : 0;

  std::FILE* f = path != nullptr ? std::fopen(path, "w+b") : nullptr;
  if (f == nullptr) {
    OVX_LOGW("cannot open %s\n", path != nullptr ? path : "(null)");
    return ERR_CMD_WFILE_ERR;
  }
  const bool ok = writeBitmap(f, headers(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                         static_cast<uint32_t>(stride)),
                              pixels.data(), have, need);
  const bool closed = std::fclose(f) == 0;
  return ok && closed ? 1 : ERR_CMD_WFILE_ERR;
}

}  // namespace ovx
