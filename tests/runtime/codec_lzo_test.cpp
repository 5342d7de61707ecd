/*
 * Checks the XOR passes, the compressed buffer format made from them, and the "LZO1" files that
 * put an 8-byte header before such a buffer. Expected bytes are built here from the separate
 * passes and from LZO itself, so encoder and decoder cannot merely agree with each other.
 * Encryption changes its input, so the tests hand it copies and compare with the untouched plain
 * data. The LzoFile fixture gives each file test a temporary folder and removes what write()
 * recorded there.
 */
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ovx/codec.h"
#include "runtime/file_codec.h"
#include "runtime/lzo_buffer.h"
#include "runtime/xor_mask.h"

namespace ovx {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t kGuard = 0xEE;

// The fixed seed makes a failure repeatable. Such bytes barely compress, which exercises output
// larger than the input.
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Compressible but not trivial: short runs of a few symbols.
Bytes textLike(std::size_t n) {
  Bytes b(n);
  // The index runs 0, 1, 2, 4, 5, 7 and so on through the 20 characters, skipping some, and the
  // pattern repeats after 100 bytes.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>("ovx device log line "[(i * 7 / 5) % 20]);
  return b;
}

// The key has no terminator; its length of 7 is passed with it.
const Bytes kKey = {'s', 'e', 'c', 'r', 'e', 't', '!'};

TEST(XorPasses, PositionMaskAndKeyPassMatchDefinitions) {
  // The sizes sit around 128, where the mask starts again: byte 127 is XORed with 127 and byte 128
  // with 0.
  for (std::size_t n : {0u, 1u, 127u, 128u, 129u, 1000u}) {
    Bytes b = randomBytes(n, 1);
    Bytes masked = b;
    EXPECT_EQ(::xorEncode2(masked.data(), static_cast<int>(n)), static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(masked[i], b[i] ^ (i & 0x7F)) << i;
    ::xorEncode2(masked.data(), static_cast<int>(n));
    // XOR with the same mask twice restores the data, so one function serves both directions.
    EXPECT_EQ(masked, b);
  }
  std::uint8_t one = 5;
  // A length of zero or less returns 0 and touches nothing.
  EXPECT_EQ(::xorEncode2(&one, 0), 0);
  EXPECT_EQ(::xorEncode2(&one, -3), 0);
  EXPECT_EQ(one, 5);

  // Key lengths lie on both sides of 256 and 1024, and some exceed the data. With 1025 bytes and a
  // 1024-byte key, the last byte uses key[0] again; with a longer key, the tail goes unused.
  for (std::size_t keyLen : {1u, 3u, 7u, 255u, 256u, 257u, 600u, 1024u, 1500u}) {
    const Bytes key = randomBytes(keyLen, 2);
    for (std::size_t n : {1u, 100u, 513u, 1024u, 1025u, 2000u, 5000u}) {
      Bytes b = randomBytes(n, 3);
      Bytes x = b;
      ::xorEncode(x.data(), static_cast<int>(n), key.data(), static_cast<int>(keyLen));
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(x[i], b[i] ^ key[i % keyLen]) << keyLen << "/" << i;
    }
  }
  // A missing key, a key of length 0 and a negative data length must each leave the data as it
  // was.
  Bytes b = randomBytes(16, 4);
  Bytes x = b;
  ::xorEncode(x.data(), 16, nullptr, 4);
  ::xorEncode(x.data(), 16, kKey.data(), 0);
  ::xorEncode(x.data(), -1, kKey.data(), 7);
  EXPECT_EQ(x, b);
}

// The format is exactly: key pass, LZO1X-1, position mask.
TEST(LzoBuffer, EncryptMatchesLayeredFormat) {
  const Bytes plain = textLike(5000);
  Bytes expect = plain;
  xorKey(expect.data(), expect.size(), kKey.data(), kKey.size());
  // LZO needs this much work memory from its caller for the LZO1X-1 compressor.
  Bytes work(LZO1X_1_MEM_COMPRESS);
  // lzo1x_1_compress takes no output limit, so the buffer has to hold the worst case, which is
  // larger than the input.
  Bytes comp(lzoWorstCase(plain.size()));
  lzo_uint clen = 0;
  // The LZO library requires lzo_init to succeed before its other calls.
  ASSERT_EQ(lzo_init(), LZO_E_OK);
  ASSERT_EQ(lzo1x_1_compress(expect.data(), expect.size(), comp.data(), &clen, work.data()), LZO_E_OK);
  comp.resize(clen);
  // The mask covers the compressed bytes, so it comes after the cut to clen; positions count from
  // the start of the compressed data.
  xorPositionMask(comp.data(), comp.size());

  Bytes in = plain;
  Bytes out(lzoWorstCase(plain.size()));
  const int n = ::bufferEncrypt(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()),
                                kKey.data(), static_cast<int>(kKey.size()));
  ASSERT_GT(n, 0);
  out.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(out, comp);
  // The input is changed by the key pass, as callers of this format expect.
  Bytes keyed = plain;
  xorKey(keyed.data(), keyed.size(), kKey.data(), kKey.size());
  EXPECT_EQ(in, keyed);
}

TEST(LzoBuffer, RoundTripsSizesKeysAndContent) {
  // The sizes include empty input and one just past 64 KiB. Empty input still compresses to an end
  // marker, so c is above 0 there too.
  for (std::size_t n : {0u, 1u, 100u, 4096u, 65539u}) {
    for (int kind = 0; kind < 2; ++kind) {
      const Bytes plain = kind ? randomBytes(n, static_cast<unsigned>(n)) : textLike(n);
      // Key length 0 means no key pass, even though a key pointer is given.
      for (std::size_t keyLen : {0u, 1u, 7u}) {
        Bytes in = plain;
        Bytes comp(lzoWorstCase(n));
        const int c = bufferEncrypt(in.data(), n, comp.data(), comp.size(), kKey.data(), keyLen);
        ASSERT_GT(c, 0) << n;
        Bytes out(n + 1, kGuard);
        // The capacity is exactly n although the buffer has one byte more, so the marker in out[n]
        // would show an overrun.
        const int d = bufferDecrypt(comp.data(), static_cast<std::size_t>(c), out.data(), n, kKey.data(), keyLen);
        ASSERT_EQ(d, static_cast<int>(n)) << n << "/" << kind << "/" << keyLen;
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
        EXPECT_EQ(out[n], kGuard);
      }
    }
  }
}

TEST(LzoBuffer, CapacityBoundsBothDirections) {
  const Bytes plain = randomBytes(3000, 9);
  Bytes in = plain;
  Bytes comp(lzoWorstCase(plain.size()));
  const int c = bufferEncrypt(in.data(), in.size(), comp.data(), comp.size(), kKey.data(), kKey.size());
  ASSERT_GT(c, 0);

  // Exact room works (through the scratch path); one byte less is refused
  // without a write past the capacity.
  for (int room : {c, c - 1}) {
    // Each round needs a new copy, because the key pass has changed the one used before.
    Bytes again = plain;
    Bytes out(static_cast<std::size_t>(c) + 16, kGuard);
    const int r = ::bufferEncrypt(again.data(), static_cast<int>(again.size()), out.data(), room,
                                  kKey.data(), static_cast<int>(kKey.size()));
    if (room == c) {
      EXPECT_EQ(r, c);
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + c, comp.begin()));
    } else {
      EXPECT_EQ(r, LZO_E_OUTPUT_OVERRUN);
    }
    // With room c - 1 this covers the last 17 bytes, including the one the full output would have
    // needed.
    for (std::size_t i = static_cast<std::size_t>(room); i < out.size(); ++i) ASSERT_EQ(out[i], kGuard);
  }

  Bytes masked = comp;
  Bytes out(plain.size(), kGuard);
  // The plain data is 3000 bytes, so a capacity of 2999 fails at the very last byte, and that byte
  // must stay untouched.
  const int r = ::bufferDecrypt(masked.data(), c, out.data(), 2999, kKey.data(), static_cast<int>(kKey.size()));
  EXPECT_EQ(r, LZO_E_OUTPUT_OVERRUN);
  EXPECT_EQ(out[2999], kGuard);

  // The C entry points take signed lengths and have to refuse negative ones before they are used
  // as sizes.
  EXPECT_EQ(::bufferDecrypt(masked.data(), -1, out.data(), 10, nullptr, 0), LZO_E_INVALID_ARGUMENT);
  EXPECT_EQ(::bufferEncrypt(masked.data(), 10, out.data(), -1, nullptr, 0), LZO_E_INVALID_ARGUMENT);
}

