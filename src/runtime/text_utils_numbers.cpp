// Number, address and byte-text helpers.
#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/text_utils.h"

namespace ovx {

namespace {

// Converts between text and numbers, addresses or raw bytes, and adds bounded copy and compare
// helpers. The dotted, colon and dash formats share parseFields, which walks the text once and
// fills a local array of the caller; that array reaches `out` only after the whole text has
// passed, so a failed parse leaves `out` untouched. Failure is reported as -1, as the caller's
// default in strToInt, or as 0 by the hex and MAC writers. No state is kept between calls.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int decDigit(char c) { return (c >= '0' && c <= '9') ? c - '0' : -1; }

// Parses `fields` values separated by `sep`, each in `base` (digits by
// `digit`). Values at or above `limit` are marked in `big` (or fail when big
// is null). An empty field counts as 0. Returns false on any other text.
bool parseFields(const char* text, char sep, int fields, int base, int (*digit)(char), unsigned limit,
                 unsigned char* out, bool* big) {
  if (text == nullptr) return false;
  const char* p = text;
  for (int f = 0; f < fields; ++f) {
    unsigned v = 0;
    bool over = false;
    for (; *p != '\0' && *p != sep; ++p) {
      const int d = digit(*p);
      if (d < 0) return false;
      v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
      // With base 16 and limit 256, v never exceeds 256 * 16 + 15 = 4111, so it cannot wrap. Once
      // clamped, any further digit keeps it at or above the limit.
      if (v >= limit) {
        over = true;
        v = limit;  // keeps the value bounded however many digits follow
      }
    }
    if (over && big == nullptr) return false;
    if (big != nullptr) big[f] = over;
    out[f] = over ? 0 : static_cast<unsigned char>(v);
    // Separators are required between fields but not after the last: "1..3.4" gives 1, 0, 3, 4,
    // while "1.2.3.4." stops at the final dot and fails.
    if (f + 1 < fields) {
      if (*p != sep) return false;
      ++p;
    }
  }
  return *p == '\0';
}

}  // namespace

int strToU32(const char* text, uint32_t* out) {
  if (text == nullptr || out == nullptr) return -1;
  // Hex needs a lowercase x and lowercase digits. "0X1F" is read as decimal and fails at the X.
  const bool hex = text[0] == '0' && text[1] == 'x';
  const char* p = hex ? text + 2 : text;
  if (hex && *p == '\0') return -1;
  uint64_t v = 0;
  for (; *p != '\0'; ++p) {
    int d = -1;
    if (hex) {
      d = (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10 : decDigit(*p);
    } else {
      d = decDigit(*p);
    }
    if (d < 0) return -1;
    v = v * (hex ? 16u : 10u) + static_cast<unsigned>(d);
    // Tested after every digit, so v is at most 32 bits wide before the next multiplication and
    // the 64-bit product cannot wrap.
    if (v > 0xFFFFFFFFull) return -1;
  }
  *out = static_cast<uint32_t>(v);
  return 0;
}

int strToInt(const char* text, int defaultValue) {
  if (text == nullptr) return defaultValue;
  const char* p = text;
  while (*p == ' ') ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  while (*p == ' ') ++p;
  long long v = 0;
  int digits = 0;
  for (; decDigit(*p) >= 0; ++p, ++digits) {
    v = v * 10 + decDigit(*p);
    // One more than INT_MAX is let through here because the sign is applied later: "-2147483648"
    // is valid, and the same digits without the minus fail the final range check.
    if (v > static_cast<long long>(INT_MAX) + 1) return defaultValue;
  }
  // A space ends the number and the rest is ignored: "12 abc" gives 12, but "12abc" gives the
  // default.
  if (digits == 0 || (*p != '\0' && *p != ' ')) return defaultValue;
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return defaultValue;
  return static_cast<int>(v);
}

int strToIp(const char* text, unsigned char* out) {
  unsigned char b[4];
  if (out == nullptr || !parseFields(text, '.', 4, 10, decDigit, 256, b, nullptr)) return -1;
  std::memcpy(out, b, sizeof b);
  return 0;
}

int strToMac(const char* text, unsigned char* out) {
  unsigned char b[6];
  if (out == nullptr || !parseFields(text, ':', 6, 16, hexDigit, 256, b, nullptr)) return -1;
  std::memcpy(out, b, sizeof b);
  return 0;
}

int strKeyCard(const char* text, unsigned char* out) {
  unsigned char b[6];
  bool big[6] = {};
  // Passing `big` makes a field of 256 or more acceptable: it is stored as 0 and flagged.
  // "100-1-2-3-4-5" yields 0, 1, 2, 3, 4, 5 with one flag set.
  if (out == nullptr || !parseFields(text, '-', 6, 16, hexDigit, 256, b, big)) return -1;
  int bigCount = 0;
  for (bool x : big) bigCount += x ? 1 : 0;
  if (bigCount > 4) return -1;
  std::memcpy(out, b, sizeof b);
  return 0;
}

int generateMacBySn(const unsigned char* prefix, uint32_t serial, char* dst) {
  if (prefix == nullptr || dst == nullptr) return 0;
  // 17 characters plus the terminator fill the 18 bytes. Only the low 24 bits of the serial are
  // used, so 0x01020304 ends in 02:03:04.
  return std::snprintf(dst, 18, "%02X:%02X:%02X:%02X:%02X:%02X", prefix[0], prefix[1], prefix[2],
                       (serial >> 16) & 0xFFu, (serial >> 8) & 0xFFu, serial & 0xFFu);
}

int decode16(const char* hex, unsigned char* dst) {
  if (hex == nullptr || dst == nullptr) return 0;
  int n = 0;
  for (const char* p = hex; *p != '\0'; p += 2) {
    const int hi = hexDigit(p[0]);
    const int lo = hexDigit(p[1]);  // p[1] is at worst the terminator
    // An odd digit count fails here on the terminator, so the step of two cannot jump past it.
    // Bytes decoded earlier stay in dst although 0 is returned.
    if (hi < 0 || lo < 0) return 0;
    dst[n++] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return n;
}

int encodeHex(char* dst, const unsigned char* bytes, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  // dst needs 2 * count + 1 bytes; null `bytes` gives an empty string.
  if (dst == nullptr) return 0;
  int n = 0;
  for (int i = 0; bytes != nullptr && i < count; ++i) {
    dst[n++] = kDigits[bytes[i] >> 4];
    dst[n++] = kDigits[bytes[i] & 0x0F];
  }
  dst[n] = '\0';
  return n;
}

char* nStrCpy(char* dst, const char* src, int n) {
  if (dst == nullptr || src == nullptr) return dst;
  // No terminator is written, so dst keeps its old content after the copied characters.
  for (int i = 0; i < n && src[i] != '\0'; ++i) dst[i] = src[i];
  return dst;
}

int nStrCmp(const char* a, const char* b, int n) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? 1 : -1);
  for (int i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    // The sign is the reverse of strcmp: "b" against "a" gives -1. The null handling above follows
    // the same order, with null as the smallest value.
    if (ca != cb) return ca > cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

int nMemCmp(const void* a, const void* b, int n) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? 1 : -1);
  const auto* pa = static_cast<const unsigned char*>(a);
  const auto* pb = static_cast<const unsigned char*>(b);
  // Unlike nStrCmp, a zero byte does not end the comparison.
  for (int i = 0; i < n; ++i) {
    if (pa[i] != pb[i]) return pa[i] > pb[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace ovx
