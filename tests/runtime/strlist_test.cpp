// String list: entries, names and values, whole texts, sorting, objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ovx/strlist.h"
#include "runtime/strlist.h"

namespace {

using ovx::StrListPtr;
using ovx::makeStrList;

std::vector<std::string> entries(const _strList_* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count; ++i) out.emplace_back(list->strings[i]);
  return out;
}

// Without a view the result is empty, which differs from any view of a non-empty list.
std::vector<std::string> sortedView(const _strList_* list) {
  std::vector<std::string> out;
  for (int i = 0; list->sorted != nullptr && i < list->count; ++i) out.emplace_back(list->sorted[i]);
  return out;
}

// slGetText hands over a malloc'd buffer that the caller frees, and its size counts the final zero
// byte: "a,b," gives 5. Starting at -1 exposes a size that was not written.
std::string text(_strList_* list, const char* delimiter) {
  int size = -1;
  char* t = slGetText(list, delimiter, &size);
  if (t == nullptr) return "<null>";
  std::string s(t);
  EXPECT_EQ(size, static_cast<int>(s.size()) + 1);
  std::free(t);
  return s;
}

using Texts = std::vector<std::string>;

TEST(StrList, CreateUsesEqualsForNullOrEmptySeparatorAndCutsLongOnes) {
  // The third separator has 18 characters, of which 15 are kept.
  StrListPtr a(slCreate(nullptr)), b(slCreate("")), c(slCreate("0123456789ABCDEFGH"));
  EXPECT_STREQ(a->separator, "=");
  EXPECT_STREQ(b->separator, "=");
  EXPECT_STREQ(c->separator, "0123456789ABCDE");
  EXPECT_EQ(a->capacity, 256);
  EXPECT_EQ(a->arenaSize, 16384);
  EXPECT_EQ(a->sorted, nullptr);
}

TEST(StrList, ConnectionTextSplitsIntoNamedValues) {
  StrListPtr list = makeStrList();
  EXPECT_EQ(slSetText(list.get(), "protocol=TCP,port=4370", ","), 2);
  EXPECT_STREQ(slGetValue(list.get(), "port"), "4370");
  EXPECT_STREQ(slGetValue(list.get(), "protocol"), "TCP");
  EXPECT_EQ(slGetValueInt(list.get(), "port", 0), 4370);
  // The default is returned because the name is missing, not because of a bad value.
  EXPECT_EQ(slGetValueInt(list.get(), "timeout", 30000), 30000);
  EXPECT_EQ(slGetValue(nullptr, "port"), nullptr);
}

TEST(StrList, NamesAreCaseSensitive) {
  StrListPtr list = makeStrList();
  slAdd(list.get(), "Address=1.2.3.4");
  EXPECT_EQ(slGetValue(list.get(), "address"), nullptr);
  EXPECT_STREQ(slGetValue(list.get(), "Address"), "1.2.3.4");
  EXPECT_EQ(slIndexOf(list.get(), "address=1.2.3.4"), -1);
  EXPECT_EQ(slIndexOf(list.get(), "Address=1.2.3.4"), 0);
}

TEST(StrList, GetValueIntTakesLeadingDigitsAndDefaultsOnEmptyValue) {
  StrListPtr list = makeStrList();
  // The five values cover a number with trailing text, an empty value, no digits at all (0, not
  // the default), a leading space, and a number too large for int.
  slSetText(list.get(), "a=-12x,b=,c=abc,d= 7,e=99999999999", ",");
  EXPECT_EQ(slGetValueInt(list.get(), "a", 5), -12);
  EXPECT_EQ(slGetValueInt(list.get(), "b", 5), 5);
  EXPECT_EQ(slGetValueInt(list.get(), "c", 5), 0);
  EXPECT_EQ(slGetValueInt(list.get(), "d", 5), 7);
  EXPECT_EQ(slGetValueInt(list.get(), "e", 5), 2147483647);  // saturated on every word size
}

TEST(StrList, SetValueMovesTheReplacedEntryToTheEnd) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "a=1,b=3", ",");
  // a=1 at index 0 is removed and a=2 is appended, so b=3 moves to the front.
  EXPECT_EQ(slSetValue(list.get(), "a", "2"), 2);
  EXPECT_EQ(entries(list.get()), (Texts{"b=3", "a=2"}));
  EXPECT_STREQ(slGetValue(list.get(), "a"), "2");
  // A null value is stored as an empty one.
  EXPECT_EQ(slSetValue(list.get(), "c", nullptr), 3);
  EXPECT_EQ(entries(list.get()), (Texts{"b=3", "a=2", "c="}));
}

