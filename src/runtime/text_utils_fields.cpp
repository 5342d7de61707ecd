// Fixed-width text and ":"-separated value lists.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/text_utils.h"

namespace ovx {

namespace {

// Nineteen decimal digits always fit in uint64_t, so the sum in strValue cannot wrap. Hex reading
// shares the limit, but only its last 16 digits fit in 64 bits.
constexpr int kValueDigitsMax = 19;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Start index of field n (after the n-th ':'), or -1.
int fieldStart(const char* list, int n) {
  // For "a:b:c" and n = 2 the scan passes two colons and returns 4. In "a:" field 1 exists and is
  // empty, so the result is 2, the index of the zero byte, and not -1.
  if (list == nullptr || n < 0) return -1;
  int i = 0;
  for (int seen = 0; seen < n; ++i) {
    if (list[i] == '\0') return -1;
    if (list[i] == ':') ++seen;
  }
  return i;
}

// Writes src (outer spaces dropped, cut to width) into width spaces at the
// offset chosen by `place` from the free room.
template <typename Place>
char* padInto(char* dst, int width, const char* src, Place place) {
  if (dst == nullptr) return nullptr;
  if (width < 0) width = 0;
  // dst is blanked before src is read, so the two must not overlap. dst needs width + 1 bytes.
  std::memset(dst, ' ', static_cast<size_t>(width));
  dst[width] = '\0';
  if (src == nullptr) return dst;
  const char* b = src;
  while (*b == ' ') ++b;
  const char* e = b + std::strlen(b);
  while (e > b && e[-1] == ' ') --e;
  size_t len = static_cast<size_t>(e - b);
  // Text that is too long keeps its beginning and loses its end.
  if (len > static_cast<size_t>(width)) len = static_cast<size_t>(width);
  std::memcpy(dst + place(static_cast<size_t>(width) - len), b, len);
  return dst;
}

}  // namespace

// Only the space character is trimmed; tabs and line breaks stay.
char* trimRightStr(char* text) {
  if (text == nullptr) return nullptr;
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') --len;
  text[len] = '\0';
  return text;
}

char* trimLeftStr(char* text) {
  if (text == nullptr) return nullptr;
  size_t lead = 0;
  while (text[lead] == ' ') ++lead;
  // The ranges overlap, hence memmove; the extra 1 moves the zero byte along.
  if (lead != 0) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
  return text;
}

// Trimming the right end first leaves less text to move. Null passes through both calls.
char* trimStr(char* text) { return trimLeftStr(trimRightStr(text)); }

char* padRightStr(char* dst, int width, const char* src) {
  // Putting all free room in front aligns the text to the right: "ab" in width 5 becomes three
  // spaces and "ab".
  return padInto(dst, width, src, [](size_t room) { return room; });
}

char* padCenterStr(char* dst, int width, const char* src) {
  // Odd room leaves the extra space on the right: "ab" in width 5 starts at 3 / 2 = 1.
  return padInto(dst, width, src, [](size_t room) { return room / 2; });
}

char* pad0Num(char* dst, int width, int value) {
  if (dst == nullptr) return nullptr;
  // The width is a minimum that includes the sign: -42 in width 5 gives "-0042", and longer
  // numbers are written whole.
  std::sprintf(dst, "%0*d", width < 0 ? 0 : width, value);
  return dst;
}

long long strValue(const char* text, int* stop) {
  int i = 0;
  uint64_t v = 0;
  if (text != nullptr) {
    while (text[i] == ' ') ++i;
    // A sign is not accepted, so "-5" gives 0 with stop 0. Skipped spaces count in stop: " 12a"
    // gives 12 with stop 3.
    for (int digits = 0; digits < kValueDigitsMax && text[i] >= '0' && text[i] <= '9'; ++digits, ++i) {
      v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    }
  }
  if (stop != nullptr) *stop = i;
  return static_cast<long long>(v);
}

long long hexStrValue(const char* text, int* stop) {
  int i = 0;
  uint64_t v = 0;
  if (text != nullptr) {
    // Unlike strValue this skips no leading spaces. A "0x" prefix is not understood: "0x1F" gives
    // 0 with stop 1. The zero byte is no hex digit, so it ends the loop.
    for (; i < kValueDigitsMax && hexDigit(text[i]) >= 0; ++i) {
      v = (v << 4) | static_cast<uint64_t>(hexDigit(text[i]));
    }
  }
  if (stop != nullptr) *stop = i;
  return static_cast<long long>(v);
}

char hexStrToInt(const char* text, int* out) {
  int stop = 0;
  const long long v = hexStrValue(text, &stop);
  // Keeps the low 32 bits, so "FFFFFFFF" gives -1.
  if (out != nullptr) *out = static_cast<int>(static_cast<uint32_t>(v));
  return text != nullptr ? text[stop] : '\0';
}

int hex2Char(const char* text) {
  if (text == nullptr) return -1;
  const char c = *text;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty fields count here: field 1 of "a::b" is empty and field 2 is "b". A missing field also
// gives an empty text and 0. The scan limit runs from the start of the list, not of the field.
int copyFieldFrom(char* dst, const char* list, int n) {
  if (dst == nullptr) return 0;
  int len = 0;
  if (list != nullptr && n >= 0) {
    int field = 0;
    for (int i = 0; i < kFieldScanMax && list[i] != '\0'; ++i) {
      if (list[i] == ':') {
        if (field == n) break;
        ++field;
      } else if (field == n) {
        dst[len++] = list[i];
      }
    }
  }
  dst[len] = '\0';
  return len;
}

// Counts only fields with text, so "a::b:" gives 2. The result is therefore no upper bound for the
// field numbers of copyFieldFrom unless the list is packed and has no leading colon.
int countFields(const char* list) {
  if (list == nullptr) return 0;
  int n = 0;
  bool inField = false;
  for (; *list != '\0'; ++list) {
    if (*list == ':') {
      inField = false;
    } else if (!inField) {
      inField = true;
      ++n;
    }
  }
  return n;
}

namespace {

long long valueOfField(const char* list, int n, int* stop, long long (*parse)(const char*, int*)) {
  const int start = fieldStart(list, n);
  if (start < 0) {
    // A missing field reports the end of the list as the stop.
    if (stop != nullptr) *stop = list != nullptr ? static_cast<int>(std::strlen(list)) : 0;
    return 0;
  }
  int used = 0;
  const long long v = parse(list + start, &used);
  // parse counts from the field's start, so that start is added back: field 1 of "12:34:5" starts
  // at 3, uses 2 characters and stops at 5.
  if (stop != nullptr) *stop = start + used;
  return v;
}

}  // namespace

long long intValueFrom(const char* list, int n, int* stop) { return valueOfField(list, n, stop, strValue); }

long long hexValueFrom(const char* list, int n, int* stop) {
  return valueOfField(list, n, stop, hexStrValue);
}

int packFields(char* list) {
  if (list == nullptr) return 0;
  size_t w = 0;
  for (size_t r = 0; list[r] != '\0'; ++r) {
    // Compares with the last character written, and w never passes r, so packing in place works. A
    // leading colon survives: "::a::b:" becomes ":a:b" once the final colon is dropped below.
    if (list[r] == ':' && w > 0 && list[w - 1] == ':') continue;
    list[w++] = list[r];
  }
  if (w > 0 && list[w - 1] == ':') --w;
  list[w] = '\0';
  return static_cast<int>(w);
}

int saveIntList(char* dst, const int* values, int count, int emptyValue, bool pack) {
  if (dst == nullptr) return 0;
  int len = 0;
  for (int i = 0; values != nullptr && i < count; ++i) {
    if (i > 0) dst[len++] = ':';
    // A value equal to emptyValue leaves its field empty: 1, -1, 3 with emptyValue -1 gives
    // "1::3". Packing makes that "1:3", and the later values then change field number.
    if (values[i] != emptyValue) len += std::sprintf(dst + len, "%d", values[i]);
  }
  dst[len] = '\0';
  return pack ? packFields(dst) : len;
}

int searchIndex(const char* const* texts, const char* text, int count) {
  if (texts == nullptr || text == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    if (texts[i] != nullptr && std::strcmp(texts[i], text) == 0) return i;
  }
  return -1;
}

char* getEnvFilePath(const char* variable, const char* file, char* dst, size_t dstSize) {
  if (dst == nullptr || dstSize == 0) return dst;
  const char* dir = variable != nullptr ? std::getenv(variable) : nullptr;
  if (dir == nullptr) dir = "";
  if (file == nullptr) file = "";
  const size_t a = std::strlen(dir), b = std::strlen(file);
  // Equal is already too long, since the zero byte needs a place. Nothing is put between directory
  // and file, so one of them has to bring the slash.
  if (a + b >= dstSize) {
    dst[0] = '\0';
    return dst;
  }
  std::memcpy(dst, dir, a);
  std::memcpy(dst + a, file, b + 1);
  return dst;
}

// Each accepted conversion reads exactly one int. Length marks such as "l", a "*" width, "%s" and
// "%n" are refused, because they would read other types, take extra arguments or write through a
// pointer.
int integerFormatConversions(const char* format) {
  if (format == nullptr) return -1;
  int conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p == 'h') ++p;
    if (*p == 'h') ++p;
    // strchr also finds the zero byte, so that is tested separately. Returning here for a lone "%"
    // at the end keeps the loop from stepping past the text.
    if (*p == '\0' || std::strchr("diuxXoc", *p) == nullptr) return -1;
    // The limit equals the six arguments doPrint passes.
    if (++conversions > 6) return -1;
  }
  return conversions;
}

int doPrint(char* dst, const char* format, const int* values) {
  if (dst == nullptr) return -1;
  const int used = integerFormatConversions(format);
  if (used < 0) {
    dst[0] = '\0';
    return -1;
  }
  int v[6] = {0, 0, 0, 0, 0, 0};  // only the values the format reads are taken
  // The caller's array may be shorter than six, so just `used` ints are copied. With null values
  // the conversions print zeros.
  if (values != nullptr) std::memcpy(v, values, static_cast<size_t>(used) * sizeof(int));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return std::sprintf(dst, format, v[0], v[1], v[2], v[3], v[4], v[5]);
#pragma GCC diagnostic pop
}

}  // namespace ovx
