// String list core: creation, the arena, both hash tables, adding, removing
// and finding entries.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "runtime/strlist_impl.h"

namespace ovx {
namespace sl {

// The record is part of the exported surface: fields in this order, sized by
// the target's pointer width only.
static_assert(offsetof(StrList, addedCount) == 3 * sizeof(void*), "layout");
static_assert(offsetof(StrList, separator) == 3 * sizeof(void*) + 4 * sizeof(int), "layout");
// The two bucket arrays are checked to follow the separator directly, with no padding between.
static_assert(offsetof(StrList, textBuckets) == offsetof(StrList, separator) + 16 + sizeof(int),
              "layout");
static_assert(offsetof(StrList, nameBuckets) == offsetof(StrList, textBuckets) + kBuckets * sizeof(int),
              "layout");

namespace {

// Allocations left before the test hook fails them; negative: never fail.
std::atomic<int> gAllocationsLeft{-1};

// Takes one unit from the budget unless it is already 0, where it stays, so that later allocations
// keep failing. With a budget of 2, two calls pass (2 to 1, 1 to 0) and the third is refused. A
// failed exchange reloads left, and the loop then judges the new value, which may have turned
// negative.
bool allocationAllowed() {
  int left = gAllocationsLeft.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    if (gAllocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) break;
  }
  return true;
}

// Empties the list but keeps its memory and capacity. With arenaUsed back at 0 the next texts
// overwrite the old ones, so pointers handed out earlier no longer hold their text. -1 marks an
// empty bucket and the end of a chain. The two hash arrays need no reset, as addBytes writes a
// slot before any chain leads to it.
void resetTables(StrList* list) {
  list->addedCount = 0;
  list->count = 0;
  list->arenaUsed = 0;
  std::fill_n(list->textBuckets, kBuckets, -1);
  std::fill_n(list->nameBuckets, kBuckets, -1);
  std::fill_n(list->textTails, kBuckets, -1);
  std::fill_n(list->nameTails, kBuckets, -1);
  std::fill_n(list->textChain, list->capacity, -1);
  std::fill_n(list->nameChain, list->capacity, -1);
  detail::discardSorted(list);
}

// Raises the capacity of both arrays and both chains by one step. Arrays
// already enlarged when a later one fails are kept (they are only larger).
bool growArrays(StrList* list) {
  if (list->capacity > INT_MAX - kCapacityStep) return false;
  const int newCap = list->capacity + kCapacityStep;
  const size_t n = static_cast<size_t>(newCap);
  if (n > SIZE_MAX / sizeof(char*)) return false;  // 32-bit targets
  auto* all = static_cast<char**>(detail::reallocate(list->allTexts, n * sizeof(char*)));
  if (all == nullptr) return false;
  // Stored at once, because the reallocation may already have released the old block; an early
  // return further down must not leave the list pointing at it.
  list->allTexts = all;
  auto* cur = static_cast<char**>(detail::reallocate(list->strings, n * sizeof(char*)));
  if (cur == nullptr) return false;
  list->strings = cur;
  auto* tc = static_cast<int*>(detail::reallocate(list->textChain, n * sizeof(int)));
  if (tc == nullptr) return false;
  list->textChain = tc;
  auto* nc = static_cast<int*>(detail::reallocate(list->nameChain, n * sizeof(int)));
  if (nc == nullptr) return false;
  list->nameChain = nc;
  auto* th = static_cast<unsigned*>(detail::reallocate(list->textHashes, n * sizeof(unsigned)));
  if (th == nullptr) return false;
  list->textHashes = th;
  auto* nh = static_cast<unsigned*>(detail::reallocate(list->nameHashes, n * sizeof(unsigned)));
  if (nh == nullptr) return false;
  list->nameHashes = nh;
  std::fill(tc + list->capacity, tc + newCap, -1);
  std::fill(nc + list->capacity, nc + newCap, -1);
  // Raised last, so at every early return each array still has room for at least capacity entries.
  list->capacity = newCap;
  return true;
}

// Makes room for `needed` more arena bytes, in steps of kArenaStep. The
// texts may move: every pointer into the arena (both arrays, and *source
// when it points there) is rebased by its offset from the old block's
// address, taken as an integer before the block is released.
bool growArena(StrList* list, size_t needed, const char** source) {
  const size_t used = static_cast<size_t>(list->arenaUsed);
  const size_t size = static_cast<size_t>(list->arenaSize);
  // arenaUsed is an int, so used plus needed must stay within INT_MAX. The test subtracts instead
  // of adding, so that it cannot wrap itself.
  if (needed > static_cast<size_t>(INT_MAX) - used) return false;
  if (used + needed <= size) return true;
  // Rounds the shortfall up to whole steps: with size 16384, used 16380 and needed 10 it is (6 +
  // 16383) / 16384 = 1 step, giving 32768.
  const size_t steps = (used + needed - size + kArenaStep - 1) / kArenaStep;
  if (steps > (static_cast<size_t>(INT_MAX) - size) / kArenaStep) return false;
  const size_t newSize = size + steps * kArenaStep;
  // Worked out before the reallocation, since inArena compares against the old block's address.
  const bool sourceInArena = *source != nullptr && detail::inArena(list, *source);
  const size_t sourceOffset = sourceInArena ? static_cast<size_t>(*source - list->arena) : 0;
  const uintptr_t oldBase = reinterpret_cast<uintptr_t>(list->arena);
  auto* arena = static_cast<char*>(detail::reallocate(list->arena, newSize));
  if (arena == nullptr) return false;
  list->arena = arena;
  list->arenaSize = static_cast<int>(newSize);
  if (sourceInArena) *source = arena + sourceOffset;
  // The block grew in place, so the stored pointers still hold.
  if (reinterpret_cast<uintptr_t>(arena) == oldBase) return true;
  auto rebase = [&](char*& p) { p = arena + (reinterpret_cast<uintptr_t>(p) - oldBase); };
  // allTexts also covers entries deleted from the list, because the hash chains still lead to them
  // and compare their text.
  for (int i = 0; i < list->addedCount; ++i) rebase(list->allTexts[i]);
  for (int i = 0; i < list->count; ++i) rebase(list->strings[i]);
  detail::discardSorted(list);  // its pointers are into the old block
  return true;
}

// Appends all-texts position `pos` at the end of a bucket's chain.
void chainAppend(int* buckets, int* tails, int* chain, uint32_t hashValue, int pos) {
  // Appending at the tail keeps each chain in ascending position order, so a lookup meets the
  // earliest added match first.
  const uint32_t b = hashValue % kBuckets;
  if (tails[b] < 0) {
    buckets[b] = pos;
  } else {
    chain[tails[b]] = pos;
  }
  tails[b] = pos;
  chain[pos] = -1;
}

// True when the entry's name (text before its first separator) is `name`.
bool nameEquals(const StrList* list, const char* text, const char* name, size_t nameLen) {
  // A matching prefix is not enough: the first separator must sit exactly at nameLen. With "=" as
  // separator, "port=80" matches "port" but not "por", whose length is 3 while the separator is at
  // 4. A text without a separator matches no name.
  if (std::strncmp(text, name, nameLen) != 0) return false;
  return detail::findSeparator(list, text) == text + nameLen;
}

}  // namespace

namespace detail {

void* allocate(size_t size) { return allocationAllowed() ? std::malloc(size) : nullptr; }

// A refusal by the test hook acts like a failed realloc: null comes back and the old block stays
// allocated, so callers must keep or free it.
void* reallocate(void* block, size_t size) {
  return allocationAllowed() ? std::realloc(block, size) : nullptr;
}

bool inArena(const StrList* list, const char* p) {
  if (list->arena == nullptr || p == nullptr) return false;
  // std::less orders even pointers into unrelated blocks, for which the plain < operator gives no
  // guaranteed result. The range is the whole arena, not just the used part, so pointers to texts
  // left over from before a clear count as inside too.
  std::less<const char*> before;
  return !before(p, list->arena) && before(p, list->arena + list->arenaSize);
}

void discardSorted(StrList* list) {
  std::free(list->sorted);
  list->sorted = nullptr;
}

// Maps a stored text to its current list index, or -1 when it was deleted. It compares addresses,
// not contents, so equal texts stay distinct. The search relies on strings holding ascending
// addresses, which addBytes keeps by appending and deleteAt by closing gaps. Deletions only move
// entries down, so the all-texts position is an upper bound. After adding a, b, c, d and deleting
// a, b has position 1; strings[1] is c, and the search over the first two entries finds b at 0.
int listPositionOf(const StrList* list, const char* text, int hi) {
  hi = std::min(hi, list->count - 1);
  if (hi < 0) return -1;
  if (list->strings[hi] == text) return hi;  // nothing before it was removed
  char** first = list->strings;
  char** last = list->strings + hi + 1;
  char** it = std::lower_bound(first, last, text, std::less<const char*>());
  return (it != last && *it == text) ? static_cast<int>(it - first) : -1;
}

// The copy is released with std::free. A zero length skips memcpy, so data may then be null.
char* duplicate(const char* data, size_t length) {
  auto* copy = static_cast<char*>(allocate(length + 1));
  if (copy == nullptr) return nullptr;
  if (length != 0) std::memcpy(copy, data, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace detail

void failAllocationsAfter(int okCount) {
  gAllocationsLeft.store(okCount < 0 ? -1 : okCount, std::memory_order_relaxed);
}

// Shifts in four bits per byte and folds the top four bits back into the lower ones, which keeps
// the value below 2^28, so the next shift loses nothing. For "ab": 97, then 97 * 16 + 98 = 1650.
uint32_t hash(const char* data, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h = (h << 4) + static_cast<unsigned char>(data[i]);
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h = (h ^ g) ^ (g >> 24);
  }
  return h;
}

StrList* create(const char* separator) {
  auto* list = static_cast<StrList*>(detail::allocate(sizeof(StrList)));
  if (list == nullptr) return nullptr;
  // Zeroed first, so that destroy can run on a half-built list: pointers not yet allocated are
  // null, which std::free ignores.
  std::memset(list, 0, sizeof(StrList));
  list->capacity = kCapacityStep;
  list->arenaSize = kArenaStep;
  const size_t n = kCapacityStep;
  list->allTexts = static_cast<char**>(detail::allocate(n * sizeof(char*)));
  list->strings = static_cast<char**>(detail::allocate(n * sizeof(char*)));
  list->textChain = static_cast<int*>(detail::allocate(n * sizeof(int)));
  list->nameChain = static_cast<int*>(detail::allocate(n * sizeof(int)));
  list->textHashes = static_cast<unsigned*>(detail::allocate(n * sizeof(unsigned)));
  list->nameHashes = static_cast<unsigned*>(detail::allocate(n * sizeof(unsigned)));
  list->arena = static_cast<char*>(detail::allocate(kArenaStep));
  if (!list->allTexts || !list->strings || !list->textChain || !list->nameChain ||
      !list->textHashes || !list->nameHashes || !list->arena) {
    destroy(list);
    return nullptr;
  }
  // An empty separator is replaced as well as a null one. A longer one is cut to kSeparatorMax
  // characters, and the explicit zero is needed because strncpy writes none when it cuts.
  if (separator == nullptr || *separator == '\0') separator = "=";
  std::strncpy(list->separator, separator, kSeparatorMax);
  list->separator[kSeparatorMax] = '\0';
  // Needs capacity and both chain arrays in place, as it fills the chains up to capacity.
  resetTables(list);
  return list;
}

void clear(StrList* list) {
  if (list != nullptr) resetTables(list);
}

void destroy(StrList* list) {
  if (list == nullptr) return;
  std::free(list->allTexts);
  std::free(list->strings);
  std::free(list->textChain);
  std::free(list->nameChain);
  std::free(list->textHashes);
  std::free(list->nameHashes);
  std::free(list->arena);
  std::free(list->sorted);
  std::free(list);
}

// Copies the text to the end of the arena, links it into the hash chains and appends it to both
// arrays. Returns the new count; null data adds nothing and returns the current count. Both growth
// steps come before the text is stored, so a failed call leaves the entries as they were.
int addBytes(StrList* list, const char* data, size_t length) {
  if (list == nullptr) return -1;
  if (data == nullptr) return list->count;
  const void* zero = std::memchr(data, '\0', length);
  if (zero != nullptr) length = static_cast<size_t>(static_cast<const char*>(zero) - data);
  if (list->addedCount >= list->capacity && !growArrays(list)) return -1;
  // Passed by address because data may point into this list's own arena, in which case growing it
  // moves the source too.
  if (!growArena(list, length + 1, &data)) return -1;

  char* text = list->arena + list->arenaUsed;
  // memmove rather than memcpy: after a clear, a source inside the arena can overlap the place
  // written here.
  std::memmove(text, data, length);
  text[length] = '\0';
  list->arenaUsed += static_cast<int>(length + 1);

  const int pos = list->addedCount;
  const uint32_t textHash = hash(text, length);
  list->textHashes[pos] = textHash;
  chainAppend(list->textBuckets, list->textTails, list->textChain, textHash, pos);
  // A text without a separator joins no name chain, yet its slot still needs a value, because
  // indexOfAllNameNext reads it for whatever position it is given.
  list->nameChain[pos] = -1;
  list->nameHashes[pos] = 0;
  if (const char* sep = detail::findSeparator(list, text)) {
    // Only the part before the first separator is hashed: "port" for "port=80".
    const uint32_t nameHash = hash(text, static_cast<size_t>(sep - text));
    list->nameHashes[pos] = nameHash;
    chainAppend(list->nameBuckets, list->nameTails, list->nameChain, nameHash, pos);
  }
  list->allTexts[pos] = text;
  list->strings[list->count] = text;
  list->addedCount++;
  list->count++;
  detail::discardSorted(list);
  return list->count;
}

int add(StrList* list, const char* text) {
  if (list == nullptr) return -1;
  if (text == nullptr) return list->count;
  return addBytes(list, text, std::strlen(text));
}

// Removes the entry from strings only. Its text stays in the arena, in allTexts and in the chains,
// so all-texts positions remain stable and no arena space is regained.
int deleteAt(StrList* list, int index) {
  if (list == nullptr || index < 0 || index >= list->count) return -1;
  char** s = list->strings;
  std::memmove(s + index, s + index + 1, static_cast<size_t>(list->count - index - 1) * sizeof(char*));
  list->count--;
  detail::discardSorted(list);
  return list->count;
}

// Deletes just the first matching entry; later duplicates stay.
int remove(StrList* list, const char* text) {
  const int index = indexOf(list, text);
  return index < 0 ? -1 : deleteAt(list, index);
}

int removeName(StrList* list, const char* name) {
  const int index = indexOfName(list, name);
  return index < 0 ? -1 : deleteAt(list, index);
}

int count(const StrList* list) { return list == nullptr ? 0 : list->count; }

// The pointer leads into the arena, so an add that moves the arena makes it invalid, and a clear
// lets later adds overwrite its text.
const char* at(const StrList* list, int index) {
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  return list->strings[index];
}

int indexOf(const StrList* list, const char* text) {
  if (list == nullptr || text == nullptr) return -1;
  const uint32_t h = hash(text, std::strlen(text));
  for (int pos = list->textBuckets[h % kBuckets]; pos >= 0; pos = list->textChain[pos]) {
    // Comparing the full hashes first spares a strcmp for most other texts that share the bucket.
    if (list->textHashes[pos] != h || std::strcmp(list->allTexts[pos], text) != 0) continue;
    // The chain still holds deleted texts, so a match without a list index is passed over. With
    // "x" added twice and the first deleted, position 0 gives -1 and position 1 gives index 0.
    const int index = detail::listPositionOf(list, list->allTexts[pos], pos);
    if (index >= 0) return index;
  }
  return -1;
}

namespace {

// A name with its length and hash worked out once per lookup. It borrows the caller's string and
// must not outlive it.
struct NameKey {
  const char* name;
  size_t length;
  uint32_t hash;
};

NameKey nameKey(const char* name) {
  const size_t length = std::strlen(name);
  return NameKey{name, length, hash(name, length)};
}

// Walks the name chain from `pos` for the first text named `key`.
int nextNamed(const StrList* list, const NameKey& key, int pos) {
  for (; pos >= 0; pos = list->nameChain[pos]) {
    if (list->nameHashes[pos] == key.hash && nameEquals(list, list->allTexts[pos], key.name, key.length)) {
      return pos;
    }
  }
  return -1;
}

int nameHead(const StrList* list, const NameKey& key) { return list->nameBuckets[key.hash % kBuckets]; }

}  // namespace

int indexOfName(const StrList* list, const char* name) {
  if (list == nullptr || name == nullptr) return -1;
  const NameKey key = nameKey(name);
  // Resumes behind a deleted match, so the result is the first entry with this name that is still
  // listed.
  for (int pos = nextNamed(list, key, nameHead(list, key)); pos >= 0;
       pos = nextNamed(list, key, list->nameChain[pos])) {
    const int index = detail::listPositionOf(list, list->allTexts[pos], pos);
    if (index >= 0) return index;
  }
  return -1;
}

// Skips the deletion check, so it also finds entries no longer listed. The result is an all-texts
// position, not a list index.
int indexOfAllName(const StrList* list, const char* name) {
  if (list == nullptr || name == nullptr) return -1;
  const NameKey key = nameKey(name);
  return nextNamed(list, key, nameHead(list, key));
}

// Pass the position returned last to get the next one. For "a=1" and "a=2" with the first deleted,
// the walk over "a" gives 0, then 1, then -1, while indexOfAllIndex turns 0 into -1 and 1 into
// list index 0.
int indexOfAllNameNext(const StrList* list, const char* name, int position) {
  if (list == nullptr || name == nullptr || position < 0 || position >= list->addedCount) return -1;
  return nextNamed(list, nameKey(name), list->nameChain[position]);
}

int indexOfAllIndex(const StrList* list, int position) {
  if (list == nullptr || position < 0 || position >= list->addedCount) return -1;
  return detail::listPositionOf(list, list->allTexts[position], position);
}

// Separate from hash() and not used by the tables here. Multiplies by 31 per byte, wrapping at 32
// bits, so "ab" gives 97 * 31 + 98 = 3105 before the modulo. Null and empty text give 0.
int simplHash(const char* text) {
  uint32_t h = 0;
  if (text != nullptr) {
    for (const char* p = text; *p != '\0'; ++p) h = h * 31u + static_cast<unsigned char>(*p);
  }
  return static_cast<int>(h % kBuckets);
}

}  // namespace sl
}  // namespace ovx
