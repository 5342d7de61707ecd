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
#include <type_traits>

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

// Where both hash tables live. A new list uses the record's own buckets
// (bucket = hash % kBuckets). Once the added texts outnumber the buckets, the
// tables move to one heap block with a power of two buckets per table, at
// least as many as the texts (bucket = the top bits of hash * kGolden, which
// mixes the hash's weak low bits); a clear keeps the size.
//
// Adding a text only stores its hashes; the texts added since the tables
// were last brought up to date are chained in by the next lookup, in
// position order, so every chain stays in order of adding. A bulk load thus
// rehashes once, at its end, and chains in one sequential pass.
struct Tables {
  int* textHeads;
  int* nameHeads;
  int* textTails;
  int* nameTails;
  int* block;        // heap tables: text heads, name heads, text tails, name
                     // tails; null while in the record
  uint32_t buckets;  // per table
  unsigned shift;    // 32 - log2(buckets) for heap tables; 0 in the record
  int indexed;       // all-texts positions 0 .. indexed - 1 are chained
};

// What create() allocates: the exported record, then the private tables.
struct Block {
  StrList list;
  Tables tables;
};
static_assert(std::is_standard_layout<Block>::value && offsetof(Block, list) == 0, "record first");

constexpr uint32_t kGolden = 0x9E3779B9u;
constexpr uint32_t kMaxBuckets = 1u << 30;
// The name hash of a text without a name. hash() never yields it: each step
// clears the top four bits.
constexpr uint32_t kNoName = 0xFFFFFFFFu;

Tables& tablesOf(StrList* list) { return reinterpret_cast<Block*>(list)->tables; }
const Tables& tablesOf(const StrList* list) { return reinterpret_cast<const Block*>(list)->tables; }

// The hash of data[0..length) continued from state `h` (0 to start): the
// hash of a text continues the hash of its name. (The branch is predictable
// over a text's first seven bytes, where the top bits are never set, and
// faster there than folding unconditionally.)
inline uint32_t hashOn(uint32_t h, const char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    h = (h << 4) + static_cast<unsigned char>(data[i]);
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h = (h ^ g) ^ (g >> 24);
  }
  return h;
}

inline uint32_t bucketOf(const Tables& t, uint32_t hashValue) {
  return t.shift == 0 ? hashValue % kBuckets : (hashValue * kGolden) >> t.shift;
}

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

// Empties the tables (their size stays). When few texts were chained into
// large heap tables, only their buckets are reset.
void emptyTables(StrList* list) {
  Tables& t = tablesOf(list);
  if (t.block == nullptr) {
    std::fill_n(list->textBuckets, kBuckets, -1);
    std::fill_n(list->nameBuckets, kBuckets, -1);
    std::fill_n(list->textTails, kBuckets, -1);
    std::fill_n(list->nameTails, kBuckets, -1);
  } else if (static_cast<uint32_t>(t.indexed) < t.buckets / 8) {
    for (int pos = 0; pos < t.indexed; ++pos) {
      const uint32_t tb = bucketOf(t, list->textHashes[pos]);
      t.textHeads[tb] = t.textTails[tb] = -1;
      if (list->nameHashes[pos] == kNoName) continue;
      const uint32_t nb = bucketOf(t, list->nameHashes[pos]);
      t.nameHeads[nb] = t.nameTails[nb] = -1;
    }
  } else {
    std::fill_n(t.block, 4 * static_cast<size_t>(t.buckets), -1);
  }
  t.indexed = 0;
}

