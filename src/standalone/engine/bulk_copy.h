// The buffered method's prepared copy: what the terminal announces about it
// and how the fetched bytes become the data set.
#pragma once

#include <cstdint>

namespace ovx {

constexpr int kBufferedInfoSize = 13;

struct BufferedCopyInfo {
  bool compressed = false;
  int32_t transferSize = 0;  // bytes to fetch
  int32_t fullSize = 0;      // bytes of the data set
  uint32_t hash = 0;         // of the transferred bytes
};

// Reads the announcement (flag, transfer size, full size, hash). False when
// fewer than 13 bytes came.
bool parseBufferedCopyInfo(const uint8_t* data, int length, BufferedCopyInfo* info);

// Bytes the fetch needs room for, or -1 when the copy can't land in a
// caller buffer of `capacity` bytes (an uncompressed copy larger than it,
// a data set larger than it, or more compressed bytes than LZO can make of
// it).
int64_t bufferedFetchSize(const BufferedCopyInfo& info, int capacity);

// The data set from the fetched bytes: compressed copies are expanded into
// out[0..capacity) and must come to the full size exactly. Returns the
// data set's length, or 0 when expansion fails. Uncompressed copies are
// already in place (fetched == out) and give the transfer size.
int expandBufferedCopy(const BufferedCopyInfo& info, const uint8_t* fetched, int fetchedLength,
                       uint8_t* out, int capacity);

}  // namespace ovx
