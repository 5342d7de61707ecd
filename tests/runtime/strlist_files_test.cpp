// String list: text files, raw arena files and memory blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ovx/strlist.h"
#include "runtime/strlist.h"

namespace {

using ovx::StrListPtr;
using ovx::makeStrList;
using Texts = std::vector<std::string>;

// Copies the texts in their current order, so the result stays valid when the list is loaded
// again.
Texts entries(const _strList_* list) {
  Texts out;
  for (int i = 0; i < list->count; ++i) out.emplace_back(list->strings[i]);
  return out;
}

// Gives each test a fresh directory. `rmdir` removes only an empty one, so any file a test creates
// must get its name from `path()` or `write()`, which note it for removal. Names that are meant
// not to exist are built from `dir_` directly.
class StrListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` overwrites the X's in place, so this has to be a writable array and not a pointer
    // to a literal.
    char tmpl[] = "/tmp/ovx_strlist_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string path(const std::string& name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }
  std::string write(const std::string& name, const std::string& content) {
    const std::string p = path(name);
    // Binary mode keeps "\r\n" and zero bytes as given. The temporary stream closes at the end of
    // the statement, so the content is written before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(StrListFiles, SaveWritesLinesWithoutAFinalLineEnd) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "b=2,a=1,c", ",");
  const std::string p = path("save.txt");
  EXPECT_EQ(slSaveToFile(list.get(), p.c_str()), 3);
  EXPECT_EQ(read(p), "b=2\na=1\nc");
  slSort(list.get(), 1);
  // Saving to the same path replaces the earlier content instead of appending to it.
  EXPECT_EQ(slSaveToFile(list.get(), p.c_str()), 3);
  EXPECT_EQ(read(p), "a=1\nb=2\nc");
  EXPECT_EQ(slSaveToFile(list.get(), (dir_ + "/no/such/dir").c_str()), -1);
}

TEST_F(StrListFiles, LoadStripsLineEndsAndKeepsALastLineWithoutOne) {
  StrListPtr list = makeStrList();
  slAdd(list.get(), "old");
  // Covers "\r\n", "\n", an empty line, which stays as an empty entry, and a last line ending in a
  // lone "\r", which is stripped too. That makes four entries, and "old" is gone.
  const std::string p = write("in.txt", "a=1\r\nb=2\n\nlast\r");
  EXPECT_EQ(slLoadFromFile(list.get(), p.c_str()), 4);
  EXPECT_EQ(entries(list.get()), (Texts{"a=1", "b=2", "", "last"}));
  EXPECT_STREQ(slGetValue(list.get(), "b"), "2");
  // A missing file returns 0 and still empties the list.
  EXPECT_EQ(slLoadFromFile(list.get(), (dir_ + "/missing").c_str()), 0);
  EXPECT_EQ(list->count, 0);
}

TEST_F(StrListFiles, LongLinesAreLoadedInSlicesOf2047) {
  StrListPtr list = makeStrList();
  const std::string line(5000, 'x');
  const std::string p = write("long.txt", line + "\nnext\n" + std::string(2047, 'y') + "\r\n" +
                                              std::string(2047, 'z') + "\nend");
  // 5000 = 2047 + 2047 + 906 gives three entries; "next", the y line, the z line and "end" add
  // four more.
  EXPECT_EQ(slLoadFromFile(list.get(), p.c_str()), 7);
  const Texts got = entries(list.get());
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], std::string(2047, 'x'));
  EXPECT_EQ(got[1], std::string(2047, 'x'));
  EXPECT_EQ(got[2], std::string(906, 'x'));
  EXPECT_EQ(got[3], "next");
  // A line of exactly one slice gives one entry, not an extra empty one.
  EXPECT_EQ(got[4], std::string(2047, 'y'));
  EXPECT_EQ(got[5], std::string(2047, 'z'));
  EXPECT_EQ(got[6], "end");
}

TEST_F(StrListFiles, RawFileHoldsTheWholeArenaRemovedTextsIncluded) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "a=1,b=2", ",");
  // The new text "a=3" is added at the end of the arena while the bytes of "a=1" stay. Three texts
  // of 4 bytes, zero byte included, make the 12 saved below.
  slSetValue(list.get(), "a", "3");
  const std::string p = path("raw.bin");
  EXPECT_EQ(slSaveToRawFile(list.get(), p.c_str()), 12);
  EXPECT_EQ(read(p), std::string("a=1\0b=2\0a=3\0", 12));
  StrListPtr back = makeStrList();
  // The replaced "a=1" comes back as an entry of its own, since the raw file does not tell it from
  // the live ones.
  EXPECT_EQ(slLoadFromRawFile(back.get(), p.c_str()), 3);
  EXPECT_EQ(entries(back.get()), (Texts{"a=1", "b=2", "a=3"}));
  EXPECT_EQ(slLoadFromRawFile(back.get(), write("empty.bin", "").c_str()), 0);
  // Unlike the text loader, the raw loader returns -1 for a missing file, which keeps it apart
  // from an empty one.
  EXPECT_EQ(slLoadFromRawFile(back.get(), (dir_ + "/missing").c_str()), -1);
}

TEST_F(StrListFiles, LargeRawFileLoads) {
  std::string content;
  // The terminator is added as a char; the string literal "\0" would append nothing. The whole
  // content comes to 288890 bytes.
  for (int i = 0; i < 20000; ++i) content += "key" + std::to_string(i) + "=value" + '\0';
  StrListPtr list = makeStrList();
  EXPECT_EQ(slLoadFromRawFile(list.get(), write("large.bin", content).c_str()), 20000);
  EXPECT_STREQ(slGetValue(list.get(), "key19999"), "value");
}

// In "a\0b\0c" the unterminated "c" still counts, giving three texts. "a\0" gives one, with no
// empty text after it, and "\0\0" gives two empty ones. The blocks carry explicit lengths because
// they contain zero bytes.
TEST(StrListRawMem, ZeroBytesEndTextsAndTrailingBytesFormOneMore) {
  struct Case {
    std::string block;
    Texts expected;
  } cases[] = {
      {std::string("a\0b\0c", 5), {"a", "b", "c"}},
      {std::string("a\0", 2), {"a"}},
      {std::string("\0\0", 2), {"", ""}},
      {std::string("xyz", 3), {"xyz"}},
      {"", {}},
  };
  StrListPtr list = makeStrList();
  // One list serves all cases, so each load must also drop what the previous case left.
  for (const Case& c : cases) {
    EXPECT_EQ(slLoadFromRawMem(list.get(), c.block.data(), static_cast<int>(c.block.size())),
              static_cast<int>(c.expected.size()));
    EXPECT_EQ(entries(list.get()), c.expected);
  }
  EXPECT_EQ(slLoadFromRawMem(list.get(), nullptr, 5), 0);
  EXPECT_EQ(slLoadFromRawMem(list.get(), "abc", -1), 0);
}

TEST(StrListRawMem, LoadingTheListsOwnArenaIsSafe) {
  StrListPtr list = makeStrList();
  slSetText(list.get(), "p,q,r", ",");
  // Source and destination are the same memory: a loader that freed or overwrote the arena before
  // reading it would lose the texts.
  EXPECT_EQ(slLoadFromRawMem(list.get(), list->arena, list->arenaUsed), 3);
  EXPECT_EQ(entries(list.get()), (Texts{"p", "q", "r"}));
  // Names and hashes of texts loaded over themselves.
  slSetText(list.get(), "port=1,ip=2,x", ",");
  EXPECT_EQ(slLoadFromRawMem(list.get(), list->arena, list->arenaUsed), 3);
  EXPECT_STREQ(slGetValue(list.get(), "ip"), "2");
  // Lookups by name and by whole text must both match the reloaded entries; "x" has no "=" and is
  // found by its whole text at index 2.
  EXPECT_EQ(slIndexOfName(list.get(), "port"), 0);
  EXPECT_EQ(slIndexOf(list.get(), "x"), 2);
}

}  // namespace
