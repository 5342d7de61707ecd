// Manual- or auto-reset event with millisecond waits.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace ovx {

class OVXEvent {
 public:
  static constexpr uint64_t kInfinite = ~uint64_t{0};

  explicit OVXEvent(bool manualReset = false, bool initialState = false);
  virtual ~OVXEvent();
  OVXEvent(const OVXEvent&) = delete;
  OVXEvent& operator=(const OVXEvent&) = delete;

  // Signals; wakes one waiter (auto-reset) or all (manual reset) while still
  // holding the mutex, so a woken waiter may destroy the event. 0.
  int SetEvent();
  // Unsignals. 0.
  int ResetEvent();
  // 0 when signalled (an auto-reset event is unsignalled again), -1 on
  // time-out, failure, or (timeoutMs 0) a busy mutex. 0 polls, kInfinite
  // waits without a deadline.
  int WaitForEvent(uint64_t timeoutMs);
  // The same wait for a caller that holds the event's mutex (Lock()).
  int UnlockedWaitForEvent(uint64_t timeoutMs);
  // The event's mutex, for callers of UnlockedWaitForEvent. Platform results.
  int Lock() { return pthread_mutex_lock(&mutex_); }
  int Unlock() { return pthread_mutex_unlock(&mutex_); }
  // Destroys the condition and the mutex (once). 0.
  int DestroyEvent();

 private:
  bool autoReset_;
  bool state_ = false;
  bool destroyed_ = false;
  pthread_cond_t cond_;
  pthread_mutex_t mutex_;
};

}  // namespace ovx
