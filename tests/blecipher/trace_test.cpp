// The debug trace: which lines appear under which tags, and that neither the
// seed nor the key text ever reaches it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "blecipher_fixture.h"
#include "blecipher/jni_natives.h"
#include "ovx/blecipher.h"
#include "blecipher/trace.h"

namespace ovx::ble::test {
namespace {

using Tags = std::vector<std::string>;

// A seed whose renderings are unlikely to turn up by chance in a number.
const SeedBytes kSeed{0xD3, 0x7A, 0xE1, 0x4C, 0xB8, 0x96};

// Resets the library's shared seed and result around each test. Captures are created inside the
// tests, so the calls made here are not recorded.
class BleTraceTest : public ::testing::Test {
 protected:
  void SetUp() override { vCRYPTO_INI_Initialization(); }
  void TearDown() override { vCRYPTO_INI_Initialization(); }
  // Installs the seed through the Java native rather than the C function, so tests that call it
  // under a capture cover that path as well.
  void installSeed() {
    Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_generateSeed(jni_.env(), nullptr, kSeed[0], kSeed[1],
                                                                       kSeed[2], kSeed[3], kSeed[4], kSeed[5]);
  }
  FakeJni jni_;
};

std::string dec(std::uint32_t v) { return std::to_string(v); }

TEST_F(BleTraceTest, EncryptDataTracesArgumentsRoundsResultAndString) {
  installSeed();
  const Words enc = referenceEncrypt(Words{1234, 5678}, kSeed);
  // The capture starts only now and ends with the test, so its lines come from the one call below.
  TraceCapture cap;
  jstring s = Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_encryptData(jni_.env(), nullptr, 1234, 5678);
  // The order is part of the check: both arguments, both encrypted words, both result words, then
  // the returned string. The number in a tag does not give its position, as 92 comes before 91.
  EXPECT_EQ(cap.tags(), (Tags{"TRACKERS_EN", "TRACKERS2_EN", "TRACKERS121", "TRACKERS122", "TRACKERS_RESULT29",
                              "TRACKERS_RESULT92", "TRACKERS_RESULT91"}));
  ASSERT_EQ(cap.lines().size(), 7u);
  for (const auto& l : cap.lines()) EXPECT_EQ(l.priority, 3) << l.tag;
  EXPECT_NE(cap.lines()[0].text.find("1234"), std::string::npos);
  EXPECT_NE(cap.lines()[1].text.find("5678"), std::string::npos);
  EXPECT_NE(cap.lines()[2].text.find(dec(enc.x)), std::string::npos);
  EXPECT_NE(cap.lines()[3].text.find(dec(enc.y)), std::string::npos);
  EXPECT_NE(cap.lines()[4].text.find(dec(enc.x)), std::string::npos);
  EXPECT_NE(cap.lines()[5].text.find(dec(enc.y)), std::string::npos);
  // The last line must hold the very text that was returned to the caller.
  EXPECT_NE(cap.lines()[6].text.find(jni_.text(s)), std::string::npos);
}

TEST_F(BleTraceTest, DecryptionTracesBothWordsAfterEveryRound) {
  installSeed();
  const Words plain{0xCAFEF00Du, 42};
  const Words enc = referenceEncrypt(plain, kSeed);
  TraceCapture cap;
  vCRYPTO_ACT_Decryption(enc.x, enc.y);
  Tags expect;
  // Two lines for each of five rounds make ten: even indexes belong to the first word, odd ones to
  // the second.
  for (int r = 0; r < 5; ++r) {
    expect.push_back("TRACKERS123");
    expect.push_back("TRACKERS124");
  }
  ASSERT_EQ(cap.tags(), expect);
  for (int r = 0; r < 5; ++r) {
    // Rounds are numbered from 1 in the text: index 0 says "round 1" and index 8 says "round 5".
    // Only the first line of each pair is examined.
    EXPECT_NE(cap.lines()[2 * r].text.find("round " + std::to_string(r + 1)), std::string::npos);
  }
  // After the last round the trace shows the original pair.
  EXPECT_NE(cap.lines()[8].text.find("=" + dec(plain.x)), std::string::npos) << cap.lines()[8].text;
  // Indexes 8 and 9 exist because the tag comparison above already required exactly ten lines.
  EXPECT_NE(cap.lines()[9].text.find("=" + dec(plain.y)), std::string::npos) << cap.lines()[9].text;

  cap.clear();
  // The native must give the same ten tags and add none of its own, unlike encryptData, which adds
  // five to the two of the C function.
  Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_decryptData(jni_.env(), nullptr, enc.x, enc.y);
  EXPECT_EQ(cap.tags(), expect);
}

TEST_F(BleTraceTest, CEncryptionTracesOnlyTheRoundResult) {
  TraceCapture cap;
  vCRYPTO_ACT_Encryption(1, 2);
  EXPECT_EQ(cap.tags(), (Tags{"TRACKERS121", "TRACKERS122"}));
}

TEST_F(BleTraceTest, SeedAndConfigurationCallsWriteNothing) {
  // Created before the first call so that installing the seed is observed too.
  TraceCapture cap;
  installSeed();
  vCRYPTO_ACT_GenerateSeed(kSeed.data());
  Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_initialize(jni_.env(), nullptr);
  vCRYPTO_INI_Initialization();
  Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_getKey(jni_.env(), nullptr);
  Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_getPrefName(jni_.env(), nullptr);
  // The streamed message is evaluated only on failure, when at least one line exists, so front()
  // is never called on an empty vector.
  EXPECT_TRUE(cap.lines().empty()) << cap.lines().front().tag << ": " << cap.lines().front().text;
}

TEST_F(BleTraceTest, NoLineCarriesTheSeedOrTheKey) {
  TraceCapture cap;
  installSeed();
  // The inputs vary so that many different numbers reach the trace; ~i fills the upper bits,
  // running down from 0xFFFFFFFF.
  for (std::uint32_t i = 0; i < 50; ++i) {
    jstring s = Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_encryptData(jni_.env(), nullptr, i, ~i);
    (void)s;
    Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_decryptData(jni_.env(), nullptr, i * 7919u, i);
  }
  Java_com_lumora_bleandroiddevelopmentkit_LumoraBleSdk_getKey(jni_.env(), nullptr);
  // Comes last because the self-test installs a seed of its own, and the lines searched for should
  // be produced under kSeed.
  vCRYPTO_CTL_MainHandler();
  // Keeps the search from passing on an empty trace. Each pass writes 7 lines for encryption and
  // 10 for decryption, so 50 passes give 850.
  ASSERT_GT(cap.lines().size(), 500u);

  // Six bytes take 12 hex digits and a terminator. The other two forms cover only the first three
  // bytes, "D3 7A E1" and "211,122,225", so a longer rendering that begins this way is found as
  // well.
  char hexLower[16], hexUpper[16], hexSpaced[24], decimals[32];
  std::snprintf(hexLower, sizeof hexLower, "%02x%02x%02x%02x%02x%02x", kSeed[0], kSeed[1], kSeed[2], kSeed[3],
                kSeed[4], kSeed[5]);
  std::snprintf(hexUpper, sizeof hexUpper, "%02X%02X%02X%02X%02X%02X", kSeed[0], kSeed[1], kSeed[2], kSeed[3],
                kSeed[4], kSeed[5]);
  std::snprintf(hexSpaced, sizeof hexSpaced, "%02X %02X %02X", kSeed[0], kSeed[1], kSeed[2]);
  std::snprintf(decimals, sizeof decimals, "%u,%u,%u", kSeed[0], kSeed[1], kSeed[2]);
  // The plain words are included so that even a label naming the secret fails the test.
  const std::string needles[] = {OVX_BLECIPHER_KEY, hexLower, hexUpper, hexSpaced, decimals, "seed", "key"};
  for (const auto& l : cap.lines()) {
    for (const auto& n : needles) {
      ASSERT_EQ(l.text.find(n), std::string::npos) << l.tag << ": " << l.text << " contains " << n;
      ASSERT_EQ(l.tag.find(n), std::string::npos) << l.tag;
    }
  }
}

#if !defined(OVX_HAVE_ANDROID_LOG)
// Without the Android log the same lines go to standard error.
TEST_F(BleTraceTest, FallbackWritesTheLinesToStandardError) {
  ::testing::internal::CaptureStderr();
  // No TraceCapture is alive here, so no sink is set and the lines take the fallback path.
  vCRYPTO_ACT_Encryption(0, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const Words enc = referenceEncrypt(Words{0, 0}, SeedBytes{});
  // A line is the letter D, the tag, a colon, the text and a newline. The expected numbers use the
  // zero seed that SetUp left.
  EXPECT_NE(err.find("D TRACKERS121: encrypted v0=" + dec(enc.x) + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("D TRACKERS122: encrypted v1=" + dec(enc.y) + "\n"), std::string::npos) << err;
}
#endif

}  // namespace
}  // namespace ovx::ble::test