TEST(StrList, SetValueWithTheStoredValueChangesNothing) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "a=1,b=3", ",");
  // If both counters stay the same, no text was written to the arena, so the call did not simply
  // replace the entry with an equal one.
  const int added = list->addedCount, used = list->arenaUsed;
  EXPECT_EQ(slSetValue(list.get(), "a", "1"), 2);
  EXPECT_EQ(slSetValueInt(list.get(), "b", 3), 2);
  EXPECT_EQ(list->addedCount, added);
  EXPECT_EQ(list->arenaUsed, used);
  EXPECT_EQ(entries(list.get()), (Texts{"a=1", "b=3"}));
  EXPECT_EQ(slSetValueInt(list.get(), "a", -4), 2);
  EXPECT_EQ(entries(list.get()), (Texts{"b=3", "a=-4"}));
}

TEST(StrList, SetValueMayTakeItsValueFromTheListItself) {
  StrListPtr list = makeStrList();
  slAdd(list.get(), "a=first");
  // "a=first" takes 8 bytes and the filler 16369, which leaves 7 bytes, while "b=first" needs 8
  // with its zero byte.
  const std::string filler = "filler=" + std::string(16361, 'x');  // 16377 of 16384 bytes used
  slAdd(list.get(), filler.c_str());
  // The arena is nearly full: the new entry moves it while the value is read.
  EXPECT_EQ(slSetValue(list.get(), "b", slGetValue(list.get(), "a")), 3);
  EXPECT_GT(list->arenaSize, 16384);
  EXPECT_STREQ(slGetValue(list.get(), "b"), "first");
  EXPECT_EQ(slAdd(list.get(), slValueAt(list.get(), 0)), 4);
  EXPECT_STREQ(list->strings[3], "first");
}

TEST(StrList, SetValueIntRefusesTextsOverTheLineLimit) {
  StrListPtr list = makeStrList();
  // 2044 + 1 + 2 = 2047 characters still fit; one more name character makes 2048, which is refused
  // without touching the list.
  const std::string fits(2047 - 3, 'n'), tooLong(2047 - 2, 'n');  // name + "=" + "12"
  EXPECT_EQ(slSetValueInt(list.get(), fits.c_str(), 12), 1);
  EXPECT_EQ(slSetValueInt(list.get(), tooLong.c_str(), 12), -1);
  EXPECT_EQ(list->count, 1);
}

// A \r\n or \n\r pair counts as one line end. In "a\n\r\nb" the first two characters form a pair
// and the remaining \n ends an empty line, hence three entries. A final line end leaves one more
// empty entry, and an empty input is one empty line.
TEST(StrList, SetLinesEndsLinesAtEachKindOfLineEnd) {
  struct Case {
    const char* input;
    Texts expected;
  } cases[] = {
      {"x\r\ny\n\rz", {"x", "y", "z"}},
      {"x\n", {"x", ""}},
      {"", {""}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
  };
  StrListPtr list = makeStrList();
  for (const Case& c : cases) {
    EXPECT_EQ(slSetLines(list.get(), c.input), static_cast<int>(c.expected.size())) << c.input;
    EXPECT_EQ(entries(list.get()), c.expected) << c.input;
  }
}

// A text with k delimiters gives k + 1 parts: the three "<>" in the third text make four, one of
// them empty. Only a null text gives no entries.
TEST(StrList, SetTextKeepsEmptyParts) {
  StrListPtr list = makeStrList();
  EXPECT_EQ(slSetText(list.get(), "a,b,", ","), 3);
  EXPECT_EQ(entries(list.get()), (Texts{"a", "b", ""}));
  EXPECT_EQ(slSetText(list.get(), "", ","), 1);
  EXPECT_EQ(entries(list.get()), (Texts{""}));
  EXPECT_EQ(slSetText(list.get(), "a<>b<><>c", "<>"), 4);
  EXPECT_EQ(entries(list.get()), (Texts{"a", "b", "", "c"}));
  EXPECT_EQ(slSetText(list.get(), "a,b", ""), 1);  // no delimiter: one part
  EXPECT_EQ(slSetText(list.get(), nullptr, ","), 0);
}

TEST(StrList, SetTextOfTheListsOwnTextIsSafe) {
  StrListPtr list = makeStrList();
  slAdd(list.get(), "x=1,2,3");
  // The input "1,2,3" lies in the list's own arena, so it must stay readable while the old
  // contents are being replaced.
  EXPECT_EQ(slSetText(list.get(), slValueAt(list.get(), 0), ","), 3);
  EXPECT_EQ(entries(list.get()), (Texts{"1", "2", "3"}));
}

TEST(StrList, SortBuildsAViewAndLeavesTheListOrder) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "b,a,c", ",");
  EXPECT_EQ(slSort(list.get(), 1), 3);
  EXPECT_EQ(sortedView(list.get()), (Texts{"a", "b", "c"}));
  // slGetText follows the sorted view while it exists; the entries themselves keep their order, as
  // the next check shows.
  EXPECT_EQ(text(list.get(), "\n"), "a\nb\nc\n");
  EXPECT_EQ(entries(list.get()), (Texts{"b", "a", "c"}));
  // A negative order sorts descending, and the new view replaces the one before.
  EXPECT_EQ(slSort(list.get(), -1), 3);
  EXPECT_EQ(text(list.get(), ","), "c,b,a,");
  slAdd(list.get(), "d");  // any change drops the view
  EXPECT_EQ(list->sorted, nullptr);
  EXPECT_EQ(text(list.get(), ","), "b,a,c,d,");
}

