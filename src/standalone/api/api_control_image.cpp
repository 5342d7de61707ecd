// Image capture and the BMP file it may be written to.
#include "standalone/api/api_control_image.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/api/api_answer_forms.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr uint16_t kCmdCaptureFinger = 1009;
constexpr uint16_t kCmdCaptureImage = 1012;
constexpr uint32_t kCaptureFingerParameter = 500;
constexpr int kCaptureCapacity = 307220;
constexpr uint64_t kMaxBitmapBytes = 0xFFFFFFFFu - kBitmapPixelOffset;

void bitmapHeaders(uint8_t* h, uint32_t width, uint32_t height, uint32_t imageSize) {
  std::memset(h, 0, kBitmapPixelOffset);
  h[0] = 'B';
  h[1] = 'M';
  putU32le(h + 2, imageSize + kBitmapPixelOffset);
  putU32le(h + 10, kBitmapPixelOffset);
  uint8_t* info = h + 14;
  putU32le(info, 40);
  putU32le(info + 4, width);
  putU32le(info + 8, height);
  putU16le(info + 12, 1);
  putU16le(info + 14, 8);
  putU32le(info + 20, imageSize);
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = h + 54 + 4 * i;
    e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
  }
}

}  // namespace

int WriteBitmap(const uint8_t* data, int width, int height, const char* path) {
  if (data == nullptr || path == nullptr || width <= 0 || height <= 0) return 0;
  const uint64_t rowSize = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
  if (rowSize * static_cast<uint64_t>(height) > kMaxBitmapBytes) return 0;
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 0;
  uint8_t head[kBitmapPixelOffset];
  bitmapHeaders(head, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                static_cast<uint32_t>(rowSize * static_cast<uint64_t>(height)));
  bool ok = std::fwrite(head, 1, sizeof(head), f) == sizeof(head);
  std::vector<uint8_t> row(static_cast<size_t>(rowSize), 0);
  for (int y = 0; ok && y < height; ++y) {
    std::memcpy(row.data(), data + static_cast<size_t>(y) * static_cast<size_t>(width),
                static_cast<size_t>(width));
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    OVX_LOGW("bitmap %s not written\n", path);
    return 0;
  }
  return width * height;
}

}  // namespace ovx

using ovx::TerminalApi;

extern "C" {

// Command 1012 (whole image) or 1009 (the finger, parameter 500), with the
// caller's width as a further parameter when non-zero; the answer must be
// a whole image (else -2). `image` receives width x height bytes.
OVX_API int X_CaptureImage(void* handle, int full, int* width, int* height, void* image,
                           const char* path) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (width == nullptr || height == nullptr) return ovx::kApiBadArgument;
    std::vector<uint8_t> buffer(ovx::kCaptureCapacity, 0);
    int parameters = 0;
    uint16_t code = ovx::kCmdCaptureImage;
    if (full == 0) {
      code = ovx::kCmdCaptureFinger;
      ovx::putU32le(buffer.data(), ovx::kCaptureFingerParameter);
      parameters = 4;
    }
    if (*width != 0) {
      ovx::putU32le(buffer.data() + parameters, static_cast<uint32_t>(*width));
      parameters += 4;
    }
    const int32_t n =
        ovx::readData(api.engine, &code, buffer.data(), ovx::kCaptureCapacity, parameters,
                      static_cast<int>(api.blockSize), 2 * static_cast<int>(api.commandTimeoutMs));
    const uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    if (code != ovx::CMD_ACK_OK || n <= 0 ||
        !ovx::captureImageOf(buffer.data(), n, &w, &h, &pixels)) {
      if (code == ovx::CMD_ACK_OK) OVX_LOGW("capture answer of %d bytes is no whole image\n", n);
      return ovx::kApiNoAck;
    }
    *width = w;
    *height = h;
    if (image != nullptr)
      std::memcpy(image, pixels, static_cast<size_t>(w) * static_cast<size_t>(h));
    if (path != nullptr && ovx::WriteBitmap(pixels, w, h, path) == 0) return ovx::kApiNoAck;
    return ovx::kApiOk;
  });
}

}  // extern "C"
