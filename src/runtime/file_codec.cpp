/*
 * Packs and unpacks an image made of an 8-byte header and a compressed, masked payload, and reads
 * plain files whole. Both decoding paths, from disk and from memory, pass through checkHeader
 * before any output is allocated and then share decryptPayload. The encoder writes the same
 * layout. Returned buffers come from malloc and belong to the caller, while the input file and the
 * payload copy are released here on success and failure alike.
 */
#include "runtime/file_codec.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/lzo_buffer.h"

namespace ovx {
namespace {

constexpr char kMagic[4] = {'L', 'Z', 'O', '1'};

std::int32_t getI32le(const std::uint8_t* p) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  // Values above 0x7FFFFFFF are shifted down by 2^32 in 64 bits, so the narrowing cast always gets
  // a value that fits: 0xFFFFFFFF becomes -1.
  return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v)
                          : static_cast<std::int32_t>(static_cast<std::int64_t>(v) - 0x100000000LL);
}

void putU32le(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Closes the file on every path out of a scope.
struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f != nullptr) std::fclose(f);
  }
};

// File size, or -1 when unknown or beyond what a buffer can hold.
long long fileSize(std::FILE* f) {
  struct stat st;
  // Only a regular file has a size that tells how much can be read; pipes and devices are turned
  // away.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return -1;
  const auto size = static_cast<unsigned long long>(st.st_size);
  // Staying below half the range also keeps the len + 1 in readWholeFile from wrapping.
  if (size >= std::numeric_limits<std::size_t>::max() / 2) return -1;
  return static_cast<long long>(size);
}

bool readExact(std::FILE* f, std::uint8_t* buf, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    const std::size_t n = std::fread(buf + done, 1, len - done, f);
    // fread may deliver less than asked, so the loop goes on until it yields nothing, which means
    // end of file or an error. A zero length succeeds without reading.
    if (n == 0) return false;
    done += n;
  }
  return true;
}

// Checks the header against the payload length; returns the plain length or
// -1. A payload longer than any LZO1X stream of the plain length (with a wide
// margin) is inconsistent and refused before it is read into memory.
long checkHeader(const std::uint8_t* header, std::size_t payloadLen) {
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return -1;
  const std::int32_t plain = getI32le(header + 4);
  if (plain < 0 || plain > kLzoFileMaxPlain) return -1;
  // Bounds the allocation a small input can request: a 10-byte payload may claim at most 5000
  // plain bytes. The product is formed in 64 bits so it doesn't overflow a 32-bit type.
  if (static_cast<std::int64_t>(plain) > kLzoFileMaxRatio * static_cast<std::int64_t>(payloadLen)) return -1;
  const auto plainLen = static_cast<std::size_t>(plain);
  // For 1600 plain bytes the worst case is 1600 + 100 + 67 = 1767, so payloads up to 3367 bytes
  // pass.
  if (payloadLen > lzoWorstCase(plainLen) + plainLen) return -1;
  return plain;
}

// Decrypts the payload (masked in place) into a new buffer of exactly `plain`
// bytes; null unless decompression yields that many.
std::uint8_t* decryptPayload(std::uint8_t* payload, std::size_t payloadLen, std::size_t plain,
                             std::size_t* outLen, const std::uint8_t* key, std::size_t keyLen) {
  // malloc(0) may return null, which callers would take for a failure, so empty content still gets
  // one byte.
  auto* out = static_cast<std::uint8_t*>(std::malloc(plain > 0 ? plain : 1));
  if (out == nullptr) return nullptr;
  const int rc = bufferDecrypt(payload, payloadLen, out, plain, key, keyLen);
  // The capacity equals the declared length, so a longer stream already fails as an overrun; this
  // comparison catches a shorter one.
  if (rc < 0 || static_cast<std::size_t>(rc) != plain) {
    std::free(out);
    return nullptr;
  }
  *outLen = plain;
  return out;
}

}  // namespace

