// Lookups over the cached user table that cost the same at any table size:
// internal number -> first 28-byte record holding it, second number -> the
// same, text id -> first 72-byte record. Each view is built from the table
// on its first lookup and kept while the table is only appended to or
// overwritten without a change of key; anything else marks it stale and
// the next lookup builds it again. The first record in table order wins,
// as with a scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovx {

// Hash -> first record number inserted with that key; open addressing,
// linear probing. `same(record)` tells whether a stored record holds the
// key looked up (keys that are their own hash need no check).
class FirstRecordMap {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  void reset(size_t expected);
  template <typename Same>
  uint32_t find(uint32_t hash, Same&& same) const;
  // False when memory ran out (the map is then unusable: reset it).
  template <typename Same>
  bool insertIfAbsent(uint32_t hash, uint32_t record, Same&& same);
  size_t bytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    uint32_t hash;
    uint32_t record;  // kNone: free
  };
  size_t slotOf(uint32_t hash) const {
    return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  bool grow();

  std::vector<Slot> slots_;
  size_t used_ = 0;
  unsigned shift_ = 64;
};

class UserIndex {
 public:
  // The first of the 28-byte records (`length` bytes from `records`) whose
  // internal number is `pin`, or whose second number is `pin2`; the first
  // 72-byte record whose id text equals `userId`. *hit is null when none
  // holds it. False when the view cannot be built (memory): scan instead.
  bool findPin(const uint8_t* records, size_t length, uint16_t pin, const uint8_t** hit);
  bool findPin2(const uint8_t* records, size_t length, uint32_t pin2, const uint8_t** hit);
  bool findId(const uint8_t* records, size_t length, const char* userId, const uint8_t** hit);
  // The same by second number among the users added during a batch update
  // (28-byte records). They are only ever appended to while the index
  // lives: what clears them drops the cached table and the index with it.
  bool findAddedPin2(const uint8_t* records, size_t length, uint32_t pin2, const uint8_t** hit);

  // The table grew from `oldLength` to `newLength` bytes by appending.
  void appended(const uint8_t* records, size_t oldLength, size_t newLength);
  // `n` bytes at `offset` are about to be replaced by `bytes`: a view whose
  // keys change is left to scans for a while, then built again.
  void overwriting(const uint8_t* records, size_t length, size_t offset, const uint8_t* bytes,
                   size_t n);
  // The table was replaced or freed.
  void invalidate();

  size_t bytes() const;

 private:
  struct View {
    bool built = false;
    const uint8_t* records = nullptr;  // the table the view was built from
    size_t length = 0;                 // bytes of it indexed
    // Lookups left to scans before the view is built again after a change
    // of key in place: a build costs about that many scans, and a loop
    // that changes a key between two lookups would otherwise pay a build
    // for each (a download, itself as costly, builds at once).
    int scansBeforeBuild = 0;
  };
  static constexpr int kScansPerBuild = 16;
  bool ensureShort(const uint8_t* records, size_t length);
  bool ensureText(const uint8_t* records, size_t length);
  bool addShort(const uint8_t* records, size_t from, size_t to);
  bool addText(const uint8_t* records, size_t from, size_t to);

  View short_, text_, added_;
  FirstRecordMap byPin_, byPin2_, byId_, byAddedPin2_;
};

}  // namespace ovx
