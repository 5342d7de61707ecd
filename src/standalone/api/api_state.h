// Process-wide values of the terminal API.
#pragma once

#include <atomic>
#include <cstdint>

namespace ovx {

// 1 while an enrolment started on some terminal is under way (the user
// number translation then re-reads the user table); every X_Close ends it.
extern std::atomic<int32_t> gIsEnroll;

}  // namespace ovx
