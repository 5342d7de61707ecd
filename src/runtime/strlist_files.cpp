// String list: text files, raw arena files and memory blocks, and byte
// blocks stored as escaped values.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/strlist_impl.h"

namespace ovx {
namespace sl {

namespace {

// Closes the file on every return path of its user. Copying is deleted because two owners would
// close the same file twice.
struct File {
  explicit File(std::FILE* file) : f(file) {}
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  std::FILE* f;
};

// Strips every trailing CR and LF, not just one pair, so "a\r\n" goes from length 3 to 1.
size_t trimLineEnd(const char* text, size_t len) {
  while (len > 0 && (text[len - 1] == '\r' || text[len - 1] == '\n')) --len;
  return len;
}

// Reads one part of a line: up to and including '\n', or kMaxLine bytes.
// Returns its length; *endOfLine tells whether it ended at a '\n'.
size_t readPart(std::FILE* f, char* part, bool* endOfLine) {
  size_t len = 0;
  *endOfLine = false;
  while (len < static_cast<size_t>(kMaxLine)) {
    const int c = std::getc(f);
    // End of file and a read error both end the part here, and the bytes read so far are still
    // returned.
    if (c == EOF) break;
    part[len++] = static_cast<char>(c);
    if (c == '\n') {
      *endOfLine = true;
      break;
    }
  }
  return len;
}

// Whole content of an open file, from allocate(); null when short of memory
// or over INT_MAX bytes.
char* readAll(std::FILE* f, size_t* size) {
  size_t cap = 65536, len = 0;
  auto* data = static_cast<char*>(detail::allocate(cap));
  while (data != nullptr) {
    len += std::fread(data + len, 1, cap - len, f);
    // A short read means end of file or an error, told apart by ferror after the loop. A file of
    // exactly 65536 bytes fills the buffer, so the buffer is doubled once and the next read
    // returns 0.
    if (len < cap) break;
    // Keeps the doubled capacity within INT_MAX, so the size can later be cast to int.
    if (cap > static_cast<size_t>(INT_MAX) / 2) {
      std::free(data);
      return nullptr;
    }
    auto* bigger = static_cast<char*>(detail::reallocate(data, cap * 2));
    // A failed reallocation leaves the old block allocated, so it is freed here; the null data
    // then ends the loop.
    if (bigger == nullptr) std::free(data);
    data = bigger;
    cap *= 2;
  }
  if (data != nullptr && std::ferror(f)) {
    std::free(data);
    return nullptr;
  }
  *size = len;
  return data;
}

}  // namespace

// Writes '\n' between texts but not after the last, so "a" and "b" become the three bytes "a\nb".
// Returns the entry count.
int saveToFile(const StrList* list, const char* path) {
  if (list == nullptr || path == nullptr) return -1;
  File file(std::fopen(path, "wb"));
  if (file.f == nullptr) return -1;
  char* const* texts = detail::viewTexts(list);
  for (int i = 0; i < list->count; ++i) {
    if (i > 0 && std::fputc('\n', file.f) == EOF) return -1;
    const size_t len = std::strlen(texts[i]);
    if (std::fwrite(texts[i], 1, len, file.f) != len) return -1;
  }
  // Flushed explicitly so that a late write error is still reported; the result of the fclose in
  // File's destructor is dropped.
  if (std::fflush(file.f) != 0) return -1;
  return list->count;
}

int loadFromFile(StrList* list, const char* path) {
  if (list == nullptr) return -1;
  // Clearing comes before the path checks, so a null path or an unopenable file leaves an empty
  // list and returns 0.
  clear(list);
  if (path == nullptr) return 0;
  File file(std::fopen(path, "rb"));
  if (file.f == nullptr) return 0;
  char part[kMaxLine];
  bool cut = false;  // the previous part ended a 2047-character slice, not a line
  for (;;) {
    bool endOfLine = false;
    // A line longer than kMaxLine is split into several entries: 3000 characters give one of 2047
    // and one of 953. A line of exactly 2047 gives one entry, as the part holding just its line
    // end is skipped below. Ordinary empty lines are added as empty texts.
    const size_t len = readPart(file.f, part, &endOfLine);
    if (len == 0) break;
    const size_t kept = trimLineEnd(part, len);
    // The line end right after a cut slice belongs to that slice's line.
    const bool bareLineEnd = cut && kept == 0;
    if (!bareLineEnd && addBytes(list, part, kept) < 0) return -1;
    cut = !endOfLine;
    if (!endOfLine && len < static_cast<size_t>(kMaxLine)) break;  // end of file
  }
  return list->count;
}

// Writes the arena as it is: each text with its closing zero byte, in the order added, including
// texts deleted from the list since the last clear. Loading the file therefore brings those back
// as entries.
int saveToRawFile(const StrList* list, const char* path) {
  if (list == nullptr || path == nullptr) return -1;
  File file(std::fopen(path, "wb"));
  if (file.f == nullptr) return -1;
  const size_t used = static_cast<size_t>(list->arenaUsed);
  if (used != 0 && std::fwrite(list->arena, 1, used, file.f) != used) return -1;
  if (std::fflush(file.f) != 0) return -1;
  return list->arenaUsed;
}

int loadFromRawMem(StrList* list, const char* data, int length) {
  if (list == nullptr) return -1;
  if (data == nullptr || length <= 0) {
    clear(list);
    return 0;
  }
  const size_t total = static_cast<size_t>(length);
  char* copyOf = nullptr;
  if (detail::inArena(list, data)) {  // the clear below would overwrite it
    copyOf = static_cast<char*>(detail::allocate(total));
    if (copyOf == nullptr) return -1;
    std::memcpy(copyOf, data, total);
    data = copyOf;
  }
  clear(list);
  int result = 0;
  const char* p = data;
  const char* end = data + total;
  // Each zero byte ends one text, and the last may lack it. The bytes a, 0, 0, b give three
  // entries, the middle one empty. The loop stops at the first failed add, which leaves the
  // entries added before it in the list.
  while (p < end && result >= 0) {
    const auto* zero = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
    const char* stop = zero != nullptr ? zero : end;
    result = addBytes(list, p, static_cast<size_t>(stop - p));
    p = stop + 1;
  }
  std::free(copyOf);
  return result < 0 ? -1 : list->count;
}

int loadFromRawFile(StrList* list, const char* path) {
  if (list == nullptr || path == nullptr) return -1;
  File file(std::fopen(path, "rb"));
  if (file.f == nullptr) return -1;
  size_t size = 0;
  // The whole file is read before the list is touched, so a read failure keeps the old content. An
  // empty file still yields a buffer, with size 0, and empties the list.
  char* data = readAll(file.f, &size);
  if (data == nullptr) return -1;
  const int result = loadFromRawMem(list, data, static_cast<int>(size));
  std::free(data);
  return result;
}

// Puts a backslash before six byte values so that the result holds no zero byte, line end or bare
// quote. The bytes 'A', 0, '\n' become the five characters A\0\n, and 5 is returned, without the
// closing zero. Null data gives an empty string and 0.
int encodeObject(char* out, const void* data, int length) {
  if (out == nullptr) return 0;
  const auto* in = static_cast<const unsigned char*>(data);
  int n = 0;
  for (int i = 0; in != nullptr && i < length; ++i) {
    char escaped = 0;
    switch (in[i]) {
      case 0: escaped = '0'; break;
      case '\n': escaped = 'n'; break;
      case '\r': escaped = 'r'; break;
      case '"': escaped = '"'; break;
      case '\'': escaped = '\''; break;
      case '\\': escaped = '\\'; break;
      default: break;
    }
    if (escaped != 0) {
      out[n++] = '\\';
      out[n++] = escaped;
    } else {
      out[n++] = static_cast<char>(in[i]);
    }
  }
  out[n] = '\0';
  return n;
}

// Reverses encodeObject and also accepts \t, which the encoder does not produce. No escape yields
// more bytes than it has characters, so out needs at most strlen(text) bytes. The return value
// counts characters read, not bytes written: A\0 returns 3 and writes 2. No terminator is added.
int decodeObject(const char* text, void* out) {
  if (text == nullptr || out == nullptr) return 0;
  auto* o = static_cast<unsigned char*>(out);
  int i = 0;
  while (text[i] != '\0') {
    const char c = text[i++];
    if (c != '\\') {
      *o++ = static_cast<unsigned char>(c);
      continue;
    }
    const char e = text[i];
    switch (e) {
      case '0': *o++ = 0; break;
      case 'n': *o++ = '\n'; break;
      case 'r': *o++ = '\r'; break;
      case 't': *o++ = '\t'; break;
      case '"': case '\'': case '\\': *o++ = static_cast<unsigned char>(e); break;
      default:  // an unknown escape, or a backslash at the very end, stays
        *o++ = '\\';
        // i already stands on the closing zero; going on to the increment below would step past
        // the end of the text.
        if (e == '\0') return i;
        *o++ = static_cast<unsigned char>(e);
        break;
    }
    ++i;
  }
  return i;
}

int addObject(StrList* list, const char* name, const void* data, int length) {
  if (list == nullptr || name == nullptr) return -1;
  if (data == nullptr || length < 0) return 0;
  // Keeps the worst-case size 2 * length + 1 within INT_MAX, since encodeObject counts its output
  // in an int.
  if (length > (INT_MAX - 1) / 2) return -1;
  auto* text = static_cast<char*>(detail::allocate(2 * static_cast<size_t>(length) + 1));
  if (text == nullptr) return -1;
  encodeObject(text, data, length);
  const int result = setValue(list, name, text);
  std::free(text);
  return result;
}

// The stored length is not passed on, so the caller must know how large out has to be. A missing
// name gives -1, while an empty value gives 0.
int getObject(const StrList* list, const char* name, void* out) {
  const char* value = getValue(list, name);
  if (value == nullptr || out == nullptr) return -1;
  return decodeObject(value, out);
}

int objectAt(const StrList* list, int index, void* out) {
  const char* value = valueAt(list, index);
  if (value == nullptr || out == nullptr) return -1;
  return decodeObject(value, out);
}

}  // namespace sl
}  // namespace ovx
