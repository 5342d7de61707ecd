// The obfuscated "LZO1" file: magic "LZO1", the plain length (signed 32-bit
// little-endian), then a bufferEncrypt payload. Also a plain whole-file read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx {

constexpr std::size_t kLzoFileHeaderSize = 8;
// Largest plain content accepted, and the largest expansion over the payload.
constexpr std::int32_t kLzoFileMaxPlain = 0x500000;
constexpr std::int64_t kLzoFileMaxRatio = 500;

// Reads and decrypts an "LZO1" file. Returns a malloc'd buffer holding the
// plain content (release with free) and sets *outLen, or returns null with
// *outLen = 0 for a missing file, bad magic, a file under 9 bytes, a plain
// length that is negative, over the limits or not what decompression yields.
std::uint8_t* fileDecrypt(const char* path, std::size_t* outLen, const std::uint8_t* key,
                          std::size_t keyLen);

// Same check over a file image already in memory (the payload is masked in
// place, so `image` changes).
std::uint8_t* memoryDecrypt(std::uint8_t* image, std::size_t imageLen, std::size_t* outLen,
                            const std::uint8_t* key, std::size_t keyLen);

// Builds a file image: header plus bufferEncrypt payload (`plain` is changed
// by the key pass). Returns a malloc'd image and sets *imageLen, or null.
std::uint8_t* memoryEncrypt(std::uint8_t* plain, std::size_t plainLen, std::size_t* imageLen,
                            const std::uint8_t* key, std::size_t keyLen);

// Whole file into a malloc'd buffer (one spare NUL byte after the content);
// null when it can't be opened, read, or is too large for memory.
std::uint8_t* readWholeFile(const char* path, std::size_t* outLen);

// mode 1: fileDecrypt; any other mode: readWholeFile.
std::uint8_t* loadFileMem(const char* path, std::size_t* outLen, int mode, const std::uint8_t* key,
                          std::size_t keyLen);

}  // namespace ovx
