// Multi-template containers: a 24-byte header ("TLKV58", big-endian total
// length at 8, sub-template count at 10, two kind words at 20) followed by
// sub-templates, handed in and out in a scrambled form keyed by header bytes 8-17.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx::tpl {

constexpr size_t kContainerHeader = 24;
constexpr size_t kMaxScrambled = 1664;
constexpr size_t kMinScrambled = 50;
constexpr size_t kMergeArea = 16384;  // the merged container's upper bound

bool hasContainerMagic(const uint8_t* c, size_t cap);
// Total length from bytes 8-9 (readable in both forms); 0 when cap < 10.
size_t containerLength(const uint8_t* c, size_t cap);

// Scramble / unscramble in place; 1 on success, 0 (nothing changed) otherwise.
// Both take lengths of 50 to 1664 bytes (a plain container is left plain).
int encodeContainer(uint8_t* c, size_t cap);
int decodeContainer(uint8_t* c, size_t cap);

struct ContainerRef {
  uint8_t* data;
  size_t cap;  // bytes readable and writable at data
};

// Merges `count` scrambled containers into out; the merged length, or 0.
// The inputs are scrambled again on return.
int mergeContainers(const ContainerRef* in, int count, uint8_t* out, size_t outCap);

// Splits a scrambled container into single-template containers, one per
// entry of outs (maxOuts entries of outCap bytes each). Returns the number of
// containers produced (also in *outCount), or 0.
int splitContainer(ContainerRef in, uint8_t* const* outs, int maxOuts, size_t outCap,
                   int* outCount, int* outLengths);

}  // namespace ovx::tpl
