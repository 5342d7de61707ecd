/*
 * Wraps liblzo2 with bounded lengths and adds two masking passes around it. Encryption applies the
 * key to the plain bytes, compresses, then masks the compressed bytes by position; decryption
 * undoes these steps in reverse order. Both change their input buffer in place, even when the LZO
 * step then fails.
 */
#include "runtime/lzo_buffer.h"

#include <lzo/lzo1x.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/xor_mask.h"

namespace ovx {
namespace {

bool lzoReady() {
  // A function-local static runs lzo_init once, even with concurrent first calls, and keeps its
  // result; after a failure every later call reports kLzoError.
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// Results are ints: clamp capacities so a length always fits the result.
constexpr std::size_t kMaxLen = static_cast<std::size_t>(INT_MAX);

}  // namespace

int lzoCompress(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outCap,
                std::size_t* outLen) {
  if ((in == nullptr && inLen > 0) || out == nullptr || outLen == nullptr || inLen > kMaxLen) {
    return kLzoInvalidArgument;
  }
  if (!lzoReady()) return kLzoError;
  std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[LZO1X_1_MEM_COMPRESS]);
  if (!work) return kLzoOutOfMemory;
  static const std::uint8_t kEmpty = 0;
  // Gives the library a valid pointer when the input is null with length 0.
  const std::uint8_t* src = in ? in : &kEmpty;
  const std::size_t worst = lzoWorstCase(inLen);
  std::unique_ptr<std::uint8_t[]> scratch;
  std::uint8_t* dst = out;
  // lzo1x_1_compress takes no output limit, so it needs a destination of worst-case size: 100
  // input bytes need 100 + 6 + 64 + 3 = 173.
  if (outCap < worst) {
    scratch.reset(new (std::nothrow) std::uint8_t[worst]);
    if (!scratch) return kLzoOutOfMemory;
    dst = scratch.get();
  }
  lzo_uint produced = 0;
  int rc = lzo1x_1_compress(src, inLen, dst, &produced, work.get());
  if (rc != LZO_E_OK) return rc;
  if (produced > outCap || produced > kMaxLen) return kLzoOutputOverrun;
  if (dst != out) std::memcpy(out, dst, produced);
  *outLen = produced;
  return kLzoOk;
}

int lzoDecompress(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outCap,
                  std::size_t* outLen) {
  if (in == nullptr || outLen == nullptr || (out == nullptr && outCap > 0)) return kLzoInvalidArgument;
  if (!lzoReady()) return kLzoError;
  static std::uint8_t dummy;
  // Goes in as the capacity and comes back as the length produced.
  lzo_uint produced = outCap < kMaxLen ? outCap : kMaxLen;
  // A null output is allowed only with capacity 0, so dummy serves as an address and is not
  // written.
  int rc = lzo1x_decompress_safe(in, inLen, out ? out : &dummy, &produced, nullptr);
  if (rc != LZO_E_OK) return rc;
  *outLen = produced;
  return kLzoOk;
}

int bufferEncrypt(std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outCap,
                  const std::uint8_t* key, std::size_t keyLen) {
  if ((in == nullptr && inLen > 0) || out == nullptr || inLen > kMaxLen) return kLzoInvalidArgument;
  xorKey(in, inLen, key, keyLen);
  std::size_t produced = 0;
  int rc = lzoCompress(in, inLen, out, outCap, &produced);
  if (rc != kLzoOk) return rc;
  xorPositionMask(out, produced);
  return static_cast<int>(produced);
}

int bufferDecrypt(std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outCap,
                  const std::uint8_t* key, std::size_t keyLen) {
  if (in == nullptr || (out == nullptr && outCap > 0)) return kLzoInvalidArgument;
  // This mask was applied last when encrypting, so it must come off before LZO can read the
  // stream.
  xorPositionMask(in, inLen);
  std::size_t produced = 0;
  int rc = lzoDecompress(in, inLen, out, outCap, &produced);
  if (rc != kLzoOk) return rc;
  // Covers only the bytes produced, leaving the rest of the output buffer alone.
  xorKey(out, produced, key, keyLen);
  return static_cast<int>(produced);
}

}  // namespace ovx
