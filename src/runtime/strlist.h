// The name=value string list for internal code. The exported sl* functions
// are thin wrappers over these; internal code calls these, never the
// exported names. Results follow the exported functions (see ovx/strlist.h):
// counts and positions, -1 for failure. Every function accepts a null list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ovx/strlist.h"

namespace ovx {

using StrList = ::_strList_;

namespace sl {

constexpr int kBuckets = SL_HASH_BUCKETS;
constexpr int kCapacityStep = 256;
constexpr int kArenaStep = 16384;
constexpr int kSeparatorMax = SL_SEPARATOR_MAX;
constexpr int kMaxLine = 2047;   // file lines and slSetValueInt texts
constexpr int kMaxName = 2048;   // names kept by packNames

// The hash of both tables, kept per text in textHashes and nameHashes.
uint32_t hash(const char* data, size_t length);

// Buckets per hash table: kBuckets, then, once a lookup finds more texts
// added than buckets, a power of two at least their number; a clear keeps
// it. 0 for a null list.
uint32_t bucketCount(const StrList* list);

StrList* create(const char* separator);
void clear(StrList* list);
void destroy(StrList* list);

int add(StrList* list, const char* text);
// Adds `length` bytes of `data` as one text (cut at an embedded zero byte).
int addBytes(StrList* list, const char* data, size_t length);
int deleteAt(StrList* list, int index);
int remove(StrList* list, const char* text);
int removeName(StrList* list, const char* name);

int count(const StrList* list);
// Entry `index` in list order, or null.
const char* at(const StrList* list, int index);

int indexOf(const StrList* list, const char* text);
int indexOfName(const StrList* list, const char* name);
int indexOfAllName(const StrList* list, const char* name);
int indexOfAllNameNext(const StrList* list, const char* name, int position);
int indexOfAllIndex(const StrList* list, int position);

char* getValue(const StrList* list, const char* name);
int getValueInt(const StrList* list, const char* name, int defaultValue);
int setValue(StrList* list, const char* name, const char* value);
int setValueInt(StrList* list, const char* name, int value);
char* valueAt(const StrList* list, int index);
int nameAt(const StrList* list, int index, char* buffer, int size);
char* nameValueAt(const StrList* list, int index, char* buffer, int* length);

int setText(StrList* list, const char* text, const char* delimiter);
int setLines(StrList* list, const char* text);
char* getText(const StrList* list, const char* delimiter, int* size);
int addStrings(StrList* list, const char* const* array);
int appendFrom(StrList* list, const StrList* other);
int copy(StrList* list, const StrList* other);
StrList* clone(const StrList* list);
int sort(StrList* list, int order);
int packNames(StrList* list);

int saveToFile(const StrList* list, const char* path);
int loadFromFile(StrList* list, const char* path);
int saveToRawFile(const StrList* list, const char* path);
int loadFromRawMem(StrList* list, const char* data, int length);
int loadFromRawFile(StrList* list, const char* path);

int addObject(StrList* list, const char* name, const void* data, int length);
int getObject(const StrList* list, const char* name, void* out);
int objectAt(const StrList* list, int index, void* out);
int encodeObject(char* out, const void* data, int length);
int decodeObject(const char* text, void* out);

int simplHash(const char* text);

// Test hook: the next `okCount` allocations of every list succeed, the ones
// after fail, until called again; a negative count turns failures off.
void failAllocationsAfter(int okCount);

struct Deleter {
  void operator()(StrList* list) const { destroy(list); }
};

}  // namespace sl

// Owning handle for internal users.
using StrListPtr = std::unique_ptr<StrList, sl::Deleter>;

inline StrListPtr makeStrList(const char* separator = "=") {
  return StrListPtr(sl::create(separator));
}

}  // namespace ovx
