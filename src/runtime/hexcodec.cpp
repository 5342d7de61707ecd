/*
 * Converts between bytes and digit pairs through caller-supplied buffers. The decoder checks while
 * it writes, so an error can leave partial output, whereas the encoder checks the room before its
 * first write.
 */
#include "runtime/hexcodec.h"

namespace ovx {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

long hexDecode(const char* text, std::uint8_t* out, std::size_t outCap) {
  if (text == nullptr || (out == nullptr && outCap > 0)) return kCodecIllegalChar;
  std::size_t written = 0;
  for (const char* p = text; *p != '\0'; p += 2) {
    const int hi = hexDigitValue(p[0]);
    if (hi < 0) return kCodecIllegalChar;
    // Tested before the loop steps by two, so p never jumps over the terminator.
    if (p[1] == '\0') return kCodecOddDigits;
    const int lo = hexDigitValue(p[1]);
    if (lo < 0) return kCodecIllegalChar;
    if (written == outCap) return kCodecNoRoom;
    // The first digit fills the upper four bits: "4F" gives 4 * 16 + 15 = 79.
    out[written++] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return static_cast<long>(written);
}

long hexEncode(const std::uint8_t* in, std::size_t len, char* out, std::size_t outCap) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (out == nullptr || (in == nullptr && len > 0)) return kCodecNoRoom;
  // The first test keeps 2 * len + 1 from wrapping, which would let a huge length pass the second.
  if (len >= static_cast<std::size_t>(-1) / 2 || outCap < 2 * len + 1) return kCodecNoRoom;
  for (std::size_t i = 0; i < len; ++i) {
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 0x0F];
  }
  out[2 * len] = '\0';
  return static_cast<long>(2 * len);
}

}  // namespace ovx
