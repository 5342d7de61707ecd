// Table requests and answers without a panel: the growable buffer, the
// table-structure lookup, the request encoders byte for byte, and the
// answer decoder on good and damaged answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorn/dorn_answer.h"
#include "dorn/dorn_request.h"
#include "dorn/dorn_table_struct.h"
#include "dorn/tbuffer.h"
#include "support/log_capture.h"

namespace ovx {
namespace {

using Bytes = std::vector<uint8_t>;

// Pins down the byte layouts of table requests and answers in memory alone. Most tests share the
// table text below: a lookup turns one of its lines into a DornTable, the encoders append to a
// TBuffer using the field numbers and types found there, and the decoder goes the other way, from
// bytes to text lines. A line holds the table's name and number, then its fields as type letter
// plus field number, so Pin=i2 is field 2 of type i. Line ends are mixed, and zero and wide carry
// numbers outside 1 to 255.
const char kTables[] =
    "user=1,CardNo=i1,Pin=i2,Password=s3\r\n"
    "extra=2,Id=i1,Note=S2,Tag=b3,Blob=B4,When=t5\n"
    "fileopt=1\n"
    "zero=0,A=i1\n"
    "wide=300,A=i1\n";

// Only the written part, from start up to pos; allocated space behind it is left out.
Bytes bytesOf(const TBuffer* b) { return Bytes(b->start, b->pos); }

DornTable table(const char* name, const char* text = kTables) {
  DornTable t;
  EXPECT_EQ(findTableByName(text, name, &t), 0) << name;
  return t;
}

TEST(DornTBuffer, BorrowedBufferTakesWhatFitsAndNeverGrows) {
  uint8_t mem[4] = {};
  TBufferPtr b(createRomBuffer(mem, sizeof mem));
  ASSERT_TRUE(b);
  // Six bytes are offered and four fit; the result is the number stored, so a short write shows
  // only there.
  EXPECT_EQ(writeBuffer(b.get(), "abcdef", 6), 4u);
  EXPECT_EQ(std::memcmp(mem, "abcd", 4), 0);
  EXPECT_EQ(resOfBuffer(b.get()), 0u);
  EXPECT_EQ(writeBufferAuto(b.get(), "x", 1), 0u);
  EXPECT_EQ(resizeRamBuffer(b.get(), 100), 0u);
  EXPECT_EQ(b->start, mem);
}

TEST(DornTBuffer, OwnedBufferGrowsKeepsContentAndInserts) {
  TBufferPtr b(createRamBuffer(2));
  ASSERT_TRUE(b);
  EXPECT_EQ(writeBufferAuto(b.get(), "ace", 3), 3u);
  EXPECT_GE(b->size, 2u + 10240u) << "grows by at least 10240 bytes";
  // Positions count within the bytes written so far: ace becomes abce, then abcde, so the insert
  // at 3 already allows for the b. Position 99 lies past those 5 bytes and inserts nothing.
  EXPECT_EQ(insertBufferAuto(b.get(), "b", 1, 1), 1u);
  EXPECT_EQ(insertBufferAuto(b.get(), "d", 1, 3), 1u);
  EXPECT_EQ(insertBufferAuto(b.get(), "z", 1, 99), 0u) << "past the written bytes";
  EXPECT_EQ(std::string(b->start, b->pos), "abcde");
  EXPECT_EQ(b->end, b->start + b->size);
  // Shrinking below the content cuts it from 5 bytes to 3. The next write appends after them,
  // which gives 3 + 100000 bytes.
  EXPECT_EQ(resizeRamBuffer(b.get(), 3), 3u);
  EXPECT_EQ(std::string(b->start, b->pos), "abc");
  std::string big(100000, 'q');
  EXPECT_EQ(writeBufferAuto(b.get(), big.data(), big.size()), big.size());
  EXPECT_EQ(usedOfBuffer(b.get()), 100003u);
}

TEST(DornTableStruct, TablesIgnoreCaseFieldsAreExact) {
  DornTable t;
  ASSERT_EQ(findTableByName(kTables, "USER", &t), 0);
  EXPECT_EQ(t.number, 1);
  ASSERT_EQ(t.fields.size(), 3u);
  EXPECT_EQ(t.fields[1].name, "Pin");
  EXPECT_EQ(t.fields[1].type, 'i');
  EXPECT_EQ(t.fields[1].number, 2);
  EXPECT_TRUE(t.fileopt);
  EXPECT_NE(t.field("Password"), nullptr);
  EXPECT_EQ(t.field("password"), nullptr);
  EXPECT_EQ(findTableByName(kTables, "nosuch", &t), kDornErrNoTable);
  EXPECT_EQ(findTableByName(kTables, "zero", &t), kDornErrNoTable) << "table number 0";
  EXPECT_EQ(findTableByName(kTables, "wide", &t), kDornErrNoTable) << "number not a byte";
  // The fileopt line has the shape of a table line but is a switch: it shows up in t.fileopt and
  // cannot be looked up as a table.
  EXPECT_EQ(findTableByName(kTables, "fileopt", &t), kDornErrNoTable);
  ASSERT_EQ(findTableByNumber(kTables, 2, &t), 0);
  EXPECT_EQ(t.name, "extra");
  EXPECT_EQ(findTableByName("user=1,Pin=i2\nfileopt=0\n", "user", &t), 0);
  EXPECT_FALSE(t.fileopt);
}

TEST(DornReadRequest, AllFieldsNoOptionsNoFilter) {
  TBufferPtr b(createRamBuffer(16));
  bool newRecord = true;
  ASSERT_EQ(buildReadRequest(table("user"), "*", "", "", b.get(), &newRecord), 0);
  // Table number, field count and field numbers, then an empty options part and an empty filter
  // part, one 0 each. newRecord starts out true, so the check below shows that the call clears it.
  EXPECT_EQ(bytesOf(b.get()), (Bytes{1, 3, 1, 2, 3, 0, 0}));
  EXPECT_FALSE(newRecord);
}

TEST(DornReadRequest, NamedFieldsSkipUnknownAndStopAtEmpty) {
  TBufferPtr b(createRamBuffer(16));
  bool nr = false;
  ASSERT_EQ(buildReadRequest(table("user"), "Password\tnope\tCardNo\t\tPin", "Pin=5", nullptr,
                             b.get(), &nr), 0);
  // The unknown nope is skipped and the empty name ends the list, so Pin is not read: 2 fields, 3
  // and 1, in the order named. The 0 is the options part for a null pointer. The filter comes
  // last: 1 condition, field 2, 1 byte, value 5.
  EXPECT_EQ(bytesOf(b.get()), (Bytes{1, 2, 3, 1, 0, 1, 2, 1, 5}));
}

TEST(DornReadRequest, FilterValuesByType) {
  struct Case {
    const char* filter;
    Bytes part;
  } cases[] = {
      {"Pin=5", {1, 2, 1, 5}},
      {"Pin=0", {1, 2, 1, 0}},  // zero is one byte 0 in conditions
      {"Pin=300\tPassword=ab", {2, 2, 3, 2, 0x2C, 1, 2, 'a', 'b'}},
      {"Pin=16777216", {1, 2, 4, 0, 0, 0, 1}},
      {"Pin=65536", {1, 2, 3, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    TBufferPtr b(createRamBuffer(16));
    ASSERT_EQ(appendFilterPart(table("user"), c.filter, b.get()), 0);
    EXPECT_EQ(bytesOf(b.get()), c.part);
  }
  // Long texts and blocks travel as their own characters; b and unknown
  // letters carry no value.
  TBufferPtr b(createRamBuffer(16));
  ASSERT_EQ(appendFilterPart(table("extra"), "Note=xy\tBlob=QQ==\tTag=QQ==\tWhen=7", b.get()), 0);
  // S and B values have a two-byte length, low byte first, hence 2, 0 before xy. Tag and When are
  // counted and listed as 3 and 5 but add no value bytes.
  EXPECT_EQ(bytesOf(b.get()),
            (Bytes{4, 2, 4, 3, 5, 2, 0, 'x', 'y', 4, 0, 'Q', 'Q', '=', '='}));
  TBufferPtr e(createRamBuffer(16));
  EXPECT_EQ(appendFilterPart(table("user"), "Nope=1", e.get()), kDornErrFieldName);
  // 256 characters do not fit the one-byte length of type s.
  EXPECT_EQ(appendFilterPart(table("user"), ("Password=" + std::string(256, 'x')).c_str(), e.get()),
            kDornErrValue);
}

TEST(DornReadRequest, OptionsNewRecordAndConditions) {
  TBufferPtr b(createRamBuffer(16));
  bool nr = false;
  ASSERT_EQ(appendOptionsPart(table("user"), "newrecord", b.get(), &nr), 0);
  EXPECT_TRUE(nr);
  EXPECT_EQ(bytesOf(b.get()), (Bytes{1, 1}));

  TBufferPtr c(createRamBuffer(16));
  ASSERT_EQ(appendOptionsPart(table("extra"), "Id=0\tNote=ab\tBlob=Zg==\tTag=x", c.get(), &nr), 0);
  EXPECT_FALSE(nr);
  // The first byte counts what follows: 3 for Id, 5 for Note, 7 for Blob and 1 for Tag make 16.
  // Unlike in a filter, each field number stands directly before its value.
  EXPECT_EQ(bytesOf(c.get()), (Bytes{16, 1, 1, 0, 2, 2, 0, 'a', 'b', 4, 4, 0, 'Z', 'g', '=', '=', 3}));
}

TEST(DornReadRequest, InvalidOptionsAreRefusedWithTheirLogLines) {
  // The texts of 200 and 60 characters would each pass alone, but with their number and length
  // bytes they take 202 + 62 = 264 bytes, more than the 255 a single length byte can count. The
  // last case has a valid condition, but its table text lacks fileopt=1.
  struct Case {
    const char* tables;
    std::string options;
    const char* line;
  } cases[] = {
      {kTables, "Nope=1", "GetDevice Data options Invaild FieldName\n"},
      {kTables, "Pin", "GetDevice Data options Invaild Index or dval\n"},
      {kTables, "Password=" + std::string(256, 'x'), "GetDevice Data options Invaild val\n"},
      {kTables, "Password=" + std::string(200, 'x') + "\tPassword=" + std::string(60, 'y'),
       "GetDevice Data options rowDatasLen < 0\n"},
      {"user=1,Pin=i2\n", "Pin=1", "GetDevice Data ERR_INVALID_OPTIONS\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::LogCapture log;
    TBufferPtr b(createRamBuffer(16));
    bool nr = false;
    EXPECT_EQ(appendOptionsPart(table("user", c.tables), c.options.c_str(), b.get(), &nr),
              kDornErrOptions);
    EXPECT_TRUE(log.contains(c.line));
    // Compares pointers, which works because these cases hold kTables itself. The case with its
    // own table text is not checked for this second log line.
    if (c.tables == kTables) {
      EXPECT_TRUE(log.contains("GetDevice Data options failed nPos ="));
    }
  }
  // 255 bytes of conditions are the most: 1 + 1 + 253 bytes here.
  TBufferPtr b(createRamBuffer(16));
  bool nr = false;
  EXPECT_EQ(appendOptionsPart(table("user"), ("Password=" + std::string(253, 'x')).c_str(), b.get(), &nr), 0);
  EXPECT_EQ(b->start[0], 255);
}

TEST(DornRowData, TwoRowsByType) {
  TBufferPtr b(createRamBuffer(4));
  ASSERT_EQ(buildRowData(table("user"), "Pin=1\tPassword=ab\nPin=300\tPassword=c", kDornMaxRequest,
                         b.get()), 0);
  // The field numbers 2 and 3 appear once, followed by the bare values of one row after the other.
  // Nothing marks where a row starts, so each row needs the same fields in the same order.
  EXPECT_EQ(bytesOf(b.get()), (Bytes{1, 2, 2, 3, 1, 1, 2, 'a', 'b', 2, 0x2C, 1, 1, 'c'}));

  TBufferPtr c(createRamBuffer(4));
  ASSERT_EQ(buildRowData(table("extra"), "Id=0\tTag=AAEC\tBlob=QUJD\tNote=n\r\n", kDornMaxRequest,
                         c.get()), 0);
  // Id=0 becomes a bare length of 0. Tag and Blob are decoded from Base64 here, while filters and
  // options send a Blob's text as it stands; b has a one-byte length and B a two-byte one. The
  // closing CR LF adds no row.
  EXPECT_EQ(bytesOf(c.get()),
            (Bytes{2, 4, 1, 3, 4, 2, 0, 3, 0, 1, 2, 3, 0, 'A', 'B', 'C', 1, 0, 'n'}));
}

TEST(DornRowData, RowsMustMatchTheFirstRow) {
  // The first row fixes the names, their count and their order, and must match the table by case.
  // Later rows are compared ignoring case, which is why PIN and password pass in a second row.
  struct Case {
    const char* rows;
    int code;
  } cases[] = {
      {"Pin=1\tPassword=ab\nPassword=c\tPin=2", kDornErrEntryNames},
      {"Pin=1\tPassword=ab\nPin=2", kDornErrEntryCount},
      {"Pin=1\tpassword=ab", kDornErrFieldName},
      {"Pin=1\tPassword=ab\nPIN=2\tpassword=c", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    TBufferPtr b(createRamBuffer(4));
    EXPECT_EQ(buildRowData(table("user"), c.rows, kDornMaxRequest, b.get()), c.code);
  }
  TBufferPtr b(createRamBuffer(4));
  EXPECT_EQ(buildRowData(table("extra"), "Tag=!!", kDornMaxRequest, b.get()), kDornErrValue);
  TBufferPtr l(createRamBuffer(4));
  // Table number, count and field number take 3 bytes and three rows of 2 bytes take 6, so the
  // request needs 9 and exceeds the limit of 8.
  EXPECT_EQ(buildRowData(table("user"), "Pin=1\nPin=2\nPin=3", 8, l.get()), kDornErrRequest);
}

// High zero bytes are dropped, so 0 has none left and is only a length of 0, where a condition
// sends one byte 0. Too large a number stops at 0xFFFFFFFF, -1 has all bits set, and text that is
// no number counts as 0.
TEST(DornRowData, IntegersInFewestBytesZeroIsEmpty) {
  struct Case {
    const char* text;
    Bytes value;
  } cases[] = {
      {"0", {0}},
      {"255", {1, 0xFF}},
      {"256", {2, 0, 1}},
      {"16777215", {3, 0xFF, 0xFF, 0xFF}},
      {"4294967295", {4, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"99999999999", {4, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"-1", {4, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"abc", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TBufferPtr b(createRamBuffer(4));
    ASSERT_EQ(appendValue(b.get(), 'i', c.text, ValueForm::Row), ValueStatus::Ok);
    EXPECT_EQ(bytesOf(b.get()), c.value);
  }
}

struct Decoded {
  int result;
  std::string text;
};

// Starts from a buffer of size 0, so the decoder has to grow it. The result is the number of
// records or an error code.
Decoded decode(const Bytes& answer, size_t limit = 1 << 20) {
  TBufferPtr b(createRamBuffer(0));
  AnswerText t;
  t.out = b.get();
  t.limit = limit;
  const int rc = decodeAnswer(kTables, answer.data(), answer.size(), &t);
  return {rc, std::string(b->start, b->pos)};
}

TEST(DornAnswer, RecordsBecomeTextLines) {
  Decoded d = decode({1, 2, 1, 3, 1, 7, 2, 'A', 'B'});
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.text, "CardNo,Password\r\n7,AB\r\n");

  d = decode({2, 4, 1, 2, 3, 4, 0, 2, 0, 'h', 'i', 2, 0xFF, 0x00, 3, 0, 'A', 'B', 'C',
              4, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0});
  EXPECT_EQ(d.result, 2);
  // An integer of length 0 prints as 0, while empty texts and blocks print nothing. FF 00 is /wA=
  // in Base64, and 78 56 34 12, low byte first, is 0x12345678 = 305419896.
  EXPECT_EQ(d.text, "Id,Note,Tag,Blob\r\n0,hi,/wA=,QUJD\r\n305419896,,,\r\n");

  d = decode({1, 1, 2});
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.text, "Pin\r\n");
}

TEST(DornAnswer, RecordCutShortEndsTheText) {
  const Decoded d = decode({1, 2, 1, 3, 1, 7, 2, 'A', 'B', 1, 8});
  EXPECT_EQ(d.result, 2);
  // The data ends right after a whole value, which is accepted: the second record is counted, and
  // its text stops behind the comma without CR LF.
  EXPECT_EQ(d.text, "CardNo,Password\r\n7,AB\r\n8,");
}

TEST(DornAnswer, DamagedAnswersAreRefused) {
  // The logged flag tells which refusals must also leave the step-length line in the log. A
  // two-byte length of which only one byte is present is refused without it.
  struct Case {
    const char* what;
    Bytes answer;
    int code;
    bool logged;
  } cases[] = {
      {"empty", {}, kDornErrNoFields, false},
      {"no field count", {1}, kDornErrNoFields, false},
      {"zero fields", {1, 0}, kDornErrNoFields, false},
      {"unknown table", {9, 1, 1}, kDornErrNoTable, false},
      {"unknown field", {1, 2, 1, 7}, kDornErrUnknownField, false},
      {"field numbers past the data", {1, 3, 1, 2}, kDornErrMalformed, true},
      {"length past the data", {1, 1, 1, 2, 5}, kDornErrMalformed, true},
      {"length byte of 128", Bytes{1, 1, 3, 128}, kDornErrMalformed, true},
      {"integer of 5 bytes", {1, 1, 1, 5, 1, 2, 3, 4, 5}, kDornErrMalformed, true},
      {"long length past the data", {2, 1, 2, 3, 0, 'a', 'b'}, kDornErrMalformed, true},
      {"long text on the last byte", {2, 1, 2, 3}, kDornErrMalformed, false},
      {"type without length", {2, 1, 5, 1}, kDornErrMalformed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogCapture log;
    EXPECT_EQ(decode(c.answer).result, c.code);
    EXPECT_EQ(log.contains("BufferToProtocol error steplen="), c.logged);
  }
}

TEST(DornAnswer, FieldTextsStayBelow4096Characters) {
  // Base64 makes 4 characters from every 3 bytes begun: 3069 bytes give 1023 * 4 = 4092, and one
  // byte more gives 4096, which is no longer below the limit.
  auto blockAnswer = [](size_t n) {
    Bytes a{2, 1, 4, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    a.resize(a.size() + n, 0x41);
    return a;
  };
  EXPECT_EQ(decode(blockAnswer(3069)).result, 1);  // 4092 characters
  EXPECT_EQ(decode(blockAnswer(3070)).result, kDornErrMalformed);  // 4096 characters
  // The length bytes 00 10 mean 0x1000 = 4096, which is refused; FF 0F below means 4095, the
  // longest text accepted.
  Bytes text{2, 1, 2, 0x00, 0x10};
  text.resize(text.size() + 4096, 'x');
  EXPECT_EQ(decode(text).result, kDornErrMalformed);
  text = {2, 1, 2, 0xFF, 0x0F};
  text.resize(text.size() + 4095, 'x');
  EXPECT_EQ(decode(text).result, 1);
}

TEST(DornAnswer, TextPastTheLimitIsCountedNotKept) {
  TBufferPtr b(createRamBuffer(0));
  AnswerText t;
  t.out = b.get();
  t.limit = 10;
  const Bytes a{1, 2, 1, 3, 1, 7, 2, 'A', 'B'};
  EXPECT_EQ(decodeAnswer(kTables, a.data(), a.size(), &t), 1);
  // The heading takes 17 characters with its CR LF and the record 6, 23 in all, so a caller can
  // tell that a limit of 10 was too small.
  EXPECT_EQ(t.length, 23u);
  EXPECT_LE(usedOfBuffer(b.get()), 10u);
}

}  // namespace
}  // namespace ovx
