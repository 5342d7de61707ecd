// C entry points of the codec family: thin wrappers over the internal
// functions, which internal code calls directly (several of these names,
// crc32 first of all, are also defined by other libraries in the process).
#include "ovx/codec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/base64.h"
#include "runtime/crc.h"
#include "runtime/devtime.h"
#include "runtime/devtime_version.h"
#include "runtime/file_codec.h"
#include "runtime/hexcodec.h"
#include "runtime/lzo_buffer.h"
#include "runtime/xor_mask.h"

namespace {

// A negative length counts as empty; a plain cast would turn -1 into the largest size_t.
std::size_t len(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// The caller vouches for the room (the documented contract of these calls).
constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

int toInt(long v) { return static_cast<int>(v); }

// Takes over buf, which must come from the malloc family, and passes it on to the caller. A buffer
// whose size does not fit an int is freed and reported as null with length 0.
unsigned char* loadResult(std::uint8_t* buf, std::size_t n, int* outLength) {
  if (buf != nullptr && n > static_cast<std::size_t>(INT32_MAX)) {
    std::free(buf);
    buf = nullptr;
    n = 0;
  }
  if (outLength != nullptr) *outLength = static_cast<int>(n);
  return buf;
}

}  // namespace

extern "C" {

unsigned short crc16_byte(unsigned short crc, unsigned char byte) { return ovx::crc16Byte(crc, byte); }

// Null data leaves the running value unchanged, so a null block in a chain of calls has no effect.
unsigned short crc16i(unsigned short crc, const void* data, int length) {
  return data ? ovx::crc16i(crc, data, len(length)) : crc;
}

unsigned short crc16(const void* data, int length) { return data ? ovx::crc16(data, len(length)) : 0; }

unsigned int crc32(const void* data, int length) { return data ? ovx::crc32(data, len(length)) : 0; }

int base64_encode(const unsigned char* input, int length, char* output) {
  if (output == nullptr) return 0;
  // Null input is encoded as an empty run: output receives just the NUL and the result is 0.
  if (input == nullptr) length = 0;
  // The limit is 1610612733 bytes, which encode to 2147483644 characters, still within an int.
  if (length > INT32_MAX / 4 * 3) return 0;  // the count would not fit the result
  const long n = ovx::base64Encode(input, len(length), output, kUnbounded);
  return n < 0 ? 0 : toInt(n);
}

int base64_decode(const char* text, unsigned char* output) {
  if (output == nullptr) return ovx::kCodecIllegalChar;
  return toInt(ovx::base64Decode(text, output, kUnbounded));
}

int NumOfHex(char c) { return ovx::hexDigitValue(c); }

int hex_decode(const char* text, unsigned char* output) {
  if (output == nullptr) return ovx::kCodecIllegalChar;
  return toInt(ovx::hexDecode(text, output, kUnbounded));
}

// The output comes first here but last in base64_encode, so the arguments change places.
int StringEncode(char* output, const char* input, int length) {
  return base64_encode(reinterpret_cast<const unsigned char*>(input), length, output);
}

int StringDecode(char* output, const char* input) {
  return base64_decode(input, reinterpret_cast<unsigned char*>(output));
}

// Null gives 0, which is also the code of midnight on 1 January 2000.
unsigned int EncodeTime(const struct tm* t) { return t ? ovx::encodeDevTime(*t) : 0; }

struct tm* DecodeTime(unsigned int t, struct tm* out) {
  if (out != nullptr) ovx::decodeDevTime(t, *out);
  return out;
}

// Expects tm_mon from 0 and tm_year since 1900, while EncodeTime takes months from 1, so the same
// struct gives different dates in the two.
int OldEncodeTime(const struct tm* t) { return t ? ovx::oldEncodeDevTime(*t) : 0; }

struct tm* OldDecodeTime(int t, struct tm* out) {
  if (out != nullptr) ovx::oldDecodeDevTime(t, *out);
  return out;
}

// The int is read as unsigned, so negative values are dates from 25 October 2066 on. The output
// must hold kDevTimeTextSize bytes; a null one is left alone and returned.
char* FmtTTime(int t, char* output) {
  ovx::formatDevTime(static_cast<std::uint32_t>(t), output, ovx::kDevTimeTextSize);
  return output;
}

// Fills the struct the C library's way, with months from 0 and years since 1900. That is the form
// OldEncodeTime takes; for EncodeTime the month must first be raised by one.
struct tm* GetTime(struct tm* out) {
  if (out != nullptr) ovx::currentLocalTime(*out);
  return out;
}

// No capacity comes from the caller, so output must have room for kCompactTimeTextSize bytes.
int checkTimeStr(const char* input, char* output) {
  return ovx::checkTimeText(input, output, ovx::kCompactTimeTextSize) ? 1 : 0;
}

// Character 17 is read after the conversion and only if it succeeded; otherwise the result is -1.
int ConvertMonth(char* version) { return ovx::convertVersionMonth(version) ? version[17] : -1; }

int xorEncode2(unsigned char* buffer, int length) {
  if (buffer == nullptr || length <= 0) return 0;
  ovx::xorPositionMask(buffer, len(length));
  return length;
}

void xorEncode(unsigned char* buffer, int length, const unsigned char* key, int keyLength) {
  ovx::xorKey(buffer, len(length), key, len(keyLength));
}

int bufferEncrypt(unsigned char* input, int length, unsigned char* output, int capacity,
                  const unsigned char* key, int keyLength) {
  // Negative sizes are refused here because len() would turn them into 0 and pass them on as empty
  // buffers. A negative keyLength does become 0.
  if (length < 0 || capacity < 0) return ovx::kLzoInvalidArgument;
  return ovx::bufferEncrypt(input, len(length), output, len(capacity), key, len(keyLength));
}

int bufferDecrypt(unsigned char* input, int length, unsigned char* output, int capacity,
                  const unsigned char* key, int keyLength) {
  if (length < 0 || capacity < 0) return ovx::kLzoInvalidArgument;
  return ovx::bufferDecrypt(input, len(length), output, len(capacity), key, len(keyLength));
}

// The caller owns the returned buffer and releases it with free. Starting n at 0 makes the
// reported length 0 when the call fails without setting it.
unsigned char* fileDecrypt(const char* path, int* outLength, const unsigned char* key, int keyLength) {
  std::size_t n = 0;
  std::uint8_t* buf = ovx::fileDecrypt(path, &n, key, len(keyLength));
  return loadResult(buf, n, outLength);
}

// Ownership and the int size limit are those of fileDecrypt, as both end in loadResult; mode is
// passed through unchecked.
unsigned char* loadFileMem(const char* path, int* outLength, int mode, const unsigned char* key,
                           int keyLength) {
  std::size_t n = 0;
  std::uint8_t* buf = ovx::loadFileMem(path, &n, mode, key, len(keyLength));
  return loadResult(buf, n, outLength);
}

}  // extern "C"
