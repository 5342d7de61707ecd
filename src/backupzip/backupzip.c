/* The backup compressor "backbin.qdl": the terminal API's backup image
   written compressed to an open file descriptor, and read back.

   File format (all numbers little-endian), a 32-byte header then the body:
     0  8 bytes  magic "OVXBKUP\0"
     8  u16      format version, 1
    10  u16      method: 0 stored, 1 LZO1X-1
    12  u32      image length (bytes after expansion), 1 .. 0x4600000
    16  u32      body length (bytes after the header)
    20  u32      CRC-32 of the image (the zlib/IEEE polynomial)
    24  u32      CRC-32 of header bytes 0-23
    28  u32      reserved, 0
   The body is the image itself (method 0) or one LZO1X-1 block of it
   (method 1, used when it is smaller). Reading checks every field, expands
   with the bounded decompressor and compares length and CRC-32 before it
   reports the image. */
#include <errno.h>
#include <lzo/lzo1x.h>
#include <lzo/lzoconf.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define BK_API __attribute__((visibility("default")))

enum {
  kHeaderSize = 32,
  kFormatVersion = 1,
  kMethodStored = 0,
  kMethodLzo = 1,
  kMaxImage = 0x4600000
};
static const unsigned char kMagic[8] = {'O', 'V', 'X', 'B', 'K', 'U', 'P', 0};

static void put16(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}
static void put32(unsigned char* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}
static uint32_t get16(const unsigned char* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t get32(const unsigned char* p) { return get16(p) | get16(p + 2) << 16; }

static uint32_t crc32Of(const unsigned char* p, size_t n) {
  return (uint32_t)lzo_crc32(lzo_crc32(0, NULL, 0), p, (lzo_uint)n);
}

static int writeAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return 0;
    p += w;
    n -= (size_t)w;
  }
  return 1;
}

static int readAll(int fd, unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    p += r;
    n -= (size_t)r;
  }
  return 1;
}

/* Writes the image data[0..*length) to the file open as `target`. Non-zero
   when all of it was written. */
BK_API int CompressItToFile(const void* data, int target, int* length) {
  if (data == NULL || length == NULL || *length <= 0 || *length > kMaxImage || target < 0)
    return 0;
  if (lzo_init() != LZO_E_OK) return 0;
  const size_t n = (size_t)*length;
  unsigned char* body = malloc(n + n / 16 + 64 + 3);
  void* work = malloc(LZO1X_1_MEM_COMPRESS);
  int ok = 0;
  if (body != NULL && work != NULL) {
    lzo_uint packed = 0;
    uint32_t method = kMethodStored;
    const unsigned char* out = data;
    size_t outLength = n;
    if (lzo1x_1_compress(data, (lzo_uint)n, body, &packed, work) == LZO_E_OK && packed < n) {
      method = kMethodLzo;
      out = body;
      outLength = packed;
    }
    unsigned char header[kHeaderSize] = {0};
    memcpy(header, kMagic, sizeof(kMagic));
    put16(header + 8, kFormatVersion);
    put16(header + 10, method);
    put32(header + 12, (uint32_t)n);
    put32(header + 16, (uint32_t)outLength);
    put32(header + 20, crc32Of(data, n));
    put32(header + 24, crc32Of(header, 24));
    ok = writeAll(target, header, sizeof(header)) && writeAll(target, out, outLength);
  }
  free(work);
  free(body);
  return ok;
}

/* Reads an image written by CompressItToFile from the file open as
   `source` into buffer[0..*capacity). The image length, or 0 when the file
   is not such an image, is damaged or does not fit. */
BK_API int ExpandItFromFile(int source, void* buffer, int* capacity) {
  if (buffer == NULL || capacity == NULL || *capacity <= 0 || source < 0) return 0;
  if (lzo_init() != LZO_E_OK) return 0;
  unsigned char header[kHeaderSize];
  if (!readAll(source, header, sizeof(header))) return 0;
  if (memcmp(header, kMagic, sizeof(kMagic)) != 0 || get16(header + 8) != kFormatVersion ||
      get32(header + 24) != crc32Of(header, 24) || get32(header + 28) != 0)
    return 0;
  const uint32_t method = get16(header + 10);
  const uint32_t imageLength = get32(header + 12), bodyLength = get32(header + 16);
  if (imageLength == 0 || imageLength > kMaxImage || imageLength > (uint32_t)*capacity) return 0;
  if (method == kMethodStored ? bodyLength != imageLength
                              : method != kMethodLzo || bodyLength == 0 || bodyLength >= imageLength)
    return 0;
  unsigned char* body = malloc(bodyLength);
  if (body == NULL) return 0;
  int result = 0;
  if (readAll(source, body, bodyLength)) {
    lzo_uint out = imageLength;
    int ok;
    if (method == kMethodStored) {
      memcpy(buffer, body, bodyLength);
      ok = 1;
    } else {
      ok = lzo1x_decompress_safe(body, bodyLength, buffer, &out, NULL) == LZO_E_OK &&
           out == imageLength;
    }
    if (ok && crc32Of(buffer, imageLength) == get32(header + 20)) result = (int)imageLength;
  }
  free(body);
  return result;
}