// The equal texts at indexes 0, 2 and 4 come out as 4, 2, 0 in both directions, so a descending
// view is not just the ascending one reversed.
TEST(StrList, SortPutsEqualTextsInReverseListOrder) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "k,a,k,b,k", ",");
  for (int order : {1, -1}) {
    slSort(list.get(), order);
    // The pointers are collected rather than the texts, since equal texts could not show which
    // entry came first.
    std::vector<char*> ks;
    for (int i = 0; i < list->count; ++i) {
      if (std::strcmp(list->sorted[i], "k") == 0) ks.push_back(list->sorted[i]);
    }
    EXPECT_EQ(ks, (std::vector<char*>{list->strings[4], list->strings[2], list->strings[0]}));
  }
  // Byte order: upper case before lower case, high bytes last.
  slSetText(list.get(), "b,\xC3\xA9,B,a", ",");
  // The bytes compare as unsigned: B is 0x42, a 0x61, b 0x62 and the last text starts with 0xC3.
  // As signed values, that last text would come first.
  slSort(list.get(), 1);
  EXPECT_EQ(sortedView(list.get()), (Texts{"B", "a", "b", "\xC3\xA9"}));
}

TEST(StrList, DeleteThenLookupFindsTheRemainingEntry) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "a=1,a=2", ",");
  EXPECT_STREQ(slGetValue(list.get(), "a"), "1");
  // Once the first match is gone, the name lookup has to reach the second entry at its new index
  // 0.
  EXPECT_EQ(slDeleteAt(list.get(), 0), 1);
  EXPECT_STREQ(slGetValue(list.get(), "a"), "2");
  // With one entry left, index 1 equals the count and is already out of range.
  EXPECT_EQ(slDeleteAt(list.get(), 1), -1);
  EXPECT_EQ(slDeleteAt(list.get(), -1), -1);
  // Deletes return the remaining count, so 0 here means success with an empty list; only -1 means
  // nothing was deleted.
  EXPECT_EQ(slDelete(list.get(), "a=2"), 0);
  EXPECT_EQ(slGetValue(list.get(), "a"), nullptr);
  EXPECT_EQ(slDelete(list.get(), "a=2"), -1);
  EXPECT_EQ(slDeleteName(list.get(), "a"), -1);
}

// Positions count every text added since the list was last emptied: a=1 is 0, b=1 is 1, a=2 is 2
// and a=3 is 3. Deleting a=1 shifts list indexes but not these positions.
TEST(StrList, AllTextPositionsIncludeRemovedTexts) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "a=1,b=1,a=2,a=3", ",");
  slDeleteName(list.get(), "a");  // removes a=1 (all-texts position 0)
  EXPECT_EQ(slIndexOfAllName(list.get(), "a"), 0);
  // The search starts after the given position, so passing each result back in walks through all
  // texts of that name until -1.
  EXPECT_EQ(slIndexOfAllNameNext(list.get(), "a", 0), 2);
  EXPECT_EQ(slIndexOfAllNameNext(list.get(), "a", 2), 3);
  EXPECT_EQ(slIndexOfAllNameNext(list.get(), "a", 3), -1);
  EXPECT_EQ(slIndexOfAllNameNext(list.get(), "a", 99), -1);
  // Maps a position to the current list index: the removed a=1 gives -1, while a=2 has moved to
  // index 1.
  EXPECT_EQ(slIndexOfAllIndex(list.get(), 0), -1);
  EXPECT_EQ(slIndexOfAllIndex(list.get(), 2), 1);
  EXPECT_EQ(slIndexOfAllIndex(list.get(), 3), 2);
  EXPECT_EQ(slIndexOfAllIndex(list.get(), 4), -1);
  // The ordinary lookup ignores removed texts and so finds a=2, where slIndexOfAllName still finds
  // a=1.
  EXPECT_EQ(slIndexOfName(list.get(), "a"), 1);
  EXPECT_EQ(slIndexOfAllName(list.get(), "zz"), -1);
}

