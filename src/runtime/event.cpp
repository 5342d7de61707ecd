#include "runtime/event.h"

#include <cerrno>
#include <ctime>

namespace ovx {

OVXEvent::OVXEvent(bool manualReset, bool initialState) : autoReset_(!manualReset) {
  // Waits run on the monotonic clock, so setting the wall clock neither
  // shortens nor stretches them.
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond_, &attr);
  pthread_condattr_destroy(&attr);
  pthread_mutex_init(&mutex_, nullptr);
  if (initialState) SetEvent();
}

OVXEvent::~OVXEvent() { DestroyEvent(); }

int OVXEvent::SetEvent() {
  // Waiters are woken before the mutex is released: a woken waiter may
  // destroy the event at once, so nothing here may touch it after unlock.
  pthread_mutex_lock(&mutex_);
  state_ = true;
  if (autoReset_)
    pthread_cond_signal(&cond_);
  else
    pthread_cond_broadcast(&cond_);
  pthread_mutex_unlock(&mutex_);
  return 0;
}

int OVXEvent::ResetEvent() {
  pthread_mutex_lock(&mutex_);
  state_ = false;
  pthread_mutex_unlock(&mutex_);
  return 0;
}

int OVXEvent::WaitForEvent(uint64_t timeoutMs) {
  if (timeoutMs == 0) {
    // A poll must not block, so a mutex held elsewhere gives -1 even when the event is signalled.
    if (pthread_mutex_trylock(&mutex_) != 0) return -1;
  } else {
    pthread_mutex_lock(&mutex_);
  }
  const int result = UnlockedWaitForEvent(timeoutMs);
  pthread_mutex_unlock(&mutex_);
  return result;
}

namespace {

// Absolute monotonic deadline timeoutMs from now; saturates instead of
// wrapping for time-outs near the 64-bit limit.
struct timespec deadlineAfter(uint64_t timeoutMs) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  constexpr uint64_t kNsPerSec = 1000000000ULL;
  const uint64_t nowNs = static_cast<uint64_t>(now.tv_sec) * kNsPerSec +
                         static_cast<uint64_t>(now.tv_nsec);
  constexpr uint64_t kMaxSec = sizeof(time_t) >= 8 ? (1ULL << 33) : 0x7FFFFFFFULL;
  const uint64_t maxNs = kMaxSec * kNsPerSec;
  const uint64_t room = nowNs < maxNs ? (maxNs - nowNs) / 1000000ULL : 0;
  const uint64_t absNs = timeoutMs >= room ? maxNs : nowNs + timeoutMs * 1000000ULL;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(absNs / kNsPerSec);
  ts.tv_nsec = static_cast<long>(absNs % kNsPerSec);
  return ts;
}

}  // namespace

int OVXEvent::UnlockedWaitForEvent(uint64_t timeoutMs) {
  if (!state_) {
    if (timeoutMs == 0) return -1;
    if (timeoutMs == kInfinite) {
      while (!state_) {
        if (pthread_cond_wait(&cond_, &mutex_) != 0) return -1;
      }
    } else {
      const struct timespec deadline = deadlineAfter(timeoutMs);
      // A wake-up may be spurious, or another waiter may have taken the signal, so the flag
      // decides. The deadline is absolute, so waiting again doesn't extend it.
      while (!state_) {
        if (pthread_cond_timedwait(&cond_, &mutex_, &deadline) != 0) return -1;
      }
    }
  }
  // Still under the mutex, so one signal of an auto-reset event releases one waiter.
  if (autoReset_) state_ = false;
  return 0;
}

int OVXEvent::DestroyEvent() {
  if (destroyed_) return 0;
  destroyed_ = true;
  pthread_cond_destroy(&cond_);
  pthread_mutex_destroy(&mutex_);
  return 0;
}

}  // namespace ovx
