/*
 * Runs the rounds, or their inverses, over one snapshot of the shared seed, so a seed stored
 * midway cannot change the key bytes between rounds. Encryption also publishes its pair as the
 * shared result; decryption leaves that untouched.
 */
#include "blecipher/crypto.h"

#include <cinttypes>
#include <cstdio>

#include "blecipher/state.h"
#include "blecipher/trace.h"

namespace ovx::ble {
namespace {

// Avoids an out-of-range cast: 0xFFFFFFFF has ~v = 0 and gives -1.
std::int32_t asSigned(std::uint32_t v) {
  return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v)
                          : -static_cast<std::int32_t>(~v) - 1;
}

}  // namespace

Pair encryptPair(Pair in) {
  const Seed s = loadSeed();
  for (int i = 0; i < kRounds; ++i) encipherRound(in.x, in.y, s.bytes[0], s.bytes[3]);
  trace("TRACKERS121", "encrypted v0=%" PRIu32, in.x);
  trace("TRACKERS122", "encrypted v1=%" PRIu32, in.y);
  storeResult(in);
  return in;
}

Pair decryptPair(Pair in) {
  const Seed s = loadSeed();
  for (int i = 1; i <= kRounds; ++i) {
    decipherRound(in.x, in.y, s.bytes[0], s.bytes[3]);
    trace("TRACKERS123", "decrypt round %d v0=%" PRIu32, i, in.x);
    trace("TRACKERS124", "decrypt round %d v1=%" PRIu32, i, in.y);
  }
  return in;
}

bool formatResult(Pair p, char* out, std::size_t cap) {
  if (out == nullptr || cap == 0) return false;
  const int n = std::snprintf(out, cap, "%" PRId32 ",%" PRId32, asSigned(p.x), asSigned(p.y));
  // snprintf returns the length it wanted, so n equal to cap already means a cut text.
  if (n < 0 || static_cast<std::size_t>(n) >= cap) {
    out[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace ovx::ble
