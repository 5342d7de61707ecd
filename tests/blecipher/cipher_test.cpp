// The exported C functions of libblecipher: rounds, seed handling, stored
// result words and the self-test.
#include <gtest/gtest.h>

#include <random>

#include "blecipher_fixture.h"
#include "blecipher/crypto.h"
#include "ovx/blecipher.h"
#include "blecipher/settings.h"
#include "blecipher/state.h"

namespace ovx::ble::test {
namespace {

// Seed and result words live in the library, not in this object, so they outlast a test. Resetting
// them on both sides keeps tests independent of their order.
class BleCipherTest : public ::testing::Test {
 protected:
  void SetUp() override { vCRYPTO_INI_Initialization(); }
  void TearDown() override { vCRYPTO_INI_Initialization(); }

  // The C encryption returns nothing. The result is read back from the stored words, which the
  // next encryption overwrites, so callers keep the returned copy.
  static Words encryptStored(Words in) {
    vCRYPTO_ACT_Encryption(in.x, in.y);
    const Pair r = loadResult();
    return Words{r.x, r.y};
  }

  // The fixed start value gives each test the same sequence on every run, so a reported iteration
  // number is enough to reproduce a failure.
  std::mt19937 rng_{20261221};
  SeedBytes randomSeed() {
    SeedBytes s;
    for (auto& b : s) b = static_cast<std::uint8_t>(rng_());
    return s;
  }
  Words randomWords() { return Words{static_cast<std::uint32_t>(rng_()), static_cast<std::uint32_t>(rng_())}; }
};

const Words kEdgeWords[] = {{0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x80000000u, 0x7FFFFFFFu}, {1, 0xFFFFFFFFu}};
// The last two seeds set only byte 0 or only byte 3, the two bytes the reference reads, to their
// maximum.
const SeedBytes kEdgeSeeds[] = {{0, 0, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0xFF, 0, 0}};

TEST_F(BleCipherTest, RoundFunctionsInvertEachOtherForAnySeed) {
  for (int i = 0; i < 20000; ++i) {
    const SeedBytes seed = randomSeed();
    const Words in = randomWords();
    Words w = in;
    // The first argument is a constant here and the loop index when deciphering. The reference has
    // no such parameter, so the matches also show that its value does not affect the words.
    for (int r = 0; r < 5; ++r) vCRYPTO_RND_Encipher(0xDEADBEEFu, &w.x, &w.y, seed.data());
    ASSERT_EQ(w, referenceEncrypt(in, seed)) << "iteration " << i;
    for (int r = 0; r < 5; ++r) vCRYPTO_RND_Decipher(static_cast<std::uint32_t>(i), &w.x, &w.y, seed.data());
    ASSERT_EQ(w, in) << "iteration " << i;
  }
}

TEST_F(BleCipherTest, EncryptionUsesTheInstalledSeedAndDecryptionUndoesIt) {
  std::vector<std::pair<SeedBytes, Words>> cases;
  // Four seeds times four word pairs give 16 edge cases, run ahead of the 2000 random ones.
  for (const auto& s : kEdgeSeeds)
    for (const auto& w : kEdgeWords) cases.emplace_back(s, w);
  for (int i = 0; i < 2000; ++i) cases.emplace_back(randomSeed(), randomWords());
  for (const auto& [seed, in] : cases) {
    vCRYPTO_ACT_GenerateSeed(seed.data());
    const Words enc = encryptStored(in);
    ASSERT_EQ(enc, referenceEncrypt(in, seed));
    // decryptPair hands its result back, which vCRYPTO_ACT_Decryption does not, so the round trip
    // is checked through it.
    const Pair dec = decryptPair(Pair{enc.x, enc.y});
    ASSERT_EQ((Words{dec.x, dec.y}), in);
  }
}

TEST_F(BleCipherTest, SeedBytesOneTwoFourFiveHaveNoInfluence) {
  for (int i = 0; i < 500; ++i) {
    SeedBytes a = randomSeed();
    SeedBytes b = randomSeed();
    // Both seeds are random, and only bytes 0 and 3 are made equal; the other four differ almost
    // always.
    b[0] = a[0];
    b[3] = a[3];
    const Words in = randomWords();
    vCRYPTO_ACT_GenerateSeed(a.data());
    const Words ea = encryptStored(in);
    vCRYPTO_ACT_GenerateSeed(b.data());
    ASSERT_EQ(encryptStored(in), ea);
    // The same claim is checked for a single round with the seed passed directly, without the
    // installed one.
    Words ra = in, rb = in;
    vCRYPTO_RND_Encipher(0, &ra.x, &ra.y, a.data());
    vCRYPTO_RND_Encipher(0, &rb.x, &rb.y, b.data());
    ASSERT_EQ(ra, rb);
  }
}

TEST_F(BleCipherTest, SeedBytesZeroAndThreeChangeTheResult) {
  const Words in{0x01020304u, 0x05060708u};
  const SeedBytes base{0x10, 0, 0, 0x20, 0, 0};
  SeedBytes k0 = base, k3 = base;
  // One flipped bit is the smallest change: byte 0 goes from 0x10 to 0x11, byte 3 from 0x20 to
  // 0x21.
  k0[0] ^= 1;
  k3[3] ^= 1;
  vCRYPTO_ACT_GenerateSeed(base.data());
  const Words e = encryptStored(in);
  vCRYPTO_ACT_GenerateSeed(k0.data());
  EXPECT_NE(encryptStored(in), e);
  vCRYPTO_ACT_GenerateSeed(k3.data());
  EXPECT_NE(encryptStored(in), e);
}

TEST_F(BleCipherTest, ZeroSeedBeforeAnyGenerateSeedIsAllowed) {
  const SeedBytes zero{};
  const Words in{0x12345678u, 0x9ABCDEF0u};
  EXPECT_EQ(encryptStored(in), referenceEncrypt(in, zero));
}

TEST_F(BleCipherTest, InitializationClearsSeedAndResultWords) {
  const SeedBytes seed{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  const Words in{7, 9};
  // Seed and result are filled first; without that, the zero checks below could pass even if
  // initialization did nothing.
  vCRYPTO_ACT_GenerateSeed(seed.data());
  vCRYPTO_ACT_Encryption(in.x, in.y);
  vCRYPTO_INI_Initialization();
  const Pair r = loadResult();
  EXPECT_EQ(r.x, 0u);
  EXPECT_EQ(r.y, 0u);
  const Seed s = loadSeed();
  for (std::uint8_t b : s.bytes) EXPECT_EQ(b, 0u);
  EXPECT_EQ(encryptStored(in), referenceEncrypt(in, SeedBytes{}));
}

TEST_F(BleCipherTest, DecryptionStoresNothing) {
  const SeedBytes seed{5, 6, 7, 8, 9, 10};
  vCRYPTO_ACT_GenerateSeed(seed.data());
  const Words enc = encryptStored(Words{11, 12});
  vCRYPTO_ACT_Decryption(enc.x, enc.y);
  const Pair r = loadResult();
  // The stored pair must still be the ciphertext. Had decryption saved its output, 11 and 12 would
  // appear here.
  EXPECT_EQ((Words{r.x, r.y}), enc);
  const Seed s = loadSeed();
  for (std::size_t i = 0; i < seed.size(); ++i) EXPECT_EQ(s.bytes[i], seed[i]);
}

TEST_F(BleCipherTest, NullArgumentsAreIgnored) {
  const SeedBytes seed{1, 2, 3, 4, 5, 6};
  vCRYPTO_ACT_GenerateSeed(seed.data());
  vCRYPTO_ACT_GenerateSeed(nullptr);
  // Byte 3 of the first seed is 4, so the null call neither cleared nor replaced it.
  EXPECT_EQ(loadSeed().bytes[3], 4u);
  std::uint32_t x = 1, y = 2;
  // Each call lacks a different pointer. The word that is present must stay as it was too, so no
  // half round may run before the check.
  vCRYPTO_RND_Encipher(0, nullptr, &y, seed.data());
  vCRYPTO_RND_Encipher(0, &x, nullptr, seed.data());
  vCRYPTO_RND_Decipher(0, &x, &y, nullptr);
  EXPECT_EQ(x, 1u);
  EXPECT_EQ(y, 2u);
}

TEST_F(BleCipherTest, SelfTestInstallsItsSeedAndEnciphersItsWords) {
  // The self-test leaves its seed and result in the shared state, where both can be compared with
  // the constants it works from.
  vCRYPTO_CTL_MainHandler();
  SeedBytes expectSeed;
  for (std::size_t i = 0; i < expectSeed.size(); ++i) expectSeed[i] = kSelfTestSeed[i];
  const Seed s = loadSeed();
  for (std::size_t i = 0; i < expectSeed.size(); ++i) EXPECT_EQ(s.bytes[i], expectSeed[i]);
  const Pair r = loadResult();
  EXPECT_EQ((Words{r.x, r.y}), referenceEncrypt(Words{kSelfTestWords[0], kSelfTestWords[1]}, expectSeed));
}

}  // namespace
}  // namespace ovx::ble::test