TEST(LzoBuffer, GarbageAndTruncatedInputGiveLzoErrors) {
  const Bytes plain = textLike(2000);
  Bytes in = plain;
  Bytes comp(lzoWorstCase(plain.size()));
  const int c = bufferEncrypt(in.data(), in.size(), comp.data(), comp.size(), nullptr, 0);
  ASSERT_GT(c, 10);
  Bytes out(4000);
  Bytes cut = comp;
  // Half a stream has no end marker, so decompression has to report an error, not a short result.
  EXPECT_LT(bufferDecrypt(cut.data(), static_cast<std::size_t>(c) / 2, out.data(), out.size(), nullptr, 0), 0);
  // Fixed seeds keep the 50 inputs the same on each run, so the expected failures do not depend on
  // chance.
  for (unsigned seed = 0; seed < 50; ++seed) {
    Bytes junk = randomBytes(64, seed);
    EXPECT_LT(bufferDecrypt(junk.data(), junk.size(), out.data(), out.size(), nullptr, 0), 0) << seed;
  }
}

// ---- "LZO1" files -------------------------------------------------------

class LzoFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/ovx_codec_lzo_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir removes an empty folder only, so files must go first; a file made without write()
    // would keep the folder in place.
    for (const auto& p : written_) std::remove(p.c_str());
    rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const Bytes& content) {
    const std::string path = dir_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    // EXPECT_NE does not end the function, so this return keeps a null stream away from fwrite and
    // fclose.
    if (f == nullptr) return path;
    // Empty content skips the write but still leaves a file of length zero.
    if (!content.empty()) {
      EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
    }
    std::fclose(f);
    written_.push_back(path);
    return path;
  }
  // Header bytes written by hand, then the encrypted payload.
  static Bytes image(Bytes plain, std::int64_t storedLen, const Bytes& key) {
    // plain is a by-value copy because encryption changes it, which leaves the caller's data
    // intact.
    Bytes payload(lzoWorstCase(plain.size()));
    const int c = bufferEncrypt(plain.data(), plain.size(), payload.data(), payload.size(), key.data(), key.size());
    EXPECT_GT(c, 0);
    payload.resize(c > 0 ? static_cast<std::size_t>(c) : 0);
    // The stored length is written as given, right or wrong, so cases can state a false one: -1
    // becomes four 0xFF bytes.
    const auto v = static_cast<std::uint32_t>(storedLen);
    // Sized up front: GCC 12 misreads an insert after a list-initialised vector.
    Bytes out(8 + payload.size());
    const std::uint8_t head[8] = {'L', 'Z', 'O', '1', static_cast<std::uint8_t>(v),
                                  static_cast<std::uint8_t>(v >> 8),
                                  static_cast<std::uint8_t>(v >> 16),
                                  static_cast<std::uint8_t>(v >> 24)};
    std::copy(head, head + 8, out.begin());
    std::copy(payload.begin(), payload.end(), out.begin() + 8);
    return out;
  }
  // The count includes "." and ".." and the descriptor opendir itself holds. These are the same on
  // both calls, so a comparison of two counts is still exact. The result is -1 if the folder
  // cannot be opened.
  static int openFds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
  }
  std::string dir_;
  std::vector<std::string> written_;
};

