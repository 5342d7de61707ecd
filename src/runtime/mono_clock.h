// The one clock behind every time-out and deadline inside the libraries:
// 64-bit milliseconds of the monotonic clock. Unlike the exported tick
// counter (wall clock cut to 32 bits), it neither wraps nor moves when the
// wall clock is set, so no pending read expires early or late.
#pragma once

#include <cstdint>

namespace ovx {

int64_t monoMs();

// Measures one time-out from its start (construction or restart()).
class TickTimer {
 public:
  TickTimer() : start_(monoMs()) {}
  void restart() { start_ = monoMs(); }
  int64_t elapsedMs() const { return monoMs() - start_; }
  // True once `timeoutMs` have passed; at once for a time-out of 0 or less.
  bool expired(int timeoutMs) const { return timeoutMs <= 0 || elapsedMs() >= timeoutMs; }
  // True only after more than `limitMs` have passed.
  bool exceeded(int limitMs) const { return elapsedMs() > (limitMs > 0 ? limitMs : 0); }
  // Milliseconds left before `timeoutMs` (0 when expired).
  int remaining(int timeoutMs) const {
    if (timeoutMs <= 0) return 0;
    const int64_t left = timeoutMs - elapsedMs();
    return left > 0 ? static_cast<int>(left) : 0;
  }

 private:
  int64_t start_;
};

}  // namespace ovx