// Two different names in one name bucket, the second starting with the first.
std::string collidingLongerName(const std::string& name) {
  // The hash is reduced the same way for both names, so equal remainders mean the same bucket.
  const uint32_t want = ovx::sl::hash(name.data(), name.size()) % SL_HASH_BUCKETS;
  for (int a = 33; a < 127; ++a) {
    for (int b = 33; b < 127; ++b) {
      // A '=' would end the name early, and the added text would then carry a different name. That
      // leaves 93 * 93 = 8649 candidates.
      if (a == '=' || b == '=') continue;
      std::string other = name + static_cast<char>(a) + static_cast<char>(b);
      if (ovx::sl::hash(other.data(), other.size()) % SL_HASH_BUCKETS == want) return other;
    }
  }
  return "";
}

TEST(StrList, NameLookupNeedsTheWholeNameEvenInASharedBucket) {
  const std::string longer = collidingLongerName("port");
  // An empty result means that no candidate shared the bucket; the test would then prove nothing,
  // so it stops here.
  ASSERT_FALSE(longer.empty());
  StrListPtr list = makeStrList();
  slAdd(list.get(), (longer + "=1").c_str());
  // The only entry shares the bucket and begins with "port", so comparing just the first four
  // characters would match it wrongly.
  EXPECT_EQ(slIndexOfName(list.get(), "port"), -1);
  EXPECT_EQ(slGetValue(list.get(), "port"), nullptr);
  EXPECT_EQ(slIndexOfAllName(list.get(), "port"), -1);
  slAdd(list.get(), "port=2");
  EXPECT_STREQ(slGetValue(list.get(), "port"), "2");
  EXPECT_STREQ(slGetValue(list.get(), longer.c_str()), "1");
}

// A list of `n` texts "g<i>=<i>" (no name shared with the tests below),
// looked up once so that its tables have grown to fit.
StrListPtr grownList(int n) {
  StrListPtr list = makeStrList();
  for (int i = 0; i < n; ++i) slAdd(list.get(), ("g" + std::to_string(i) + "=" + std::to_string(i)).c_str());
  slIndexOfName(list.get(), "g0");
  return list;
}

TEST(StrList, EqualHashesAreToldApartInSmallAndGrownTables) {
  // "!1" and " A" hash alike (33 * 16 + 49 == 32 * 16 + 65), and so do the
  // names and texts below: only the comparison can tell them apart.
  ASSERT_EQ(ovx::sl::hash("x!1", 3), ovx::sl::hash("x A", 3));
  for (int filler : {0, 5000}) {
    SCOPED_TRACE(filler);
    StrListPtr list = grownList(filler);
    slAdd(list.get(), "x!1=v");
    EXPECT_EQ(slIndexOfName(list.get(), "x A"), -1);
    EXPECT_EQ(slIndexOf(list.get(), "x A=v"), -1);
    slAdd(list.get(), "x A=v");
    EXPECT_EQ(slIndexOfName(list.get(), "x!1"), filler);
    EXPECT_EQ(slIndexOfName(list.get(), "x A"), filler + 1);
    EXPECT_EQ(slIndexOf(list.get(), "x A=v"), filler + 1);
    EXPECT_EQ(slIndexOfAllNameNext(list.get(), "x!1", filler), -1);
  }
}