TEST_F(LzoFile, DecryptsWrittenFileAndLoadFileMemModes) {
  const Bytes plain = textLike(20000);
  const Bytes img = image(plain, static_cast<std::int64_t>(plain.size()), kKey);
  const std::string path = write("good.lzo", img);

  int len = -1;
  unsigned char* got = ::fileDecrypt(path.c_str(), &len, kKey.data(), static_cast<int>(kKey.size()));
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(len, static_cast<int>(plain.size()));
  EXPECT_EQ(std::memcmp(got, plain.data(), plain.size()), 0);
  // The returned buffer belongs to the caller and is released with free.
  std::free(got);

  // Mode 1 decrypts as fileDecrypt does; mode 0 below returns the raw file with its header and
  // needs no key.
  got = ::loadFileMem(path.c_str(), &len, 1, kKey.data(), static_cast<int>(kKey.size()));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(len, static_cast<int>(plain.size()));
  EXPECT_EQ(std::memcmp(got, plain.data(), plain.size()), 0);
  std::free(got);

  got = ::loadFileMem(path.c_str(), &len, 0, nullptr, 0);
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(len, static_cast<int>(img.size()));
  EXPECT_EQ(std::memcmp(got, img.data(), img.size()), 0);
  std::free(got);

  // A wrong key is not detected by the format: same length, other bytes.
  const Bytes other = {'x'};
  got = ::fileDecrypt(path.c_str(), &len, other.data(), 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(len, static_cast<int>(plain.size()));
  EXPECT_NE(std::memcmp(got, plain.data(), plain.size()), 0);
  std::free(got);

  // The in-memory builder writes the same image.
  Bytes p2 = plain;
  std::size_t imgLen = 0;
  // The key pass works on p2, so plain stays available for the comparison after decrypting.
  std::uint8_t* built = memoryEncrypt(p2.data(), p2.size(), &imgLen, kKey.data(), kKey.size());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(Bytes(built, built + imgLen), img);
  std::size_t plainLen = 0;
  std::uint8_t* back = memoryDecrypt(built, imgLen, &plainLen, kKey.data(), kKey.size());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Bytes(back, back + plainLen), plain);
  std::free(back);
  std::free(built);
}

