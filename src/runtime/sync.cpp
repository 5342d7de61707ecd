/*
 * Wraps pthread mutexes and condition variables, handing back lock and wait errors as negative
 * numbers. A wait uses the pthread mutex inside the Mutex it is given, which is released while
 * sleeping and held again on return. Timed waits turn a relative time into an absolute deadline on
 * the clock chosen when the condition was set up.
 */
#include "runtime/sync.h"

#include <cerrno>
#include <ctime>

namespace ovx {

Mutex::Mutex() { pthread_mutex_init(&mutex_, nullptr); }

Mutex::Mutex(const char* /*name*/) { pthread_mutex_init(&mutex_, nullptr); }

Mutex::Mutex(int type, const char* /*name*/) {
  if (type == SHARED) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
  } else {
    pthread_mutex_init(&mutex_, nullptr);
  }
}

Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }

int32_t Mutex::lock() { return -pthread_mutex_lock(&mutex_); }

int32_t Mutex::tryLock() { return -pthread_mutex_trylock(&mutex_); }

int32_t Mutex::unlock() { return pthread_mutex_unlock(&mutex_); }

// Relative waits run on the monotonic clock so that setting the wall clock
// neither shortens nor stretches them.
namespace {

void initCondition(pthread_cond_t* cond, bool shared) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  if (shared) pthread_condattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  // waitRelative builds its deadline from this same clock; changing only one of the two would make
  // time-outs meaningless.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(cond, &attr);
  pthread_condattr_destroy(&attr);
}

}  // namespace

Condition::Condition() { initCondition(&cond_, false); }

Condition::Condition(int type) { initCondition(&cond_, type == SHARED); }

Condition::~Condition() { pthread_cond_destroy(&cond_); }

// pthread allows a wake-up without a signal, so callers recheck their condition in a loop.
int32_t Condition::wait(Mutex& mutex) { return -pthread_cond_wait(&cond_, &mutex.mutex_); }

int32_t Condition::waitRelative(Mutex& mutex, long long reltime) {
  // A negative wait becomes a deadline of now.
  if (reltime < 0) reltime = 0;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  constexpr long long kNsPerSec = 1000000000LL;
  long long sec = static_cast<long long>(ts.tv_sec) + reltime / kNsPerSec;
  long long nsec = static_cast<long long>(ts.tv_nsec) + reltime % kNsPerSec;
  // tv_nsec must stay below one second. 900000000 + 200000000 becomes 100000000 with one second
  // carried; one carry is enough because both terms are below a second.
  if (nsec >= kNsPerSec) {
    nsec -= kNsPerSec;
    ++sec;
  }
  // Clamp instead of overflowing time_t on 32-bit targets.
  constexpr long long kMaxSec = sizeof(time_t) >= 8 ? (1LL << 62) : 0x7FFFFFFFLL;
  if (sec > kMaxSec) {
    sec = kMaxSec;
    nsec = 0;
  }
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(nsec);
  return -pthread_cond_timedwait(&cond_, &mutex.mutex_, &ts);
}

void Condition::signal() { pthread_cond_signal(&cond_); }

void Condition::broadcast() { pthread_cond_broadcast(&cond_); }

}  // namespace ovx