void resetTables(StrList* list) {
  emptyTables(list);
  // Chain slots past the added texts are -1 already.
  std::fill_n(list->textChain, list->addedCount, -1);
  std::fill_n(list->nameChain, list->addedCount, -1);
  list->addedCount = 0;
  list->count = 0;
  list->arenaUsed = 0;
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

// First occurrence of the separator in data[0 .. length), or null: what
// findSeparator gives for the same bytes with a zero byte after them.
const char* separatorIn(const StrList* list, const char* data, size_t length) {
  const char* sep = list->separator;
  const size_t sepLength = detail::separatorLength(list);
  if (sepLength > length) return nullptr;
  const char* last = data + (length - sepLength);  // last place a separator can start
  for (const char* p = data; p <= last; ++p) {
    p = static_cast<const char*>(std::memchr(p, sep[0], static_cast<size_t>(last - p) + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p, sep, sepLength) == 0) return p;
  }
  return nullptr;
}

// Appends all-texts position `pos` at the end of bucket `b`'s chain. The
// store goes to the bucket's head when the chain is empty, else to its last
// entry's link, picked without a branch.
inline void chainAppend(int* heads, int* tails, int* chain, uint32_t b, int pos) {
  const int tail = tails[b];
  int* link = tail < 0 ? &heads[b] : &chain[tail];
  *link = pos;
  tails[b] = pos;
  chain[pos] = -1;
}

// Moves to empty heap tables of at least `added` buckets per table. Without
// memory the old tables stay: lookups stay right, only chains grow longer.
void growTables(StrList* list, int added) {
  Tables& t = tablesOf(list);
  uint32_t buckets = 1;
  unsigned shift = 32;
  while (buckets < static_cast<uint32_t>(added) && buckets < kMaxBuckets) {
    buckets <<= 1;
    --shift;
  }
  constexpr size_t kAddressable = SIZE_MAX / (4 * sizeof(int));  // 32-bit targets
  if (buckets <= t.buckets || static_cast<size_t>(buckets) > kAddressable) return;
  auto* block = static_cast<int*>(detail::allocate(4 * sizeof(int) * buckets));
  if (block == nullptr) return;
  std::fill_n(block, 4 * static_cast<size_t>(buckets), -1);
  if (t.block == nullptr) {
    // The record's own buckets go unused from now on: leave them empty.
    std::fill_n(list->textBuckets, kBuckets, -1);
    std::fill_n(list->nameBuckets, kBuckets, -1);
    std::fill_n(list->textTails, kBuckets, -1);
    std::fill_n(list->nameTails, kBuckets, -1);
  }
  std::free(t.block);
  const size_t b = buckets;
  t = Tables{block, block + b, block + 2 * b, block + 3 * b, block, buckets, shift, 0};
}

// Chains in the texts added since the last lookup, first moving to larger
// tables when the texts outnumber the buckets (all texts are then chained
// anew).
void chainPending(StrList* list) {
  Tables& t = tablesOf(list);
  const int added = list->addedCount;
  if (static_cast<uint32_t>(added) > t.buckets) growTables(list, added);
  for (int pos = t.indexed; pos < added; ++pos) {
    chainAppend(t.textHeads, t.textTails, list->textChain, bucketOf(t, list->textHashes[pos]), pos);
    const uint32_t nameHash = list->nameHashes[pos];
    if (nameHash != kNoName) {
      chainAppend(t.nameHeads, t.nameTails, list->nameChain, bucketOf(t, nameHash), pos);
    }
  }
  t.indexed = added;
}

// Called by every lookup that walks a chain. A list is used by one thread at
// a time, so a lookup may chain pending texts in.
inline void bringUpToDate(const StrList* list) {
  if (tablesOf(list).indexed != list->addedCount) chainPending(const_cast<StrList*>(list));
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

uint32_t hash(const char* data, size_t length) { return hashOn(0, data, length); }

uint32_t bucketCount(const StrList* list) { return list == nullptr ? 0 : tablesOf(list).buckets; }

StrList* create(const char* separator) {
  auto* block = static_cast<Block*>(detail::allocate(sizeof(Block)));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, sizeof(Block));
  StrList* list = &block->list;
  block->tables = Tables{list->textBuckets, list->nameBuckets, list->textTails, list->nameTails,
                         nullptr, kBuckets, 0, 0};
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
  std::fill_n(list->textChain, kCapacityStep, -1);
  std::fill_n(list->nameChain, kCapacityStep, -1);
  if (separator == nullptr || *separator == '\0') separator = "=";
  std::strncpy(list->separator, separator, kSeparatorMax);
  list->separator[kSeparatorMax] = '\0';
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
  std::free(tablesOf(list).block);
  std::free(list);
}

int addBytes(StrList* list, const char* data, size_t length) {
  if (list == nullptr) return -1;
  if (data == nullptr) return list->count;
  const void* zero = std::memchr(data, '\0', length);
  if (zero != nullptr) length = static_cast<size_t>(static_cast<const char*>(zero) - data);
  if (list->addedCount >= list->capacity && !growArrays(list)) return -1;
  if (!growArena(list, length + 1, &data)) return -1;

  // Separator and hashes come from the source, before the copy (which may
  // overwrite it, and whose fresh stores a read would wait for). The name
  // hash is the text hash's state at the separator.
  const int pos = list->addedCount;
  const char* sep = separatorIn(list, data, length);
  const size_t nameLength = sep != nullptr ? static_cast<size_t>(sep - data) : length;
  const uint32_t nameHash = hashOn(0, data, nameLength);
  list->textHashes[pos] = hashOn(nameHash, data + nameLength, length - nameLength);
  list->nameHashes[pos] = sep != nullptr ? nameHash : kNoName;

  char* text = list->arena + list->arenaUsed;
  std::memmove(text, data, length);  // after a clear the source may be where the copy goes
  text[length] = '\0';
  list->arenaUsed += static_cast<int>(length + 1);
  list->textChain[pos] = -1;
  list->nameChain[pos] = -1;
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
  bringUpToDate(list);
  const Tables& t = tablesOf(list);
  for (int pos = t.textHeads[bucketOf(t, h)]; pos >= 0; pos = list->textChain[pos]) {
    if (list->textHashes[pos] != h || std::strcmp(list->allTexts[pos], text) != 0) continue;
    const int index = detail::listPositionOf(list, list->allTexts[pos], pos);
    if (index >= 0) return index;
  }
  return -1;
}

namespace {

// A name looked up. With a one-character separator a text's name ends at
// the first separator character, so a name holding that character names no
// text, and a text that begins with any other name is named by it exactly
// when the separator follows.
struct NameKey {
  const char* name;
  size_t length;
  uint32_t hash;
  bool oneCharSeparator;
  bool namesNothing;
};

NameKey nameKey(const StrList* list, const char* name) {
  const size_t length = std::strlen(name);
  const bool oneChar = list->separator[1] == '\0';
  const bool nothing = oneChar && std::memchr(name, list->separator[0], length) != nullptr;
  return NameKey{name, length, hash(name, length), oneChar, nothing};
}

// True when the entry's name (text before its first separator) is the key.
bool nameEquals(const StrList* list, const char* text, const NameKey& key) {
  if (std::strncmp(text, key.name, key.length) != 0) return false;
  if (key.oneCharSeparator) return text[key.length] == list->separator[0];
  return detail::findSeparator(list, text) == text + key.length;
}

// Walks the name chain from `pos` for the first text named `key`.
int nextNamed(const StrList* list, const NameKey& key, int pos) {
  if (key.namesNothing) return -1;
  for (; pos >= 0; pos = list->nameChain[pos]) {
    if (list->nameHashes[pos] == key.hash && nameEquals(list, list->allTexts[pos], key)) return pos;
  }
  return -1;
}

int nameHead(const StrList* list, const NameKey& key) {
  bringUpToDate(list);
  const Tables& t = tablesOf(list);
  return t.nameHeads[bucketOf(t, key.hash)];
}

}  // namespace

int indexOfName(const StrList* list, const char* name) {
  if (list == nullptr || name == nullptr) return -1;
  const NameKey key = nameKey(list, name);
  for (int pos = nextNamed(list, key, nameHead(list, key)); pos >= 0;
       pos = nextNamed(list, key, list->nameChain[pos])) {
    const int index = detail::listPositionOf(list, list->allTexts[pos], pos);
    if (index >= 0) return index;
  }
  return -1;
}

int indexOfAllName(const StrList* list, const char* name) {
  if (list == nullptr || name == nullptr) return -1;
  const NameKey key = nameKey(list, name);
  return nextNamed(list, key, nameHead(list, key));
}

int indexOfAllNameNext(const StrList* list, const char* name, int position) {
  if (list == nullptr || name == nullptr || position < 0 || position >= list->addedCount) return -1;
  bringUpToDate(list);
  return nextNamed(list, nameKey(list, name), list->nameChain[position]);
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
