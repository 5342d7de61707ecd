// Comma tokenizer for reply lines: tokens are cut in place.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runtime/text_utils.h"

namespace ovx {

namespace {

// Past the closing quote of a quoted token that starts at `p` (just after the
// opening quote); the closing quote becomes a zero byte. Null when the quote
// is never closed.
char* closeQuoted(char* p) {
  for (;;) {
    if (*p == '\0') return nullptr;
    if (*p == '\\') {
      if (p[1] == '\0') return nullptr;
      p += 2;
      continue;
    }
    if (*p == '"') {
      *p = '\0';
      return p + 1;
    }
    ++p;
  }
}

// The next token, or null (cursor exhausted, unclosed quote).
char* nextToken(char** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  char* p = *cursor;
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '"') {
    char* token = p + 1;
    char* after = closeQuoted(token);
    if (after == nullptr) {
      *cursor = token + std::strlen(token);
      return nullptr;
    }
    while (*after != '\0' && *after != ',') ++after;
    if (*after == ',') ++after;
    *cursor = after;
    return token;
  }
  char* comma = std::strchr(p, ',');
  if (comma != nullptr) {
    *comma = '\0';
    *cursor = comma + 1;
  } else {
    *cursor = nullptr;
  }
  return p;
}

int moveAfter(char** cursor, char ch) {
  if (cursor == nullptr || *cursor == nullptr || ch == '\0') return -1;
  char* p = std::strchr(*cursor, ch);
  if (p == nullptr) {
    *cursor = nullptr;
    return -1;
  }
  *cursor = p + 1;
  return 0;
}

}  // namespace

int atTokStart(char** cursor) { return moveAfter(cursor, ':'); }

int atTokStartByToken(char** cursor, char ch) {
  if (moveAfter(cursor, ch) != 0) return -1;
  if (**cursor == '\n') {
    **cursor = '\0';
    ++*cursor;
  }
  return 0;
}

// Results saturate at the 32-bit limits, as strtol/strtoul do where long is
// 32 bits wide.
int atTokNextInt(char** cursor, int* out) {
  if (out == nullptr) return -1;
  char* token = nextToken(cursor);
  if (token == nullptr) return -1;
  char* end = nullptr;
  const long long v = std::strtol(token, &end, 10);  // wide: the checks hold on every target
  if (end == token) return -1;
  *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return 0;
}

int atTokNextHexInt(char** cursor, int* out) {
  if (out == nullptr) return -1;
  char* token = nextToken(cursor);
  if (token == nullptr) return -1;
  char* end = nullptr;
  const unsigned long long v = std::strtoul(token, &end, 16);
  if (end == token) return -1;
  // A negative text is negated modulo the word size, as a 32-bit strtoul
  // does it as long as the magnitude fits 32 bits.
  const char* p = token;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const unsigned long long magnitude =
      *p == '-' ? static_cast<unsigned long long>(0ul - static_cast<unsigned long>(v)) : v;
  const uint32_t u = magnitude > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  *out = static_cast<int>(u);
  return 0;
}

int atTokNextBool(char** cursor, char* out) {
  if (out == nullptr) return -1;
  int v = 0;
  if (atTokNextInt(cursor, &v) != 0 || (v != 0 && v != 1)) return -1;
  *out = static_cast<char>(v);
  return 0;
}

int atTokNextStr(char** cursor, char** out) {
  if (out == nullptr) return -1;
  char* token = nextToken(cursor);
  if (token == nullptr) return -1;
  *out = token;
  return 0;
}

bool atTokHasMore(char** cursor) {
  return cursor != nullptr && *cursor != nullptr && **cursor != '\0';
}

int atTokCharCounter(const char* text, char ch, int* out) {
  if (text == nullptr || out == nullptr) return -1;
  int n = 0;
  for (; *text != '\0'; ++text) n += (*text == ch) ? 1 : 0;
  *out = n;
  return 0;
}

}  // namespace ovx
