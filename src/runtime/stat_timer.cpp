/*
 * Takes wall-clock stamps with gettimeofday and turns a pair of them into a microsecond
 * difference.
 */
#include "runtime/stat_timer.h"

namespace ovx {

void CStatTimer::Initialize() {
  start_ = {0, 0};
  end_ = {0, 0};
}

void CStatTimer::GetTime(struct timeval* tv) { gettimeofday(tv, nullptr); }

uint32_t CStatTimer::GetCurrentTime() {
  struct timeval tv;
  GetTime(&tv);
  // The cast keeps the low 32 bits, so the value wraps about every 4295 seconds.
  return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000000u +
                               static_cast<uint64_t>(tv.tv_usec));
}

int64_t CStatTimer::GetMicroSeconds() const {
  // A negative microsecond part needs no borrow: 1.9 s to 2.1 s gives 1000000 - 800000 = 200000.
  return (static_cast<int64_t>(end_.tv_sec) - start_.tv_sec) * 1000000 +
         (static_cast<int64_t>(end_.tv_usec) - start_.tv_usec);
}

}  // namespace ovx
