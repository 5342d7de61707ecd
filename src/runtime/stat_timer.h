// Start and end stamps around one platform call (seconds + microseconds).
#pragma once

#include <sys/time.h>

#include <cstdint>

namespace ovx {

class CStatTimer {
 public:
  CStatTimer() { Initialize(); }

  void Initialize();
  void SetStartTime() { GetTime(&start_); }
  void SetEndTime() { GetTime(&end_); }
  const struct timeval& GetStartTime() const { return start_; }
  const struct timeval& GetEndTime() const { return end_; }
  // Current seconds * 1000000 + microseconds, folded into 32 bits.
  static uint32_t GetCurrentTime();
  // end - start.
  int64_t GetMicroSeconds() const;
  int64_t GetMilliSeconds() const { return GetMicroSeconds() / 1000; }
  int64_t GetSeconds() const { return GetMicroSeconds() / 1000000; }

 private:
  static void GetTime(struct timeval* tv);
  struct timeval start_;
  struct timeval end_;
};

}  // namespace ovx
