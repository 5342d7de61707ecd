// The hash of a copy taken while the copy is still being fetched: the fetch
// reports how far the copy has landed, a helper thread hashes up to there,
// and value() waits for the rest. The serial hash then costs little more
// than the transfer instead of adding to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/sync.h"
#include "runtime/thread.h"
#include "standalone/engine/bulk_hash.h"

namespace ovx {

class LandingHash : private Thread {
 public:
  // Without a helper thread (it could not be started) value() hashes on
  // the caller's thread.
  explicit LandingHash(const uint8_t* copy);
  ~LandingHash() override;
  LandingHash(const LandingHash&) = delete;
  LandingHash& operator=(const LandingHash&) = delete;

  // copy[0, bytes) is final: the fetch writes no more below `bytes`.
  void landed(size_t bytes);
  // dataHash(copy, length); copy[0, length) must be final. Call once.
  uint32_t value(size_t length);

 private:
  bool threadLoop() override;

  const uint8_t* const copy_;
  bool started_ = false;
  Mutex progressLock_;
  Condition moved_;
  size_t landed_ = 0;       // guarded
  size_t hashed_ = 0;       // guarded
  bool finishing_ = false;  // guarded: nothing more lands
  bool abandoned_ = false;  // guarded: the value is not wanted
  DataHasher hasher_;       // the helper's while it runs
};

}  // namespace ovx
