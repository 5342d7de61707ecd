/* libblecipher: enciphers and deciphers a pair of 32-bit words with a 6-byte
   process-wide seed (only bytes 0 and 3 take part). Callers serialise. */
#ifndef OVX_BLECIPHER_H
#define OVX_BLECIPHER_H

#include <stdint.h>

#include "ovx/export.h"

OVX_BEGIN_DECLS

/* Seed and the stored result words back to zero. */
OVX_API void vCRYPTO_INI_Initialization(void);

/* Copies 6 seed bytes; a null pointer leaves the seed unchanged. */
OVX_API void vCRYPTO_ACT_GenerateSeed(const uint8_t* seed6);

/* Five rounds with the current seed; the result becomes the stored words. */
OVX_API void vCRYPTO_ACT_Encryption(uint32_t x, uint32_t y);

/* Five inverse rounds on a copy of the pair; nothing is stored. */
OVX_API void vCRYPTO_ACT_Decryption(uint32_t x, uint32_t y);

/* One round (or its inverse) on *x and *y in place with the 6-byte seed;
   the first argument is ignored. Null pointers make it do nothing. */
OVX_API void vCRYPTO_RND_Encipher(uint32_t unused, uint32_t* x, uint32_t* y, const uint8_t* seed6);
OVX_API void vCRYPTO_RND_Decipher(uint32_t unused, uint32_t* x, uint32_t* y, const uint8_t* seed6);

/* Self-test: installs the built-in test seed, enciphers the built-in test
   words and deciphers the result (visible in the debug trace). */
OVX_API void vCRYPTO_CTL_MainHandler(void);

OVX_END_DECLS

#endif
