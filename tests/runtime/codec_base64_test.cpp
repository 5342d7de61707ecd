/*
 * Checks the Base64 and hex codecs through the C entry points, called with a leading ::, and
 * through the forms that take an output capacity. Tables pair an input with the expected return
 * code and bytes, and a random round trip covers the string codec. Output buffers are filled with
 * a marker before a call, so a write beyond the reported length shows up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ovx/codec.h"
#include "runtime/base64.h"
#include "runtime/hexcodec.h"

namespace ovx {
namespace {

constexpr std::uint8_t kGuard = 0xEE;

std::string encode(const std::string& in) {
  // The encoded length leaves out the terminator, hence the extra byte: 4 input bytes give 8
  // characters and need 9.
  std::vector<char> out(base64EncodedLength(in.size()) + 1, 'X');
  const int n = ::base64_encode(reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()),
                                out.data());
  EXPECT_EQ(out[static_cast<std::size_t>(n)], '\0');
  return std::string(out.data(), static_cast<std::size_t>(n));
}

struct Decoded {
  int rc;
  std::string bytes;
};

Decoded decode(const char* text) {
  // Four characters decode to at most three bytes, so a buffer of the text's length is ample.
  std::vector<unsigned char> out(std::strlen(text) + 4, kGuard);
  const int rc = ::base64_decode(text, out.data());
  // A negative code yields an empty string here; what a failed decode left in the buffer is
  // checked separately on a raw array.
  return {rc, std::string(out.begin(), out.begin() + (rc > 0 ? rc : 0))};
}

TEST(Base64, EncodePadsShortGroups) {
  // One leftover byte takes two '=' signs, two take one, and a full group takes none. The last
  // case reaches '/', the final symbol of the alphabet.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},          {"a", "YQ=="},         {"ab", "YWI="},
      {"abc", "YWJj"},   {"abcd", "YWJjZA=="},  {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(encode(in), want) << in;
}

// A tab is refused although space, CR and LF are skipped, even when it follows a complete group;
// '-' and '_' of the URL alphabet are refused too.
TEST(Base64, DecodeSkipsSpaceCrLfAndStopsOnIllegal) {
  const struct {
    const char* text;
    int rc;
    const char* bytes;
  } cases[] = {
      {"YWJj", 3, "abc"},
      {"YW Jj\r\n", 3, "abc"},
      {"YWI=", 2, "ab"},
      {"YQ==", 1, "a"},
      {"YQ==YWJj", 4, "aabc"},  // decoding goes on after a padded group
      {"YWJjYQ", 3, "abc"},     // trailing incomplete group dropped
      {"", 0, ""},
      {"YW\tJj", -1, ""},
      {"YWJj\t", -1, ""},
      {"YWJj-_", -1, ""},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.text);
    EXPECT_EQ(d.rc, c.rc) << c.text;
    if (c.rc >= 0) {
      EXPECT_EQ(d.bytes, c.bytes) << c.text;
    }
  }
}

TEST(Base64, IllegalCharacterKeepsBytesWrittenSoFar) {
  unsigned char out[8];
  std::memset(out, kGuard, sizeof out);
  // The group before '*' is already decoded, so its three bytes stay in the buffer although the
  // call returns -1.
  EXPECT_EQ(::base64_decode("YWJj*YWJj", out), -1);
  EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
  EXPECT_EQ(out[3], kGuard);
}

TEST(Base64, BoundedFormsNeverWritePastCapacity) {
  std::uint8_t out[4];
  std::memset(out, kGuard, sizeof out);
  // The text holds 6 bytes. The first group of 3 fits in 4, the second does not, and no part of it
  // is written.
  EXPECT_EQ(base64Decode("YWJjYWJj", out, 4), kCodecNoRoom);
  EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
  EXPECT_EQ(out[3], kGuard);
  EXPECT_EQ(base64Decode("YWJj", out, 3), 3);

  char text[8];
  std::memset(text, 'X', sizeof text);
  const std::uint8_t abcd[] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(base64Encode(abcd, 4, text, 8), kCodecNoRoom);  // needs 9
  // Unlike the decoder, which keeps the groups that fitted, the encoder has not written even its
  // first character.
  EXPECT_EQ(text[0], 'X');
  EXPECT_EQ(base64Encode(abcd, 3, text, 5), 4);
  EXPECT_STREQ(text, "YWJj");
}

TEST(Base64, RoundTripsRandomBytesAndStringCodec) {
  std::mt19937 rng(3);
  // Lengths 0 to 69 pass through the three padding cases many times. Random data may contain zero
  // bytes, so the comparison uses the length n, not a terminator.
  for (std::size_t n = 0; n < 70; ++n) {
    std::string in(n, '\0');
    for (auto& ch : in) ch = static_cast<char>(rng());
    std::vector<char> text(base64EncodedLength(n) + 1);
    ASSERT_EQ(::StringEncode(text.data(), in.data(), static_cast<int>(n)),
              static_cast<int>(base64EncodedLength(n)));
    std::vector<char> back(n + 1);
    ASSERT_EQ(::StringDecode(back.data(), text.data()), static_cast<int>(n));
    ASSERT_EQ(std::string(back.data(), n), in);
  }
}

// Lower-case digits count as illegal, which is why "0aFF" fails to decode below.
TEST(Hex, DigitValues) {
  EXPECT_EQ(::NumOfHex('0'), 0);
  EXPECT_EQ(::NumOfHex('9'), 9);
  EXPECT_EQ(::NumOfHex('A'), 10);
  EXPECT_EQ(::NumOfHex('F'), 15);
  EXPECT_EQ(::NumOfHex('a'), -1);
  EXPECT_EQ(::NumOfHex('G'), -1);
  EXPECT_EQ(::NumOfHex('\0'), -1);
}

// An illegal digit outranks an odd length: "ABC" has legal digits but an odd count and gives -2,
// while "ABx", also odd, gives -1.
TEST(Hex, DecodeResults) {
  const struct {
    const char* text;
    int rc;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"", 0, {}},
      {"0AFF", 2, {0x0A, 0xFF}},
      {"ABC", -2, {}},
      {"a", -1, {}},
      {"0aFF", -1, {}},
      {"AB x", -1, {}},
      {"ABx", -1, {}},
  };
  for (const auto& c : cases) {
    std::uint8_t out[8];
    std::memset(out, kGuard, sizeof out);
    EXPECT_EQ(::hex_decode(c.text, out), c.rc) << c.text;
    if (c.rc > 0) {
      EXPECT_EQ(std::vector<std::uint8_t>(out, out + c.rc), c.bytes) << c.text;
      EXPECT_EQ(out[c.rc], kGuard);
    }
  }
}

TEST(Hex, BoundedDecodeAndEncode) {
  std::uint8_t out[3];
  std::memset(out, kGuard, sizeof out);
  // Three bytes are needed and two fit: those two are written before the call reports the lack of
  // room.
  EXPECT_EQ(hexDecode("010203", out, 2), kCodecNoRoom);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], kGuard);
  char text[7];
  const std::uint8_t in[] = {0x01, 0xAB, 0xFF};
  // Three bytes make 6 digits plus a terminator, so 6 is one too few and 7 is exact; the returned
  // 6 leaves the terminator out.
  EXPECT_EQ(hexEncode(in, 3, text, 6), kCodecNoRoom);
  EXPECT_EQ(hexEncode(in, 3, text, 7), 6);
  EXPECT_STREQ(text, "01ABFF");
}

}  // namespace
}  // namespace ovx