TEST(StrList, TablesGrowWithTheListAndAClearKeepsThem) {
  StrListPtr list = grownList(5000);
  EXPECT_EQ(ovx::sl::bucketCount(list.get()), 8192u) << "a power of two, one bucket per text at least";
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(slIndexOfName(list.get(), ("g" + std::to_string(i)).c_str()), i);
  }
  // Cleared with the tables well filled, then nearly empty: both ways of
  // emptying them must forget every text.
  for (int refill : {0, 100, 0}) {
    SCOPED_TRACE(refill);
    slClear(list.get());
    EXPECT_EQ(ovx::sl::bucketCount(list.get()), 8192u);
    for (int i = 0; i < 5000; i += 7) {
      ASSERT_EQ(slIndexOfName(list.get(), ("g" + std::to_string(i)).c_str()), -1) << i;
      ASSERT_EQ(slIndexOf(list.get(), ("g" + std::to_string(i) + "=" + std::to_string(i)).c_str()), -1);
    }
    for (int i = 0; i < refill; ++i) slAdd(list.get(), ("h" + std::to_string(i) + "=1").c_str());
    for (int i = 0; i < refill; ++i) {
      ASSERT_EQ(slIndexOfName(list.get(), ("h" + std::to_string(i)).c_str()), i);
    }
    EXPECT_EQ(slIndexOfAllName(list.get(), "h0"), refill > 0 ? 0 : -1);
  }
}

TEST(StrList, TablesThatCannotGrowKeepFindingEverything) {
  StrListPtr list = makeStrList();
  for (int i = 0; i < 3000; ++i) slAdd(list.get(), ("k" + std::to_string(i) + "=" + std::to_string(i)).c_str());
  ovx::sl::failAllocationsAfter(0);
  bool allFound = true;
  for (int i = 0; i < 3000; ++i) {
    allFound = allFound && slIndexOfName(list.get(), ("k" + std::to_string(i)).c_str()) == i &&
               slIndexOf(list.get(), ("k" + std::to_string(i) + "=" + std::to_string(i)).c_str()) == i;
  }
  const uint32_t stuck = ovx::sl::bucketCount(list.get());
  ovx::sl::failAllocationsAfter(-1);
  EXPECT_TRUE(allFound);
  EXPECT_EQ(stuck, static_cast<uint32_t>(SL_HASH_BUCKETS));
  // With memory back, the next lookup after an add grows them.
  EXPECT_EQ(slAdd(list.get(), "k3000=3000"), 3001);
  EXPECT_EQ(slIndexOfName(list.get(), "k3000"), 3000);
  EXPECT_EQ(ovx::sl::bucketCount(list.get()), 4096u);
  EXPECT_EQ(slIndexOfName(list.get(), "k1234"), 1234);
}

TEST(StrList, MultiCharacterSeparatorSplitsAtItsFirstOccurrence) {
  StrListPtr list(slCreate("ab"));
  slAdd(list.get(), "xaab1");  // "ab" first occurs at 2: name "xa", value "1"
  slAdd(list.get(), "plain");
  EXPECT_STREQ(slGetValue(list.get(), "xa"), "1");
  EXPECT_STREQ(slValueAt(list.get(), 0), "1");
  // An entry without a separator and an index past the end both give null.
  EXPECT_EQ(slValueAt(list.get(), 1), nullptr);
  EXPECT_EQ(slValueAt(list.get(), 2), nullptr);
  EXPECT_EQ(slSetValue(list.get(), "k", "v"), 3);
  // The list's own separator joins name and value, giving k, ab, v.
  EXPECT_STREQ(list->strings[2], "kabv");
}

