// Protected option values ("~" names) written to a terminal without OS
// travel as upper-case hex of a seed byte followed by each character chained
// with XOR over the byte before it.
#pragma once

#include <cstdint>
#include <string>

namespace ovx {

// Hex text of s[0] = seed, s[k] = s[k-1] ^ value[k-1] (2 * (n + 1) digits).
std::string scrambleValue(const std::string& value, uint8_t seed);

// The inverse: false for an empty text, an odd digit count or a non-hex
// digit (upper or lower case).
bool DecodeValue(const char* text, std::string* out);

// Low byte of (millisecond ticks + a pseudo-random number) x 1000. The
// random source is per thread, so callers on several threads do not race.
uint8_t scrambleSeed();

}  // namespace ovx
