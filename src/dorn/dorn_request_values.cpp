// Value encodings shared by every table request.
#include <string>
#include <vector>

#include "dorn/dorn_request.h"
#include "runtime/base64.h"

namespace ovx {

namespace {

constexpr size_t kShortMax = 0xFF;    // one length byte
constexpr size_t kLongMax = 0xFFFF;   // u16 length

// Writes the length, low byte first in the long form, then the bytes: 0x1234 bytes start with 34
// 12. The limit is checked before anything is written, so TooLong leaves `out` as it was.
ValueStatus appendBlock(TBuffer* out, const uint8_t* data, size_t n, bool longForm) {
  if (n > (longForm ? kLongMax : kShortMax)) return ValueStatus::TooLong;
  uint8_t len[2] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
  if (writeBufferAuto(out, len, longForm ? 2 : 1) == 0) return ValueStatus::NoMemory;
  if (n > 0 && writeBufferAuto(out, data, n) != n) return ValueStatus::NoMemory;
  return ValueStatus::Ok;
}

ValueStatus appendDecoded(TBuffer* out, std::string_view text, bool longForm) {
  const std::string copy(text);  // the decoder reads up to a zero byte
  // Three bytes per four characters, plus three for a partial last group: 10 characters give 2 * 3
  // + 3 = 9 bytes.
  std::vector<uint8_t> bytes(copy.size() / 4 * 3 + 3);
  const long n = base64Decode(copy.c_str(), bytes.data(), bytes.size());
  if (n < 0) return ValueStatus::BadBase64;
  return appendBlock(out, bytes.data(), static_cast<size_t>(n), longForm);
}

const uint8_t* bytesOf(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

// The value goes out low byte first: 0x1234 becomes 02 34 12. A zero becomes 00 in row data and 01
// 00 in a condition.
bool appendInteger(TBuffer* out, uint32_t v, ValueForm form) {
  uint8_t b[5];
  // The masks look at one byte each, which is enough because larger values were already taken by
  // the tests before them.
  int n = v > 0xFFFFFF ? 4 : (v & 0xFF0000) ? 3 : (v & 0xFF00) ? 2 : 1;
  if (v == 0 && form == ValueForm::Row) n = 0;
  b[0] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; ++i) b[1 + i] = static_cast<uint8_t>(v >> (8 * i));
  return writeBufferAuto(out, b, static_cast<size_t>(n) + 1) != 0;
}

uint32_t parseInteger(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint64_t v = 0;
  bool saturated = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    // Holding v at the 32-bit maximum keeps the next multiplication by ten far from overflowing 64
    // bits, however many digits follow.
    if (v > 0xFFFFFFFFull) saturated = true, v = 0xFFFFFFFFull;
  }
  // Tested before the sign, so an oversized negative number also gives 0xFFFFFFFF.
  if (saturated) return 0xFFFFFFFFu;
  // Unsigned subtraction wraps by definition: "-1" gives 0xFFFFFFFF and "-0" gives 0.
  return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
}

ValueStatus appendValue(TBuffer* out, char type, std::string_view text, ValueForm form) {
  switch (type) {
    case 'i':
      return appendInteger(out, parseInteger(text), form) ? ValueStatus::Ok : ValueStatus::NoMemory;
    case 's':
      return appendBlock(out, bytesOf(text), text.size(), false);
    case 'S':
      return appendBlock(out, bytesOf(text), text.size(), true);
    case 'b':
      // Reports Ok with nothing appended, not even a length byte.
      if (form == ValueForm::Condition) return ValueStatus::Ok;
      return appendDecoded(out, text, false);
    case 'B':
      if (form == ValueForm::Condition) return appendBlock(out, bytesOf(text), text.size(), true);
      return appendDecoded(out, text, true);
    default:
      return ValueStatus::Ok;  // a type this client does not know carries no value
  }
}

}  // namespace ovx
