// Comma tokenizer over reply lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovx/textutil.h"

namespace {

TEST(AtTok, ReadsTypedTokensAfterThePrefix) {
  char line[] = "+CSQ: 17, 0x1f ,1,\"name\", tail";
  // The readers take the address of cur and advance it, so each call continues where the previous
  // one stopped.
  char* cur = line;
  ASSERT_EQ(at_tok_start(&cur), 0);
  int n = 0;
  ASSERT_EQ(at_tok_nextint(&cur, &n), 0);
  EXPECT_EQ(n, 17);
  ASSERT_EQ(at_tok_nexthexint(&cur, &n), 0);
  EXPECT_EQ(n, 0x1f);
  // Starts at 9 so that a read which left b untouched could not pass the check for 1.
  char b = 9;
  ASSERT_EQ(at_tok_nextbool(&cur, &b), 0);
  EXPECT_EQ(b, 1);
  char* s = nullptr;
  ASSERT_EQ(at_tok_nextstr(&cur, &s), 0);
  EXPECT_STREQ(s, "name");
  EXPECT_NE(at_tok_hasmore(&cur), 0);
  ASSERT_EQ(at_tok_nextstr(&cur, &s), 0);
  EXPECT_STREQ(s, "tail");
  EXPECT_EQ(at_tok_hasmore(&cur), 0);
  EXPECT_EQ(at_tok_nextstr(&cur, &s), -1);
}

TEST(AtTok, QuotedTokenRunsToTheUnescapedQuoteKeepingEscapes) {
  // The text is "say \"hi\", ok" junk ,next. An escaped quote does not end the token, the comma
  // inside the quotes does not split it, and the junk before the next comma is dropped.
  char line[] = "\"say \\\"hi\\\", ok\" junk ,next";
  char* cur = line;
  char* s = nullptr;
  ASSERT_EQ(at_tok_nextstr(&cur, &s), 0);
  EXPECT_STREQ(s, "say \\\"hi\\\", ok");
  ASSERT_EQ(at_tok_nextstr(&cur, &s), 0);
  EXPECT_STREQ(s, "next");
}

TEST(AtTok, UnclosedQuotesFailWithoutReadingPastTheText) {
  for (const char* input : {"\"open", "\"ends in escape\\", "\""}) {
    // Sized to the text plus its terminator, so a read beyond the end leaves the allocation, where
    // a memory checker can notice it.
    std::vector<char> buf(input, input + std::string(input).size() + 1);
    char* cur = buf.data();
    char* s = nullptr;
    EXPECT_EQ(at_tok_nextstr(&cur, &s), -1) << input;
    EXPECT_EQ(at_tok_hasmore(&cur), 0) << input;
  }
}

TEST(AtTok, NumbersNeedDigitsAndBoolsNeedZeroOrOne) {
  char line[] = "x,2,-5,99999999999,FFFFFFFFF";
  char* cur = line;
  int n = 7;
  EXPECT_EQ(at_tok_nextint(&cur, &n), -1);  // "x" is consumed
  char b = 0;
  // A failed read still consumes its token: "2" is no bool, yet the next read gets -5.
  EXPECT_EQ(at_tok_nextbool(&cur, &b), -1);
  EXPECT_EQ(at_tok_nextint(&cur, &n), 0);
  EXPECT_EQ(n, -5);
  EXPECT_EQ(at_tok_nextint(&cur, &n), 0);
  // 99999999999 does not fit an int and is clamped to the largest one instead of failing.
  EXPECT_EQ(n, 2147483647);
  EXPECT_EQ(at_tok_nexthexint(&cur, &n), 0);
  EXPECT_EQ(n, -1);  // saturated at 0xFFFFFFFF
  char negative[] = "-2,-100000000";
  cur = negative;
  EXPECT_EQ(at_tok_nexthexint(&cur, &n), 0);
  EXPECT_EQ(n, -2);  // negated within 32 bits
  EXPECT_EQ(at_tok_nexthexint(&cur, &n), 0);
  EXPECT_EQ(n, -1);  // magnitude over 32 bits: saturated
}

TEST(AtTok, StartFindsItsCharacter) {
  char line[] = "no colon here";
  char* cur = line;
  EXPECT_EQ(at_tok_start(&cur), -1);
  // A failed start nulls the cursor, and later calls on a null cursor return -1.
  EXPECT_EQ(cur, nullptr);
  EXPECT_EQ(at_tok_start(&cur), -1);
  int n = 0;
  EXPECT_EQ(at_tok_nextint(&cur, &n), -1);
  EXPECT_EQ(at_tok_start(nullptr), -1);

  char reply[] = "OK>\n12,13";
  cur = reply;
  ASSERT_EQ(at_tok_start_by_token(&cur, '>'), 0);
  EXPECT_EQ(reply[3], '\0');  // the line feed after the token is cut
  ASSERT_EQ(at_tok_nextint(&cur, &n), 0);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(at_tok_start_by_token(&cur, '\0'), -1);
}

TEST(AtTok, CharCounter) {
  int n = -1;
  EXPECT_EQ(at_tok_charcounter("a,b,,c", ',', &n), 0);
  // Separators are counted, not fields: three commas although the text has four fields.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(at_tok_charcounter(nullptr, ',', &n), -1);
}

}  // namespace