TEST(StrList, NamesAreFoundUnderEverySeparatorAndOverlap) {
  // The name an add files a text under must be the one slNameAt reads back.
  struct Case {
    const char* separator;
    const char* text;
  };
  const Case cases[] = {
      {"=", "a=b=c"},    {"=", "=lead"},    {"ab", "xaab1"},  {"ab", "aab"},
      {"==", "k===v"},   {"==", "k=v==w"},  {"aba", "xabababy"}, {"aba", "ab"},
      {"::", "tail::"},  {"xyz", "xyxyz-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.separator) + " " + c.text);
    StrListPtr list(slCreate(c.separator));
    slAdd(list.get(), c.text);
    char name[32];
    const int length = slNameAt(list.get(), 0, name, sizeof name);
    const char* value = slValueAt(list.get(), 0);
    if (value == nullptr) {
      EXPECT_EQ(length, 0);
      EXPECT_EQ(slIndexOfAllName(list.get(), name), -1) << "no separator, no name";
      continue;
    }
    EXPECT_EQ(slIndexOfName(list.get(), name), 0);
    EXPECT_EQ(slGetValue(list.get(), name), value);
  }
}

// The result is the name length, -1 for a bad index, or -2 when the buffer is too small.
TEST(StrList, NameAtCopiesWithinTheBuffer) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "name=v,novalue,=empty", ",");
  char buf[8];
  EXPECT_EQ(slNameAt(list.get(), 0, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "name");
  // Without a separator the whole text is copied but 0 is returned; "=empty" also returns 0, so
  // only the buffer tells the two apart.
  EXPECT_EQ(slNameAt(list.get(), 1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "novalue");
  EXPECT_EQ(slNameAt(list.get(), 2, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  char small[4];
  // Four bytes hold three characters and the zero byte, so the name is cut to "nam" and still
  // terminated.
  EXPECT_EQ(slNameAt(list.get(), 0, small, sizeof small), -2);
  EXPECT_STREQ(small, "nam");
  EXPECT_EQ(slNameAt(list.get(), 3, buf, sizeof buf), -1);
  EXPECT_EQ(slNameAt(list.get(), 0, buf, 0), -2);
}

TEST(StrList, NameValueAtTreatsLengthAsTheBufferCapacity) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "longname=v,x", ",");
  char buf[5];
  // The buffer is filled with '#' so that a missing terminator cannot pass unnoticed as a leftover
  // zero byte.
  std::memset(buf, '#', sizeof buf);
  int length = sizeof buf;
  EXPECT_STREQ(slNameValueAt(list.get(), 0, buf, &length), "v");
  // On return the length is that of the full name, 8, although only 4 characters fitted. It can
  // thus exceed the capacity and must not be used to index the buffer.
  EXPECT_EQ(length, 8);
  EXPECT_STREQ(buf, "long");
  // The previous call overwrote the capacity, so it is set again before reuse.
  length = sizeof buf;
  EXPECT_EQ(slNameValueAt(list.get(), 1, buf, &length), nullptr);
  EXPECT_EQ(slNameValueAt(list.get(), 5, buf, &length), nullptr);
}

TEST(StrList, GetTextJoinsEveryEntryWithATrailingDelimiter) {
  StrListPtr list = makeStrList();
  // A non-zero start shows that the size is written even when there is no text to return.
  int size = 7;
  EXPECT_EQ(slGetText(list.get(), ",", &size), nullptr);
  EXPECT_EQ(size, 0);
  slSetText(list.get(), "a,,b", ",");
  EXPECT_EQ(text(list.get(), "\r\n"), "a\r\n\r\nb\r\n");
  // A null delimiter joins the entries with nothing between them, and the empty one leaves no
  // trace.
  EXPECT_EQ(text(list.get(), nullptr), "ab");
}

TEST(StrList, CopiesAppendsAndClones) {
  StrListPtr a = makeStrList(), b(slCreate(":"));
  slSetText(a.get(), "z,y", ",");
  // The null pointer marks the end of the array.
  const char* more[] = {"x", "w", nullptr};
  EXPECT_EQ(slAddStrings(a.get(), const_cast<char* const*>(more)), 4);
  // Appending a list to itself has to stop at the four entries present at the start, or it would
  // keep reading what it adds.
  EXPECT_EQ(slAppendFrom(a.get(), a.get()), 8);
  EXPECT_EQ(entries(a.get()), (Texts{"z", "y", "x", "w", "z", "y", "x", "w"}));
  slSort(a.get(), 1);
  // Copying follows the source's sorted view, so the target's real entry order becomes sorted. The
  // target keeps its own separator, which the clone then takes over.
  EXPECT_EQ(slCopy(b.get(), a.get()), 8);
  EXPECT_EQ(entries(b.get()), (Texts{"w", "w", "x", "x", "y", "y", "z", "z"}));
  StrListPtr c(slClone(b.get()));
  EXPECT_STREQ(c->separator, ":");
  EXPECT_EQ(entries(c.get()), entries(b.get()));
  slSetText(a.get(), "b,a", ",");
  slSort(a.get(), 1);
  EXPECT_EQ(slCopy(a.get(), a.get()), 2);  // onto itself, in sorted order
  EXPECT_EQ(entries(a.get()), (Texts{"a", "b"}));
}

TEST(StrList, PackNamesKeepsTheLastValuePerNameSorted) {
  StrListPtr list = makeStrList();
  // b occurs twice and its later value 3 wins; x has no separator and therefore no name, so it is
  // dropped.
  slSetText(list.get(), "b=1,a=2,b=3,x", ",");
  EXPECT_EQ(slPackNames(list.get()), 2);
  EXPECT_EQ(entries(list.get()), (Texts{"a=2", "b=3"}));
  const std::string longName(3000, 'n');
  slSetText(list.get(), (longName + "=1").c_str(), ",");
  EXPECT_EQ(slPackNames(list.get()), 1);
  // The packed name is cut to 2048 characters, while the value is kept.
  EXPECT_EQ(std::string(list->strings[0]), std::string(2048, 'n') + "=1");
}

TEST(StrList, ClearKeepsCapacityAndArena) {
  StrListPtr list = makeStrList();
  // 300 entries exceed the initial capacity of 256, and their 19390 bytes exceed one arena step of
  // 16384, so both grow once.
  for (int i = 0; i < 300; ++i) slAdd(list.get(), (std::to_string(i) + "=" + std::string(60, 'v')).c_str());
  EXPECT_EQ(list->capacity, 512);
  EXPECT_EQ(list->arenaSize, 2 * 16384);
  slSort(list.get(), 1);
  slClear(list.get());
  slClear(nullptr);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->addedCount, 0);
  EXPECT_EQ(list->arenaUsed, 0);
  EXPECT_EQ(list->sorted, nullptr);
  EXPECT_EQ(list->capacity, 512);
  EXPECT_EQ(list->arenaSize, 2 * 16384);
  // The name lookups must be emptied along with the entries, or they would still lead to texts
  // that were cleared.
  EXPECT_EQ(slGetValue(list.get(), "1"), nullptr);
  EXPECT_EQ(slIndexOfAllName(list.get(), "1"), -1);
}

