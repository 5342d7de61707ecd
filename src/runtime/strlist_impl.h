// Pieces shared by the string list's source files.
#pragma once

#include <cstddef>
#include <cstring>

#include "runtime/strlist.h"

namespace ovx {
namespace sl {
namespace detail {

// malloc/realloc of the list, failing on demand for tests.
void* allocate(size_t size);
void* reallocate(void* block, size_t size);

inline size_t separatorLength(const StrList* list) { return std::strlen(list->separator); }

// First occurrence of the separator in a text, or null.
inline const char* findSeparator(const StrList* list, const char* text) {
  return std::strstr(text, list->separator);
}

// The texts in view order: the sorted view when there is one.
inline char* const* viewTexts(const StrList* list) {
  return list->sorted != nullptr ? list->sorted : list->strings;
}

// True when `p` points into the list's arena (so it moves when the arena grows
// and is overwritten by a clear).
bool inArena(const StrList* list, const char* p);

// Drops the sorted view.
void discardSorted(StrList* list);

// List position of the text whose address is `text`, searching positions
// 0..hi, or -1.
int listPositionOf(const StrList* list, const char* text, int hi);

// Copy of `length` bytes plus a zero byte, from allocate(); null when short.
char* duplicate(const char* data, size_t length);

}  // namespace detail
}  // namespace sl
}  // namespace ovx
