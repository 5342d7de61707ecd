/*
 * Holds one process-wide width in an atomic, so threads can set and read it without a lock.
 */
#include "attendance/att_pin2width.h"

#include <atomic>

namespace ovx::att {

namespace {
std::atomic<int> gPin2Width{5};
}

void setPin2Width(int width) { gPin2Width.store(width, std::memory_order_relaxed); }
int pin2Width() { return gPin2Width.load(std::memory_order_relaxed); }

}  // namespace ovx::att
