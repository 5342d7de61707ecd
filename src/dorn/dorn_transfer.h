// Helpers shared by the chunked-transfer files of the session layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovx {

// Zero-filled buffer of `n` bytes; false when memory is short.
bool tryResize(std::vector<uint8_t>* v, size_t n);

// `timeout` scaled without overflow, capped at INT_MAX.
int scaledTimeout(long long timeout);

}  // namespace ovx