TEST_F(LzoFile, EmptyContentAndLimitBoundary) {
  const std::string empty = write("empty.lzo", image({}, 0, kKey));
  int len = -1;
  unsigned char* got = ::fileDecrypt(empty.c_str(), &len, kKey.data(), 7);
  // Empty content gives a non-null buffer with length 0, which sets it apart from a refusal; it
  // still has to be freed.
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(len, 0);
  std::free(got);

  // One repeated byte keeps the compressed file small. Both files are well formed, so the limit
  // alone decides: exactly the maximum loads and one byte more is refused.
  const Bytes atLimit(static_cast<std::size_t>(kLzoFileMaxPlain), 0x41);
  const std::string big = write("limit.lzo", image(atLimit, kLzoFileMaxPlain, kKey));
  got = ::fileDecrypt(big.c_str(), &len, kKey.data(), 7);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(len, kLzoFileMaxPlain);
  std::free(got);
  const Bytes over(static_cast<std::size_t>(kLzoFileMaxPlain) + 1, 0x41);
  const std::string tooBig = write("over.lzo", image(over, kLzoFileMaxPlain + 1, kKey));
  EXPECT_EQ(::fileDecrypt(tooBig.c_str(), &len, kKey.data(), 7), nullptr);
}

TEST_F(LzoFile, RefusesBadFilesAndClosesThemOnEveryPath) {
  const Bytes plain = textLike(3000);
  const auto n = static_cast<std::int64_t>(plain.size());
  Bytes badMagic = image(plain, n, kKey);
  // Turns the magic into "LZO2" and leaves the rest valid.
  badMagic[3] = '2';
  Bytes truncated = image(plain, n, kKey);
  // Cuts the end of the payload, so the header is right but the stream stops early.
  truncated.resize(truncated.size() - 5);
  // The header promises 100 bytes, a plausible length for 60 bytes of noise, so the refusal has to
  // come from the payload.
  Bytes junk = {'L', 'Z', 'O', '1', 100, 0, 0, 0};
  const Bytes noise = randomBytes(60, 5);
  junk.insert(junk.end(), noise.begin(), noise.end());
  Bytes padded = image(plain, n, kKey);  // payload far longer than any stream of its plain length
  padded.resize(padded.size() + 20000, 0);
  // The stored length is read low byte first: 0x01F5 is 501.
  Bytes ratio = {'L', 'Z', 'O', '1', 0xF5, 0x01, 0, 0, 0};  // 501 bytes from a 1-byte payload
  const struct {
    const char* name;
    Bytes content;
  } cases[] = {
      {"empty", {}},
      {"header_only", {'L', 'Z', 'O', '1', 0, 0, 0, 0}},
      {"bad_magic", badMagic},
      {"longer_stored", image(plain, n + 1, kKey)},
      {"shorter_stored", image(plain, n - 1, kKey)},
      {"negative_stored", image(plain, -1, kKey)},
      {"over_limit", image(plain, kLzoFileMaxPlain + 1, kKey)},
      {"over_ratio", ratio},
      {"truncated", truncated},
      {"junk_payload", junk},
      {"padded_payload", padded},
  };
  // Taken before the first refusal and compared after the last, so a file left open on one of
  // these paths raises the count.
  const int fdsBefore = openFds();
  for (const auto& c : cases) {
    const std::string path = write(c.name, c.content);
    // Starting from -1 shows that a refusal sets the length to 0 and does not just leave it; mlen
    // starts at 7 for the same reason.
    int len = -1;
    EXPECT_EQ(::fileDecrypt(path.c_str(), &len, kKey.data(), 7), nullptr) << c.name;
    EXPECT_EQ(len, 0) << c.name;
    len = -1;
    EXPECT_EQ(::loadFileMem(path.c_str(), &len, 1, kKey.data(), 7), nullptr) << c.name;
    EXPECT_EQ(len, 0) << c.name;
    // The same bytes must be refused from memory as well, so the checks cannot depend on reading a
    // file.
    Bytes copy = c.content;
    std::size_t mlen = 7;
    EXPECT_EQ(memoryDecrypt(copy.data(), copy.size(), &mlen, kKey.data(), 7), nullptr) << c.name;
    EXPECT_EQ(mlen, 0u);
  }
  int len = -1;
  const std::string missing = dir_ + "/missing";
  EXPECT_EQ(::fileDecrypt(missing.c_str(), &len, kKey.data(), 7), nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(::loadFileMem(missing.c_str(), &len, 0, nullptr, 0), nullptr);
  EXPECT_EQ(::fileDecrypt(nullptr, &len, nullptr, 0), nullptr);
  // On Linux a directory can be opened for reading and fails only when it is read, so this path
  // too has something to close.
  EXPECT_EQ(::fileDecrypt(dir_.c_str(), &len, nullptr, 0), nullptr);  // a directory
  EXPECT_EQ(openFds(), fdsBefore);
}

}  // namespace
}  // namespace ovx