TEST(StrList, ArenaGrowsInStepsAndTextsSurviveTheMove) {
  StrListPtr list = makeStrList();
  slAdd(list.get(), "first=1");
  const std::string big(40000, 'b');
  EXPECT_EQ(slAdd(list.get(), big.c_str()), 2);
  // 8 bytes for the first text and 40001 for the second make 40009, which needs three steps of
  // 16384, since two give only 32768.
  EXPECT_EQ(list->arenaSize, 3 * 16384);
  EXPECT_STREQ(slGetValue(list.get(), "first"), "1");
  EXPECT_EQ(slIndexOf(list.get(), big.c_str()), 1);
  // Both pointer arrays must be moved to the new arena, so the same text still has the same
  // address in each.
  EXPECT_EQ(list->allTexts[0], list->strings[0]);
}

TEST(StrList, NullListsAreRefused) {
  EXPECT_EQ(slAdd(nullptr, "a"), -1);
  EXPECT_EQ(slIndexOf(nullptr, "a"), -1);
  EXPECT_EQ(slSetValue(nullptr, "a", "b"), -1);
  EXPECT_EQ(slGetText(nullptr, ",", nullptr), nullptr);
  EXPECT_EQ(slClone(nullptr), nullptr);
  slFree(nullptr);
  StrListPtr list = makeStrList();
  // A null text adds nothing and returns the unchanged count, while a null list is an error.
  EXPECT_EQ(slAdd(list.get(), nullptr), 0);
  EXPECT_EQ(slIndexOf(list.get(), nullptr), -1);
}

TEST(StrList, AddUnderMemoryExhaustionLeavesTheListAsItWas) {
  // At capacity (256 entries) with a nearly full arena, one more text needs
  // larger arrays and a new arena; fail each allocation in turn.
  bool succeeded = false;
  // ok is the number of allocations allowed to succeed. It rises by one each round, with a fresh
  // list, until the add goes through.
  for (int ok = 0; ok <= 10 && !succeeded; ++ok) {
    StrListPtr list = makeStrList();
    // The entries use 13970 bytes, leaving 2414; the new text needs 3005.
    for (int i = 0; i < 256; ++i) slAdd(list.get(), (std::to_string(i) + "=" + std::string(50, 'v')).c_str());
    slSort(list.get(), 1);
    const Texts before = entries(list.get());
    const int added = list->addedCount, used = list->arenaUsed;
    ovx::sl::failAllocationsAfter(ok);
    const int r = slAdd(list.get(), ("new=" + std::string(3000, 'n')).c_str());
    // Failures are switched off before any check, because the later adds need working allocations.
    ovx::sl::failAllocationsAfter(-1);
    if (r < 0) {
      EXPECT_EQ(entries(list.get()), before) << ok;
      EXPECT_EQ(list->addedCount, added);
      EXPECT_EQ(list->arenaUsed, used);
      EXPECT_NE(list->sorted, nullptr) << "an unchanged list keeps its view";
      EXPECT_EQ(slGetValue(list.get(), "new"), nullptr);
      EXPECT_STREQ(slGetValue(list.get(), "255"), std::string(50, 'v').c_str());
      // Index 256 is filled now, which repeats the growth that just failed and shows that no
      // half-finished state was left behind.
      EXPECT_EQ(slAdd(list.get(), "after=1"), 257) << "usable after the failure";
    } else {
      EXPECT_EQ(r, 257);
      EXPECT_GE(ok, 5) << "two arrays, two chains and the arena at least";
      EXPECT_STREQ(slGetValue(list.get(), "new"), std::string(3000, 'n').c_str());
      succeeded = true;
    }
  }
  EXPECT_TRUE(succeeded);
}

