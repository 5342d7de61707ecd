// The terminal's own copies of the protocol's secrets: the communication
// key a client answers a refused connect with, and the chained XOR that
// protects option values written to a terminal without an operating system.
// The mask bytes are the terminal's literals: a client whose build settings
// or key code go wrong is then refused, as a real terminal would refuse it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ovx::sim::term {

constexpr uint8_t kKeyMask1 = 0x4F;
constexpr uint8_t kKeyMask2 = 0x4B;
constexpr uint8_t kKeyMask3 = 0x53;

// S = the password's 32 bits reversed + the session id; the key is
// S2^M1^T, S3^M2^T, T, S1^M3^T for the tick byte T.
std::array<uint8_t, 4> commKey(uint32_t password, uint16_t sessionId, uint8_t tick);
// True when `key` (4 bytes) is the key of `password` for this session with
// the tick byte it carries.
bool commKeyMatches(uint32_t password, uint16_t sessionId, const uint8_t* key, size_t n);

// Protected value: a seed byte s0, then s[k] = s[k-1] ^ v[k-1], each byte
// as two upper-case hex digits.
std::string scrambleValue(const std::string& plain, uint8_t seed);
// Its inverse; false (and *plain untouched) unless the text is an even
// number (at least 2) of upper-case hex digits.
bool unscrambleValue(const std::string& hex, std::string* plain);

}  // namespace ovx::sim::term
