// The Java natives, called as the JVM would, through a minimal JNIEnv.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "blecipher_fixture.h"
#include "blecipher/crypto.h"
#include "blecipher/jni_natives.h"
#include "ovx/blecipher.h"
#include "blecipher/state.h"

namespace ovx::ble::test {
namespace {

// Setup goes through the Java initialize native, teardown through the C function. The natives'
// second argument is null throughout these tests. Strings returned by encryptData belong to jni_,
// so they remain readable until the test ends.
class BleNativesTest : public ::testing::Test {
 protected:
  void SetUp() override { Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_initialize(jni_.env(), nullptr); }
  void TearDown() override { vCRYPTO_INI_Initialization(); }

  void generateSeed(jlong a, jlong b, jlong c, jlong d, jlong e, jlong f) {
    Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_generateSeed(jni_.env(), nullptr, a, b, c, d, e, f);
  }
  std::string encryptData(jlong a, jlong b) {
    return jni_.text(Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_encryptData(jni_.env(), nullptr, a, b));
  }
  // Formats expected words with the library's own formatter; the exact text form is pinned
  // separately by the BleResultText tests.
  static std::string text(Words w) {
    char buf[kResultTextMax];
    EXPECT_TRUE(formatResult(Pair{w.x, w.y}, buf, sizeof buf));
    return buf;
  }

