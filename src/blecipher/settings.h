// Build settings of the cipher (CMake cache variables passed as compile
// definitions), checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#if !defined(OVX_BLECIPHER_ROUND_ADDEND) || !defined(OVX_BLECIPHER_KEY) || \
    !defined(OVX_BLECIPHER_SELFTEST_SEED) || !defined(OVX_BLECIPHER_SELFTEST_WORDS)
#error "the cipher's build settings come from src/blecipher/CMakeLists.txt"
#endif

namespace ovx::ble {

constexpr std::size_t kSeedSize = 6;
constexpr int kRounds = 5;

// Added to seed byte 3 in the second half-round.
constexpr std::uint32_t kRoundAddend = OVX_BLECIPHER_ROUND_ADDEND;
static_assert(kRoundAddend <= 0xFFFFu, "the round addend is a 16-bit constant");

// Handed to the application by getKey; never logged.
constexpr char kKeyText[] = OVX_BLECIPHER_KEY;
static_assert(sizeof kKeyText == 11, "the key text has 10 characters");

constexpr std::uint8_t kSelfTestSeed[kSeedSize] = {OVX_BLECIPHER_SELFTEST_SEED};
constexpr std::uint32_t kSelfTestWords[2] = {OVX_BLECIPHER_SELFTEST_WORDS};

constexpr char kPrefName[] = "com.brevanta.LumoraBLESDK";

}  // namespace ovx::ble
