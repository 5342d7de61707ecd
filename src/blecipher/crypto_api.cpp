// The exported C functions.
#include "ovx/blecipher.h"

#include "blecipher/crypto.h"
#include "blecipher/state.h"

using ovx::ble::Pair;

extern "C" {

void vCRYPTO_INI_Initialization(void) { ovx::ble::resetState(); }

void vCRYPTO_ACT_GenerateSeed(const uint8_t* seed6) {
  if (seed6 != nullptr) ovx::ble::storeSeed(seed6);
}

// The returned pair is dropped here; encryptPair leaves it in the shared result words.
void vCRYPTO_ACT_Encryption(uint32_t x, uint32_t y) { ovx::ble::encryptPair(Pair{x, y}); }

void vCRYPTO_ACT_Decryption(uint32_t x, uint32_t y) { ovx::ble::decryptPair(Pair{x, y}); }

void vCRYPTO_RND_Encipher(uint32_t /*unused*/, uint32_t* x, uint32_t* y, const uint8_t* seed6) {
  if (x == nullptr || y == nullptr || seed6 == nullptr) return;
  // One round in place with the caller's seed; the shared seed and result are neither read nor
  // written.
  ovx::ble::encipherRound(*x, *y, seed6[0], seed6[3]);
}

void vCRYPTO_RND_Decipher(uint32_t /*unused*/, uint32_t* x, uint32_t* y, const uint8_t* seed6) {
  if (x == nullptr || y == nullptr || seed6 == nullptr) return;
  ovx::ble::decipherRound(*x, *y, seed6[0], seed6[3]);
}

void vCRYPTO_CTL_MainHandler(void) {
  // Replaces the process-wide seed, which stays in force afterwards; the result words end up
  // holding the enciphered self-test pair.
  ovx::ble::storeSeed(ovx::ble::kSelfTestSeed);
  const Pair enc = ovx::ble::encryptPair(Pair{ovx::ble::kSelfTestWords[0], ovx::ble::kSelfTestWords[1]});
  ovx::ble::decryptPair(enc);
}

}  // extern "C"
