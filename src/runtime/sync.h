// The system's lock primitives: a non-recursive mutex and a condition
// variable with relative timed waits.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace ovx {

class Condition;

class Mutex {
 public:
  enum { PRIVATE = 0, SHARED = 1 };

  Mutex();
  explicit Mutex(const char* name);            // the name is only documentation
  Mutex(int type, const char* name = nullptr);  // SHARED: process-shared
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // 0 or the negated platform error.
  int32_t lock();
  int32_t tryLock();
  // The platform result.
  int32_t unlock();

  // Holds the mutex for the lifetime of the object.
  class Autolock {
   public:
    explicit Autolock(Mutex& m) : lock_(m) { lock_.lock(); }
    explicit Autolock(Mutex* m) : lock_(*m) { lock_.lock(); }
    ~Autolock() { lock_.unlock(); }
    Autolock(const Autolock&) = delete;
    Autolock& operator=(const Autolock&) = delete;

   private:
    Mutex& lock_;
  };

 private:
  friend class Condition;
  pthread_mutex_t mutex_;
};

class Condition {
 public:
  enum { PRIVATE = 0, SHARED = 1 };

  Condition();
  explicit Condition(int type);  // SHARED: process-shared
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  // The caller holds `mutex`. 0 or the negated platform error.
  int32_t wait(Mutex& mutex);
  int32_t wait(Mutex* mutex) { return wait(*mutex); }
  // Waits at most `reltime` nanoseconds from now. 0, or the negated
  // platform error (-ETIMEDOUT on time-out).
  int32_t waitRelative(Mutex& mutex, long long reltime);
  int32_t waitRelative(Mutex* mutex, long long reltime) { return waitRelative(*mutex, reltime); }
  void signal();
  void broadcast();

 private:
  pthread_cond_t cond_;
};

}  // namespace ovx