TEST(StrList, SetValueUnderMemoryExhaustionKeepsTheOldEntry) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "a=1,b=2", ",");
  ovx::sl::failAllocationsAfter(0);
  // The new entry has to be stored before the old one is removed; the other way round, a failed
  // allocation would lose a=1.
  EXPECT_EQ(slSetValue(list.get(), "a", "9"), -1);
  ovx::sl::failAllocationsAfter(-1);
  EXPECT_EQ(entries(list.get()), (Texts{"a=1", "b=2"}));
  // Fill the arena so that the new text needs a larger one.
  slAdd(list.get(), std::string(16384 - list->arenaUsed - 1, 'f').c_str());
  ovx::sl::failAllocationsAfter(0);
  EXPECT_EQ(slSetValueInt(list.get(), "a", 9), -1);
  ovx::sl::failAllocationsAfter(-1);
  EXPECT_STREQ(slGetValue(list.get(), "a"), "1");
  // The same call succeeds once memory is available, and the count stays 3 because one entry
  // replaces another.
  EXPECT_EQ(slSetValueInt(list.get(), "a", 9), 3);
  EXPECT_STREQ(slGetValue(list.get(), "a"), "9");
}

TEST(StrList, ObjectsRoundTripEveryByte) {
  const unsigned char sample[] = {0x41, 0x00, 0x0A, 0x22};
  char escaped[16];
  // A stays one character and the other three bytes become two each: 1 + 3 * 2 = 7.
  EXPECT_EQ(EncodeObject(escaped, sample, 4), 7);
  EXPECT_STREQ(escaped, "A\\0\\n\\\"");
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  StrListPtr list = makeStrList();
  EXPECT_EQ(slAddObject(list.get(), "blob", all, 256), 1);
  // A null object adds no entry, which the failed read of index 1 below confirms.
  EXPECT_EQ(slAddObject(list.get(), "none", nullptr, 4), 0);
  unsigned char back[512];
  const int read = slGetObject(list.get(), "blob", back);
  // The result is the length of the escaped text, not the 256 bytes decoded, so it cannot serve as
  // the object's size.
  EXPECT_EQ(read, static_cast<int>(std::strlen(slGetValue(list.get(), "blob"))));
  EXPECT_EQ(std::memcmp(back, all, 256), 0);
  EXPECT_EQ(slObjectAt(list.get(), 0, back), read);
  EXPECT_EQ(slGetObject(list.get(), "missing", back), -1);
  EXPECT_EQ(slObjectAt(list.get(), 1, back), -1);
}

TEST(StrList, DecodeObjectKeepsUnknownEscapes) {
  unsigned char out[16];
  // The count is again of characters read: 7 go in and 6 bytes come out, because only \t shrinks.
  // The unknown \q and the lone final backslash are copied as they stand.
  EXPECT_EQ(DecodeObject("a\\tb\\q\\", out), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string("a\tb\\q\\"));
  EXPECT_EQ(DecodeObject("\\'\\r\\\\", out), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "'\r\\");
}

TEST(StrList, HashesMatchTheirDefinitions) {
  // 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354, and 96354 - 47 * 2043 = 333.
  EXPECT_EQ(simplhash("abc"), 333);  // ((97 * 31 + 98) * 31 + 99) % 2043
  EXPECT_EQ(simplhash(""), 0);
  EXPECT_EQ(ovx::sl::hash("ab", 2), 97u * 16 + 98);
  // Long texts fold the top nibble back in: the classic formulation.
  const std::string s = "a fairly long name with \xFF\xFE high bytes";
  uint32_t h = 0;
  // The bytes must be read as unsigned: 0xFF has to add 255, where a signed char would add -1.
  for (unsigned char c : s) {
    h = (h << 4) + c;
    const uint32_t g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    // Clearing the top four bits keeps h below 2^28, so the next shift by 4 loses nothing.
    h &= ~g;
  }
  EXPECT_EQ(ovx::sl::hash(s.data(), s.size()), h);
}

}  // namespace