  FakeJni jni_;
};

TEST(BleResultText, WordsAreSignedDecimalsJoinedByAComma) {
  struct Case {
    std::uint32_t x, y;
    const char* text;
  };
  // Each word is read as a signed 32-bit value: 0xFFFFFF85 is 2^32 - 123 and prints as -123. The
  // fourth case is the longest text possible, 23 characters plus the terminator, which
  // kResultTextMax has to hold.
  const Case cases[] = {{0, 0, "0,0"},
                        {0xFFFFFFFFu, 1, "-1,1"},
                        {0x7FFFFFFFu, 0x80000000u, "2147483647,-2147483648"},
                        {0x80000000u, 0x80000000u, "-2147483648,-2147483648"},
                        {123456789u, 0xFFFFFF85u, "123456789,-123"}};
  for (const auto& c : cases) {
    char buf[kResultTextMax];
    ASSERT_TRUE(formatResult(Pair{c.x, c.y}, buf, sizeof buf));
    EXPECT_STREQ(buf, c.text);
  }
}

TEST(BleResultText, TooSmallBufferGivesEmptyTextAndFalse) {
  // The buffer starts filled, so an empty string afterwards proves that the failing call wrote the
  // terminator. The text would need 24 bytes and only 6 are offered.
  char buf[6] = "xxxxx";
  EXPECT_FALSE(formatResult(Pair{0x80000000u, 0x80000000u}, buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  // The stated size would be enough for "0,0", so the null pointer alone must cause the refusal.
  EXPECT_FALSE(formatResult(Pair{0, 0}, nullptr, 8));
}

TEST_F(BleNativesTest, EncryptDataReturnsMinusOneCommaOne) {
  const SeedBytes seed{0x42, 0x13, 0x37, 0x99, 0x01, 0x02};
  generateSeed(seed[0], seed[1], seed[2], seed[3], seed[4], seed[5]);
  // Works backwards: deciphering the wanted result with the reference yields the input that must
  // encrypt to it under this seed.
  const Words in = referenceDecrypt(Words{0xFFFFFFFFu, 1}, seed);
  EXPECT_EQ(encryptData(in.x, in.y), "-1,1");
  const Pair stored = loadResult();
  EXPECT_EQ(stored.x, 0xFFFFFFFFu);
  EXPECT_EQ(stored.y, 1u);
}

TEST_F(BleNativesTest, EncryptDataUsesTheLowWordsOfItsArguments) {
  const SeedBytes zero{};
  const Words in{0x89ABCDEFu, 0x00000005u};
  const std::string expect = text(referenceEncrypt(in, zero));
  EXPECT_EQ(encryptData(in.x, in.y), expect);
  // The upper halves carry unrelated bits. 0x7FFFFFFF89ABCDEF must act like 0x89ABCDEF, and
  // 0x0000000100000005 like 5.
  EXPECT_EQ(encryptData(static_cast<jlong>(0x7FFFFFFF00000000LL | in.x), static_cast<jlong>(0x0000000100000005LL)),
            expect);
  // Subtracting 2^32 sets the upper half to all ones: 5 becomes 0xFFFFFFFF00000005. For x this
  // equals what Java passes when a negative int is widened to long.
  EXPECT_EQ(encryptData(static_cast<jlong>(in.x) - 0x100000000LL, static_cast<jlong>(in.y) - 0x100000000LL), expect);
}

TEST_F(BleNativesTest, GenerateSeedKeepsTheLowByteOfEachArgument) {
  // Covers values above a byte, a negative one and one whose low byte is zero: 0x1234 keeps 0x34,
  // -1 gives 0xFF and 0x100 gives 0.
  generateSeed(0x1FF, 0x1234, -1, 0x7FFFFFFFFFFFFF03LL, 0x100, 0x2A);
  const Seed s = loadSeed();
  const std::uint8_t expect[6] = {0xFF, 0x34, 0xFF, 0x03, 0x00, 0x2A};
  EXPECT_EQ(std::memcmp(s.bytes, expect, sizeof expect), 0);
}

TEST_F(BleNativesTest, GenerateSeed0x1FFEnciphersLike0xFF) {
  const Words in{1000, 2000};
  // The wide values go into positions 0 and 3 because only those two bytes influence the cipher.
  generateSeed(0x1FF, 0, 0, 0x1FF, 0, 0);
  const std::string wide = encryptData(in.x, in.y);
  EXPECT_EQ(wide, text(referenceEncrypt(in, SeedBytes{0xFF, 0, 0, 0xFF, 0, 0})));
  generateSeed(0xFF, 0, 0, 0xFF, 0, 0);
  EXPECT_EQ(encryptData(in.x, in.y), wide);
}

TEST_F(BleNativesTest, InitializeClearsTheSeed) {
  const Words in{3, 4};
  const std::string zeroSeed = encryptData(in.x, in.y);
  generateSeed(9, 9, 9, 9, 9, 9);
  // Confirms that the new seed changes the output; otherwise the final comparison would hold even
  // if initialize did nothing.
  ASSERT_NE(encryptData(in.x, in.y), zeroSeed);
  Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_initialize(jni_.env(), nullptr);
  EXPECT_EQ(encryptData(in.x, in.y), zeroSeed);
}

TEST_F(BleNativesTest, DecryptDataChangesNoState) {
  generateSeed(1, 2, 3, 4, 5, 6);
  const std::string first = encryptData(77, 88);
  // The arguments are unrelated to the earlier ciphertext, so any write to the seed or the result
  // words would show below.
  Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_decryptData(jni_.env(), nullptr, 0x5555, 0x6666);
  const Pair stored = loadResult();
  EXPECT_EQ(text(Words{stored.x, stored.y}), first);
  EXPECT_EQ(encryptData(77, 88), first);
}

TEST_F(BleNativesTest, ConfigurationTexts) {
  EXPECT_EQ(jni_.text(Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_getPrefName(jni_.env(), nullptr)),
            "com.brevanta.LumoraBLESDK");
  const std::string key = jni_.text(Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_getKey(jni_.env(), nullptr));
  EXPECT_EQ(key, OVX_BLECIPHER_KEY);
  // Stops the test on a wrong length, because the checks below index positions 7 to 9.
  ASSERT_EQ(key.size(), 10u);
  EXPECT_EQ(key[key.size() - 3], '@');
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(key[8])) && std::isdigit(static_cast<unsigned char>(key[9])));
}

}  // namespace
}  // namespace ovx::ble::test
