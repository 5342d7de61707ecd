/* The public header compiles as pedantic C and declares every function with
   the types a C caller uses. */
#include "ovx/blecipher.h"

int ovx_blecipher_c_header_check(void);

int ovx_blecipher_c_header_check(void) {
  void (*init)(void) = vCRYPTO_INI_Initialization;
  void (*self)(void) = vCRYPTO_CTL_MainHandler;
  void (*seedFn)(const uint8_t*) = vCRYPTO_ACT_GenerateSeed;
  void (*enc)(uint32_t, uint32_t) = vCRYPTO_ACT_Encryption;
  void (*dec)(uint32_t, uint32_t) = vCRYPTO_ACT_Decryption;
  void (*rnd)(uint32_t, uint32_t*, uint32_t*, const uint8_t*) = vCRYPTO_RND_Encipher;
  void (*inv)(uint32_t, uint32_t*, uint32_t*, const uint8_t*) = vCRYPTO_RND_Decipher;
  (void)init; (void)self; (void)seedFn; (void)enc; (void)dec; (void)rnd; (void)inv;
  return 0;
}
