/*
 * Hashes a buffer on a helper thread while it is still being filled. landed() raises the mark of
 * final bytes, threadLoop() hashes up to it in slices, and value() waits for the helper and
 * finishes any remainder itself. The marks and flags are shared under progressLock_, but the
 * hasher belongs to one thread at a time.
 */
#include "standalone/engine/landing_hash.h"

#include <algorithm>

namespace ovx {

namespace {

// Hashed between two looks at the landing mark.
constexpr size_t kSlice = 256u << 10;
// How often value() looks whether the helper is still there.
constexpr long long kLookNs = 50LL * 1000 * 1000;

}  // namespace

LandingHash::LandingHash(const uint8_t* copy) : Thread(false), copy_(copy) {
  started_ = run("landing-hash") == kThreadNoError;
}

LandingHash::~LandingHash() {
  if (!started_) return;
  {
    Mutex::Autolock hold(progressLock_);
    // abandoned_ makes the helper quit with bytes still unhashed, while finishing_ is what
    // releases it from its wait.
    abandoned_ = true;
    finishing_ = true;
    moved_.broadcast();
  }
  requestExitAndWait();
}

void LandingHash::landed(size_t bytes) {
  Mutex::Autolock hold(progressLock_);
  if (bytes <= landed_) return;
  landed_ = bytes;
  moved_.broadcast();
}

bool LandingHash::threadLoop() {
  size_t from = 0;
  size_t to = 0;
  {
    Mutex::Autolock hold(progressLock_);
    while (hashed_ == landed_ && !finishing_) moved_.wait(progressLock_);
    if (abandoned_ || hashed_ == landed_) return false;
    from = hashed_;
    to = std::min(landed_, from + kSlice);
  }
  // Runs unlocked so that landed() is not held up; bytes below the mark no longer change. With 600
  // KiB landed, the passes cover 256, 256 and 88 KiB.
  hasher_.update(copy_ + from, to - from);
  Mutex::Autolock hold(progressLock_);
  hashed_ = to;
  moved_.broadcast();
  return true;
}

uint32_t LandingHash::value(size_t length) {
  if (!started_) {
    hasher_.update(copy_, length);
    return hasher_.value();
  }
  {
    Mutex::Autolock hold(progressLock_);
    landed_ = std::max(landed_, length);
    finishing_ = true;
    moved_.broadcast();
    while (hashed_ < landed_ && isRunning()) moved_.waitRelative(progressLock_, kLookNs);
  }
  // The helper must have ended before this thread touches hasher_, which has no lock of its own.
  requestExitAndWait();
  size_t hashed = 0;
  {
    Mutex::Autolock hold(progressLock_);
    hashed = hashed_;
  }
  // Whatever a stopped helper left is hashed here.
  if (hashed < length) hasher_.update(copy_ + hashed, length - hashed);
  return hasher_.value();
}

}  // namespace ovx