std::uint8_t* fileDecrypt(const char* path, std::size_t* outLen, const std::uint8_t* key,
                          std::size_t keyLen) {
  std::size_t ignored = 0;
  if (outLen == nullptr) outLen = &ignored;
  *outLen = 0;
  if (path == nullptr) return nullptr;
  FileCloser file{std::fopen(path, "rb")};
  if (file.f == nullptr) return nullptr;
  const long long size = fileSize(file.f);
  // Also covers the -1 of an unknown size, and leaves at least one payload byte, so the
  // subtraction below can't wrap.
  if (size <= static_cast<long long>(kLzoFileHeaderSize)) return nullptr;
  std::uint8_t header[kLzoFileHeaderSize];
  if (!readExact(file.f, header, sizeof header)) return nullptr;
  const auto payloadLen = static_cast<std::size_t>(size) - kLzoFileHeaderSize;
  const long plain = checkHeader(header, payloadLen);
  if (plain < 0) return nullptr;
  auto* payload = static_cast<std::uint8_t*>(std::malloc(payloadLen));
  if (payload == nullptr) return nullptr;
  std::uint8_t* out = nullptr;
  // After a short read out stays null and *outLen stays 0, and the payload is still freed below.
  if (readExact(file.f, payload, payloadLen)) {
    out = decryptPayload(payload, payloadLen, static_cast<std::size_t>(plain), outLen, key, keyLen);
  }
  std::free(payload);
  return out;
}

std::uint8_t* memoryDecrypt(std::uint8_t* image, std::size_t imageLen, std::size_t* outLen,
                            const std::uint8_t* key, std::size_t keyLen) {
  std::size_t ignored = 0;
  if (outLen == nullptr) outLen = &ignored;
  *outLen = 0;
  if (image == nullptr || imageLen <= kLzoFileHeaderSize) return nullptr;
  const std::size_t payloadLen = imageLen - kLzoFileHeaderSize;
  const long plain = checkHeader(image, payloadLen);
  if (plain < 0) return nullptr;
  // The result is a separate buffer, so the image stays with the caller and may be freed
  // independently.
  return decryptPayload(image + kLzoFileHeaderSize, payloadLen, static_cast<std::size_t>(plain), outLen,
                        key, keyLen);
}

std::uint8_t* memoryEncrypt(std::uint8_t* plain, std::size_t plainLen, std::size_t* imageLen,
                            const std::uint8_t* key, std::size_t keyLen) {
  if (imageLen == nullptr || (plain == nullptr && plainLen > 0) ||
      plainLen > static_cast<std::size_t>(kLzoFileMaxPlain)) {
    return nullptr;
  }
  // Room for the worst case lets the compressor write straight into the image instead of going
  // through a scratch buffer.
  const std::size_t cap = kLzoFileHeaderSize + lzoWorstCase(plainLen);
  auto* image = static_cast<std::uint8_t*>(std::malloc(cap));
  if (image == nullptr) return nullptr;
  const int rc = bufferEncrypt(plain, plainLen, image + kLzoFileHeaderSize, cap - kLzoFileHeaderSize, key,
                               keyLen);
  if (rc < 0) {
    std::free(image);
    return nullptr;
  }
  std::memcpy(image, kMagic, sizeof kMagic);
  // Stores the plain length, not the compressed one; a reader derives the latter from the image
  // size minus the header.
  putU32le(image + 4, static_cast<std::uint32_t>(plainLen));
  *imageLen = kLzoFileHeaderSize + static_cast<std::size_t>(rc);
  return image;
}

std::uint8_t* readWholeFile(const char* path, std::size_t* outLen) {
  std::size_t ignored = 0;
  if (outLen == nullptr) outLen = &ignored;
  *outLen = 0;
  if (path == nullptr) return nullptr;
  FileCloser file{std::fopen(path, "rb")};
  if (file.f == nullptr) return nullptr;
  const long long size = fileSize(file.f);
  if (size < 0) return nullptr;
  const auto len = static_cast<std::size_t>(size);
  auto* buf = static_cast<std::uint8_t*>(std::malloc(len + 1));
  if (buf == nullptr) return nullptr;
  if (!readExact(file.f, buf, len)) {
    std::free(buf);
    return nullptr;
  }
  // The spare byte lets text content be used as a C string; it isn't counted in *outLen, and an
  // empty file gives a non-null buffer with length 0.
  buf[len] = 0;
  *outLen = len;
  return buf;
}

std::uint8_t* loadFileMem(const char* path, std::size_t* outLen, int mode, const std::uint8_t* key,
                          std::size_t keyLen) {
  if (mode == 1) return fileDecrypt(path, outLen, key, keyLen);
  return readWholeFile(path, outLen);
}

}  // namespace ovx
