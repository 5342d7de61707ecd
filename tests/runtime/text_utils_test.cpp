// Fixed-width and list text, number/address/byte helpers, bit maps, and the
// firmware date text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ovx/textutil.h"
#include "runtime/text_utils.h"

namespace {

TEST(TextTrim, RemovesSpacesOnly) {
  char a[] = "  ab \t ", b[] = "  ab  ", c[] = "  ab  ", d[] = "   ";
  // Trimming stops at the tab, so just the last space goes and the one before the tab stays.
  EXPECT_STREQ(TrimRightStr(a), "  ab \t");
  EXPECT_STREQ(TrimLeftStr(b), "ab  ");
  EXPECT_STREQ(TrimStr(c), "ab");
  EXPECT_STREQ(TrimStr(d), "");
}

TEST(TextPad, RightAndCentreAlignWithinTheWidth) {
  // Sources are trimmed before they are aligned, text that is too long keeps its left part, and
  // null gives blanks. When centring leaves an odd number of spaces, the extra one goes to the
  // right: "ab" in width 5 has one before and two after.
  struct Case {
    bool centre;
    int width;
    const char* src;
    const char* expected;
  } cases[] = {
      {false, 5, " ab ", "   ab"}, {false, 3, "abcdef", "abc"}, {false, 4, nullptr, "    "},
      {true, 6, "ab", "  ab  "},    {true, 5, "ab", " ab  "},     {false, 0, "x", ""},
  };
  for (const Case& c : cases) {
    char dst[16];
    // The text and its terminator occupy indexes 0 to width, so the filler at width + 1 must
    // survive.
    std::memset(dst, '#', sizeof dst);
    const char* r = c.centre ? SPadCenterStr(dst, c.width, c.src) : SPadRightStr(dst, c.width, c.src);
    EXPECT_STREQ(r, c.expected);
    EXPECT_EQ(dst[c.width + 1], '#') << "nothing written past width + 1";
  }
  char num[16];
  EXPECT_STREQ(Pad0Num(num, 5, 42), "00042");
  // The width is a minimum; a longer number is written whole.
  EXPECT_STREQ(Pad0Num(num, 2, 1234), "1234");
}

TEST(TextValues, DecimalAndHexPrefixes) {
  int stop = -1;
  EXPECT_EQ(StrValue("  123x", &stop), 123);
  // stop is the index of the first unread character: two spaces and three digits give 5.
  EXPECT_EQ(stop, 5);
  // Reading ends after 19 digits, which fit in 64 bits; the twentieth, a 0, is left at index 19.
  EXPECT_EQ(StrValue("12345678901234567890", &stop), 1234567890123456789LL);
  EXPECT_EQ(stop, 19);
  EXPECT_EQ(HexStrValue("1aF:", &stop), 0x1AF);
  EXPECT_EQ(stop, 3);
  int v = 0;
  // Returns the character that ended the digits and passes the value through the pointer. Eight f
  // digits set all 32 bits, which reads as -1 in an int.
  EXPECT_EQ(HexStrToInt("ffffffffZ", &v), 'Z');
  EXPECT_EQ(v, -1);
  EXPECT_EQ(Hex2Char("F"), 15);
  // A lower-case digit is refused here, whereas HexStrValue above takes both cases.
  EXPECT_EQ(Hex2Char("f"), -1);
  EXPECT_EQ(Hex2Char("9"), 9);
}

TEST(TextFields, ColonListsCountCopyAndPack) {
  // Empty fields are not counted: only a and b are.
  EXPECT_EQ(SCountStr("a::b:"), 2);
  EXPECT_EQ(SCountStr(""), 0);
  char dst[32];
  // Fields are numbered from zero and the result is the copied length. An empty field and an index
  // past the last field both return 0, so the result alone cannot tell them apart.
  EXPECT_EQ(SCopyStrFrom(dst, "ab:cde::f", 1), 3);
  EXPECT_STREQ(dst, "cde");
  EXPECT_EQ(SCopyStrFrom(dst, "ab:cde::f", 2), 0);
  EXPECT_EQ(SCopyStrFrom(dst, "ab:cde::f", 3), 1);
  EXPECT_STREQ(dst, "f");
  EXPECT_EQ(SCopyStrFrom(dst, "ab", 5), 0);
  int stop = 0;
  EXPECT_EQ(SIntValueFrom("x:12:34z", 2, &stop), 34);
  // stop counts from the start of the whole text, not of the field: the z is at index 7.
  EXPECT_EQ(stop, 7);
  EXPECT_EQ(SHexValueFrom("x:1f:34", 1, &stop), 0x1f);
  EXPECT_EQ(stop, 4);
  EXPECT_EQ(SIntValueFrom("x:1", 5, &stop), 0);
  char packed[] = "::a:::b::";
  // Runs of colons shrink to one and those at the end disappear, but one leading colon remains, so
  // the length is 4.
  EXPECT_EQ(SPackStr(packed), 4);
  EXPECT_STREQ(packed, ":a:b");
}

TEST(TextFields, CopyExaminesAtMost8192Characters) {
  // The source exceeds the limit and the destination has room beyond it, so the filler at 8193
  // shows that writing ended with the terminator at 8192.
  std::string big(10000, 'x');
  std::string dst(9000, '#');
  EXPECT_EQ(SCopyStrFrom(&dst[0], big.c_str(), 0), 8192);
  EXPECT_EQ(dst[8192], '\0');
  EXPECT_EQ(dst[8193], '#');
}

TEST(TextFields, IntListsLeaveEmptyFields) {
  const int values[] = {1, -1, 30, -1};
  char dst[64];
  // The value -1 marks an empty field. With a last argument of 0 its colon is kept, giving six
  // characters; with 1 the field is left out, giving "1:30".
  EXPECT_EQ(SaveIntList(dst, values, 4, -1, 0), 6);
  EXPECT_STREQ(dst, "1::30:");
  EXPECT_EQ(SaveIntList(dst, values, 4, -1, 1), 4);
  EXPECT_STREQ(dst, "1:30");
  const char* texts[] = {"a", nullptr, "b"};
  // A null entry in the list is passed over, and the index still counts it.
  EXPECT_EQ(SearchIndex(const_cast<char* const*>(texts), "b", 3), 2);
  EXPECT_EQ(SearchIndex(const_cast<char* const*>(texts), "c", 3), -1);
}

TEST(TextFields, EnvFilePath) {
  char dst[4096];
  setenv("OVX_TEST_DIR", "/data/ovx/", 1);
  EXPECT_STREQ(GetEnvFilePath("OVX_TEST_DIR", "att.db", dst), "/data/ovx/att.db");
  unsetenv("OVX_TEST_DIR");
  // Without the variable the file name stands alone.
  EXPECT_STREQ(GetEnvFilePath("OVX_TEST_DIR", "att.db", dst), "att.db");
  char small[8];
  // The name needs 15 bytes with its terminator; when the result does not fit, the text is empty
  // rather than cut.
  EXPECT_STREQ(ovx::getEnvFilePath(nullptr, "long-file-name", small, sizeof small), "");
}

TEST(TextFields, DoPrintTakesIntegerFormatsOnly) {
  const int values[] = {1, 2, 3, 4, 5, 6};
  char dst[64];
  EXPECT_EQ(doPrint(dst, "%d-%02d-%x %%", values), 8);
  EXPECT_STREQ(dst, "1-02-3 %");
  // Refused are strings, %n, length modifiers, a width taken from the arguments, a seventh
  // conversion and a lone percent sign. Refusal also empties dst, so earlier contents cannot be
  // mistaken for a result.
  for (const char* bad : {"%s", "%n", "%ld", "%*d", "%d%d%d%d%d%d%d", "%"}) {
    std::strcpy(dst, "unchanged");
    EXPECT_EQ(doPrint(dst, bad, values), -1) << bad;
    EXPECT_STREQ(dst, "");
  }
  const int one[] = {7};
  EXPECT_EQ(doPrint(dst, "[%5d]", one), 7);  // reads only the value it prints
  EXPECT_STREQ(dst, "[    7]");
}

TEST(TextNumbers, Strtou32) {
  // Empty text counts as a valid 0. The hex form needs a lower-case 0x and lower-case digits, and
  // anything above 4294967295 fails instead of wrapping.
  struct Case {
    const char* text;
    int result;
    unsigned value;
  } cases[] = {
      {"", 0, 0},        {"123", 0, 123},     {"0x1f", 0, 31},        {"0X1F", -1, 0},
      {"0x1F", -1, 0},   {"12a", -1, 0},      {"4294967295", 0, ~0u}, {"4294967296", -1, 0},
      {"0x", -1, 0},     {"0xffffffff", 0, ~0u}, {"-1", -1, 0},
  };
  for (const Case& c : cases) {
    unsigned v = 12345;
    EXPECT_EQ(strtou32(c.text, &v), c.result) << c.text;
    // The value is compared only on success; nothing is claimed about v after a failure.
    if (c.result == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(TextNumbers, Str2int) {
  // The second argument of str2int comes back when the text is no number. Text may follow the
  // digits after a space but not directly, and both int limits are accepted while one above the
  // maximum is not.
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"42", 42}, {"  -7", -7}, {"12 rest", 12}, {"12x", -99}, {"", -99}, {"-", -99},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", -99},
  };
  for (const Case& c : cases) EXPECT_EQ(str2int(c.text, -99), c.expected) << c.text;
}

TEST(TextNumbers, Addresses) {
  unsigned char ip[4] = {9, 9, 9, 9};
  EXPECT_EQ(str2ip("192.168.1.201", ip), 0);
  EXPECT_EQ(std::memcmp(ip, "\xC0\xA8\x01\xC9", 4), 0);
  // Empty parts read as 0, so "10..0." still has its four parts.
  EXPECT_EQ(str2ip("10..0.", ip), 0);
  EXPECT_EQ(std::memcmp(ip, "\x0A\x00\x00\x00", 4), 0);
  for (const char* bad : {"256.1.1.1", "1.2.3", "1.2.3.4.5", "1.2.3.x", "1.2.3.99999999999999"}) {
    EXPECT_EQ(str2ip(bad, ip), -1) << bad;
  }
  unsigned char mac[6];
  EXPECT_EQ(str2mac("00:1a:2B:ff:0:9", mac), 0);
  EXPECT_EQ(std::memcmp(mac, "\x00\x1A\x2B\xFF\x00\x09", 6), 0);
  EXPECT_EQ(str2mac("00:1a:2B:100:0:9", mac), -1);
  EXPECT_EQ(str2mac("00:1a:2B:ff:0", mac), -1);
  unsigned char card[6];
  // Groups are hexadecimal, and one too large for a byte becomes 0 instead of being cut to its low
  // bits: FFF gives 00, not FF.
  EXPECT_EQ(strkeycard("1-100-2-3-FFF-4", card), 0);
  EXPECT_EQ(std::memcmp(card, "\x01\x00\x02\x03\x00\x04", 6), 0);
  EXPECT_EQ(strkeycard("100-100-100-100-100-1", card), -1);
  EXPECT_EQ(strkeycard("1-2-3", card), -1);
  char text[18];
  const unsigned char prefix[3] = {0x00, 0x17, 0x61};
  // The low 24 bits of the serial number supply the last three bytes, so the leading 0x12 is
  // dropped. The 17 characters and the terminator fill text exactly.
  EXPECT_EQ(GenerateMacBySN(prefix, 0x12ABCDEF, text), 17);
  EXPECT_STREQ(text, "00:17:61:AB:CD:EF");
}

TEST(TextNumbers, HexBytes) {
  unsigned char bytes[8];
  EXPECT_EQ(Decode16("00aBfF", bytes), 3);
  EXPECT_EQ(std::memcmp(bytes, "\x00\xAB\xFF", 3), 0);
  char hex[8];
  EXPECT_EQ(EncodeHex(hex, bytes, 3), 6);
  EXPECT_STREQ(hex, "00ABFF");
  unsigned char scratch[4];
  // Invalid input gives 0, the same as empty input, so a caller that must tell them apart has to
  // check for empty text first.
  EXPECT_EQ(Decode16("0g", scratch), 0);
  EXPECT_EQ(Decode16("abc", scratch), 0);  // a lone last digit is invalid
  EXPECT_EQ(Decode16("", scratch), 0);
}

TEST(TextBytes, CopiesAndReversedComparisons) {
  char dst[8] = "#######";
  // Copying ends at the source's end or at the count. The string checks still work because the
  // array's own last byte is zero.
  nstrcpy(dst, "ab", 5);
  EXPECT_STREQ(dst, "ab#####");  // no terminator
  nstrcpy(dst, "wxyz", 2);
  EXPECT_STREQ(dst, "wx#####");
  // The sign is the reverse of strcmp: a greater first text gives -1. The \xFF case below shows
  // that bytes compare as unsigned, and nmemcmp goes on past a zero byte.
  EXPECT_EQ(nstrcmp("b", "a", 5), -1);
  EXPECT_EQ(nstrcmp("a", "b", 5), 1);
  EXPECT_EQ(nstrcmp("abc", "abd", 2), 0);
  EXPECT_EQ(nstrcmp("ab", "ab", 10), 0);
  EXPECT_EQ(nstrcmp("\xFF", "a", 1), -1);
  EXPECT_EQ(nmemcmp("a\0b", "a\0c", 3), 1);
  char m[4] = {1, 2, 3, 4};
  nmemset(m, 0, 2);
  EXPECT_EQ(m[1], 0);
  nmemcpy(m, "\x09\x08", 2);
  EXPECT_EQ(m[0], 9);
}

TEST(TextBits, LeastSignificantBitOfByteZeroIsBitZero) {
  unsigned char map[3] = {0, 0, 0};
  SetBit(map, 0);
  // Bit 9 is byte 1, bit 1, hence 0x02; bit 23 is byte 2, bit 7, hence 0x80. The negative index
  // below changes nothing.
  SetBit(map, 9);
  SetBit(map, 23);
  SetBit(map, -1);
  EXPECT_EQ(map[0], 0x01);
  EXPECT_EQ(map[1], 0x02);
  EXPECT_EQ(map[2], 0x80);
  EXPECT_EQ(GetBit(map, 9), 1);
  EXPECT_EQ(GetBit(map, 8), 0);
  ClearBit(map, 9);
  EXPECT_EQ(map[1], 0);
  unsigned char other[3] = {0x10, 0x01, 0x00};
  // ORs the second map into the first: 0x01 with 0x10 gives 0x11.
  memor(map, other, 3);
  EXPECT_EQ(map[0], 0x11);
  EXPECT_EQ(map[1], 0x01);
}

TEST(TextVersionDate, TwoArgumentFormWritesYearMonthDay) {
  char dst[64];
  std::memset(dst, '#', sizeof dst);
  const char version[] = "Ver 6.60 Apr 20 2012";
  EXPECT_EQ(ConvertMonth(version, dst), dst);
  EXPECT_STREQ(dst, "Ver 6.60 2012 04 20");
  // The buffer was filled with '#', so a zero here shows clearing up to byte 63; callers must
  // provide at least 64 bytes.
  EXPECT_EQ(dst[63], '\0') << "cleared";
  EXPECT_STREQ(version, "Ver 6.60 Apr 20 2012") << "input untouched";
  // An unknown month drops both month and day and leaves the year.
  EXPECT_STREQ(ConvertMonth("Ver 6.60 Xyz 20 2012", dst), "Ver 6.60 2012");
  EXPECT_STREQ(ConvertMonth("Ver 1.00 Dec 31 1999 extra", dst), "Ver 1.00 1999 12 31");
  EXPECT_STREQ(ConvertMonth("Ver", dst), "Ver");  // short texts read no further than their end
  EXPECT_STREQ(ConvertMonth(nullptr, dst), "");
}

}  // namespace
