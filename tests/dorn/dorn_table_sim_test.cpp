// Table functions against the simulated panel over loopback: the request
// bytes the panel receives, answers back to text, round trips of write,
// read, count and delete, the NewRecord acknowledgement, and every refusal.
#include <cstring>
#include <string>
#include <vector>

#include "dorn_fixture.h"
#include "ovx/dorn_data.h"

namespace ovx::test {
namespace {

// Gives the simulated panel a table structure, opens a handle to it over TCP and drives the read,
// write, count and delete calls through that handle. The tests compare result codes, decoded text
// and the frames the panel recorded. Checks on frames depend on connect(), which drops those of
// the connection itself. The numbers in the structure text are the ones that reappear in the
// expected request bytes: table 1 or 2, fields 1 to 4.
const char kTables[] =
    "user=1,CardNo=i1,Pin=i2,Password=s3\n"
    "extra=2,Id=i1,Note=S2,Tag=b3,Blob=B4\n"
    "fileopt=1\n";

// Holds one handle at a time: SetUp opens it on kTables, connect() swaps it for one on another
// structure, and TearDown closes the one that is left.
class DornTableTest : public DornPanelTest {
 protected:
  void SetUp() override {
    DornPanelTest::SetUp();
    connect(kTables);
  }
  void TearDown() override {
    if (handle != nullptr) DornSDKDisconnect(handle);
    DornPanelTest::TearDown();
  }
  // A failed ASSERT in here returns from connect() alone, not from its caller. The structure is
  // set before the handle is opened because the handle carries its own copy of it, the one that
  // AnswerNamingAFieldTheHandleLacks overwrites.
  void connect(const char* tables) {
    if (handle != nullptr) DornSDKDisconnect(handle);
    std::string error;
    ASSERT_TRUE(sim.setTableStruct(tables, &error)) << error;
    handle = DornSDKConnect(connectionText(PanelLink::Tcp).c_str());
    ASSERT_NE(handle, nullptr) << DornSDKLastError();
    // Without this the frames of the connection would spoil exact lists such as {CMD_GET_DATA,
    // CMD_GET_DATA_OK}.
    sim.clearFrames();
  }
  // Data of the last frame the panel received with `command`.
  Bytes lastRequest(uint8_t command) const {
    const auto frames = received(command);
    return frames.empty() ? Bytes{} : frames.back().data;
  }
  // Returns the library's code and sets *text only when that code is zero or more, so after a
  // refused read *text still holds the previous answer.
  int read(std::string* text, const char* table, const char* fields, const char* filter = "",
           const char* options = "", int size = 65536) {
    // One byte more than the library is told about: with size 30 the vector has 31 bytes, and
    // index 30 must still be '#' afterwards.
    std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
    const int rc = DornSDKGetDeviceData(handle, buf.data(), size, table, fields, filter, options);
    if (rc >= 0) {
      EXPECT_EQ(buf[static_cast<size_t>(size)], '#') << "written past the buffer";
      text->assign(buf.data());
    }
    return rc;
  }

  void* handle = nullptr;
};

// The expected bytes are table 1, three fields numbered 1, 2 and 3, an empty option part and an
// empty filter part. The table is found although it is written USER; a field name in the wrong
// case is refused, as "pin=1" shows further down.
TEST_F(DornTableTest, ReadAllFieldsSendsTablePartAndEmptyParts) {
  ASSERT_TRUE(sim.addRow("user", "CardNo=7\tPin=1\tPassword=AB"));
  std::string text;
  EXPECT_EQ(read(&text, "USER", "*"), 1);
  EXPECT_EQ(lastRequest(CMD_GET_DATA), (Bytes{1, 3, 1, 2, 3, 0, 0}));
  EXPECT_EQ(text, "CardNo,Pin,Password\r\n7,1,AB\r\n");
}

// After the empty option part comes the filter: one field, number 2, then its value as length 1
// and byte 5.
TEST_F(DornTableTest, FilterSelectsRowsAndTravelsAsNumbersThenValues) {
  ASSERT_TRUE(sim.addRow("user", "CardNo=7\tPin=5\tPassword=AB"));
  ASSERT_TRUE(sim.addRow("user", "CardNo=8\tPin=6\tPassword=CD"));
  std::string text;
  EXPECT_EQ(read(&text, "user", "*", "Pin=5"), 1);
  EXPECT_EQ(lastRequest(CMD_GET_DATA), (Bytes{1, 3, 1, 2, 3, 0, 1, 2, 1, 5}));
  EXPECT_EQ(text, "CardNo,Pin,Password\r\n7,5,AB\r\n");
  // The columns come back in the order asked for, not in that of the structure.
  EXPECT_EQ(read(&text, "user", "Password\tCardNo", "Pin=6"), 1);
  EXPECT_EQ(text, "Password,CardNo\r\nCD,8\r\n");
}

// Field numbers 2 and 3 are sent once; the values of both rows follow, each behind a length byte,
// with no mark between rows. 300 is 0x012C and takes two bytes, low byte first: 2, 0x2C, 1.
TEST_F(DornTableTest, TwoRowWriteIsByteExactAndReadsBack) {
  EXPECT_EQ(DornSDKSetDeviceData(handle, "user", "Pin=1\tPassword=ab\nPin=300\tPassword=c"), 0);
  EXPECT_EQ(lastRequest(CMD_SET_DATA_NEW),
            (Bytes{1, 2, 2, 3, 1, 1, 2, 'a', 'b', 2, 0x2C, 1, 1, 'c'}));
  std::string text;
  EXPECT_EQ(read(&text, "user", "Pin\tPassword"), 2);
  EXPECT_EQ(text, "Pin,Password\r\n1,ab\r\n300,c\r\n");
}

// The request names its fields only once, so the first row sets them for the rows after it: the
// same fields in another order give -103, a different number of fields -102. An unknown field
// gives -101 and an unknown table -100.
TEST_F(DornTableTest, RowsThatDisagreeWithTheFirstAreRefusedUnsent) {
  EXPECT_EQ(DornSDKSetDeviceData(handle, "user", "Pin=1\tPassword=ab\nPassword=c\tPin=2"), -103);
  EXPECT_EQ(DornSDKSetDeviceData(handle, "user", "Pin=1\tPassword=ab\nPin=2"), -102);
  EXPECT_EQ(DornSDKSetDeviceData(handle, "user", "Nope=1"), -101);
  EXPECT_EQ(DornSDKSetDeviceData(handle, "nosuch", "Pin=1"), -100);
  EXPECT_EQ(DornSDKDeleteDeviceData(handle, "user", "Pin=1\nPin=2\tCardNo=1"), -102);
  EXPECT_EQ(DornSDKGetDeviceDataCount(handle, "user", "pin=1"), -101);
  EXPECT_TRUE(received(CMD_SET_DATA_NEW).empty());
  EXPECT_TRUE(received(CMD_DELETE_DATA).empty());
  EXPECT_TRUE(received(CMD_GET_DATA_COUNT).empty());
}

// Row 2 has empty values and must come back as "2,,,". The newline after the last row adds no
// fourth row.
TEST_F(DornTableTest, WriteReadCountDeleteRoundTrip) {
  const std::string rows =
      "Id=1\tNote=first note\tTag=AAEC\tBlob=" + std::string("QUJDRA==") + "\n"
      "Id=2\tNote=\tTag=\tBlob=\n"
      "Id=70000\tNote=x\tTag=/w==\tBlob=AA==\n";
  EXPECT_EQ(SetDeviceData(handle, "extra", rows.c_str(), "ignored"), 0);
  EXPECT_EQ(sim.rowCount("extra"), 3u);
  std::string text;
  EXPECT_EQ(GetDeviceData(handle, nullptr, 10, "extra", "*", "", ""), -106);
  EXPECT_EQ(read(&text, "extra", "*"), 3);
  EXPECT_EQ(text,
            "Id,Note,Tag,Blob\r\n1,first note,AAEC,QUJDRA==\r\n2,,,\r\n70000,x,/w==,AA==\r\n");
  EXPECT_EQ(read(&text, "extra", "Blob\tId", "Id=70000"), 1);
  EXPECT_EQ(text, "Blob,Id\r\nAA==,70000\r\n");

  EXPECT_EQ(DornSDKGetDeviceDataCount(handle, "extra", ""), 3);
  EXPECT_EQ(lastRequest(CMD_GET_DATA_COUNT), (Bytes{2, 0}));
  // Filter rows are alternatives: a record with Id 2 or Id 1 counts, hence 2. The field number is
  // sent once, followed by both values.
  EXPECT_EQ(GetDeviceDataCount(handle, "extra", "Id=2\nId=1", nullptr), 2);
  EXPECT_EQ(lastRequest(CMD_GET_DATA_COUNT), (Bytes{2, 1, 1, 1, 2, 1, 1}));
  EXPECT_EQ(DornSDKGetDeviceDataCount(handle, "extra", "Id=9"), 0);

  EXPECT_EQ(DeleteDeviceData(handle, "extra", "Id=1", nullptr), 0);
  EXPECT_EQ(lastRequest(CMD_DELETE_DATA), (Bytes{2, 1, 1, 1, 1}));
  EXPECT_EQ(DornSDKGetDeviceDataCount(handle, "extra", ""), 2);
  // An empty filter selects the whole table, so this removes the two rows that are left.
  EXPECT_EQ(DornSDKDeleteDeviceData(handle, "extra", ""), 0);
  EXPECT_EQ(lastRequest(CMD_DELETE_DATA), (Bytes{2, 0}));
  EXPECT_EQ(DornSDKGetDeviceDataCount(handle, "extra", ""), 0);
  EXPECT_EQ(read(&text, "extra", "Id"), 0);
  EXPECT_EQ(text, "Id\r\n");
}

// The option part is length 1 and byte 1. The acknowledgement is a second request, sent after the
// answer, and it decides what the next NewRecord read returns.
TEST_F(DornTableTest, NewRecordReadIsAcknowledgedWithTheTableNumber) {
  ASSERT_TRUE(sim.addRow("user", "CardNo=1\tPin=1\tPassword=a"));
  std::string text;
  EXPECT_EQ(read(&text, "user", "Pin", "", "NewRecord"), 1);
  EXPECT_EQ(lastRequest(CMD_GET_DATA), (Bytes{1, 1, 2, 1, 1, 0}));
  EXPECT_EQ(receivedCommands(), (std::vector<uint8_t>{CMD_GET_DATA, CMD_GET_DATA_OK}));
  EXPECT_EQ(lastRequest(CMD_GET_DATA_OK), (Bytes{1}));
  // The panel moved its mark: only the row added since comes next.
  ASSERT_TRUE(sim.addRow("user", "CardNo=2\tPin=2\tPassword=b"));
  EXPECT_EQ(read(&text, "user", "Pin", "", "newrecord"), 1);
  EXPECT_EQ(text, "Pin\r\n2\r\n");
}

TEST_F(DornTableTest, RefusedNewRecordReadIsAcknowledgedAsError) {
  sim.disableCommand(CMD_GET_DATA);
  std::string text;
  EXPECT_EQ(read(&text, "user", "Pin", "", "NewRecord"), -13);
  EXPECT_EQ(lastRequest(CMD_GET_DATA_ERROR), (Bytes{1}));
  EXPECT_TRUE(received(CMD_GET_DATA_OK).empty());
}

// The option part precedes the filter: 3 bytes long, holding field 3, value length 1 and 'b'. An
// unknown field gives -108 here, where the same mistake in a filter gives -101.
TEST_F(DornTableTest, OptionConditionsNeedFileopt) {
  ASSERT_TRUE(sim.addRow("user", "CardNo=1\tPin=1\tPassword=a"));
  ASSERT_TRUE(sim.addRow("user", "CardNo=2\tPin=2\tPassword=b"));
  std::string text;
  EXPECT_EQ(read(&text, "user", "Pin", "", "Password=b"), 1);
  EXPECT_EQ(lastRequest(CMD_GET_DATA), (Bytes{1, 1, 2, 3, 3, 1, 'b', 0}));
  EXPECT_EQ(text, "Pin\r\n2\r\n");
  EXPECT_EQ(read(&text, "user", "Pin", "", "Nope=1"), -108);

  connect("user=1,CardNo=i1,Pin=i2,Password=s3\n");
  LogCapture log;
  EXPECT_EQ(read(&text, "user", "Pin", "", "Password=b"), -108);
  EXPECT_TRUE(log.contains("GetDevice Data ERR_INVALID_OPTIONS\n"));
  EXPECT_TRUE(received(CMD_GET_DATA).empty());
}

// The text is 29 characters long and needs a 30th byte for its terminator, so size 29 is refused
// and 30 accepted. The last call offers 6 bytes, one fewer than the 7 of the request itself, and
// fails with another code.
TEST_F(DornTableTest, TextNeedingExactlyTheBufferSizeIsRefused) {
  ASSERT_TRUE(sim.addRow("user", "CardNo=7\tPin=1\tPassword=AB"));
  const std::string expected = "CardNo,Pin,Password\r\n7,1,AB\r\n";
  const int n = static_cast<int>(expected.size());
  std::string text;
  LogCapture log;
  EXPECT_EQ(read(&text, "user", "*", "", "", n), -112);
  EXPECT_TRUE(log.contains("buffer size too small, needed " + std::to_string(n) + ", actural " +
                           std::to_string(n)));
  EXPECT_EQ(read(&text, "user", "*", "", "", n + 1), 1);
  EXPECT_EQ(text, expected);
  // A buffer that cannot even hold the request.
  EXPECT_EQ(read(&text, "user", "*", "", "", 6), -3);
}

TEST_F(DornTableTest, RowDataAbove16MiBIsRefusedUnsent) {
  // Each row encodes to 256 bytes: 65537 rows are 16 MiB and 258 bytes.
  const std::string row = "Password=" + std::string(255, 'p') + "\n";
  std::string rows;
  rows.reserve(row.size() * 65537);
  for (int i = 0; i < 65537; ++i) rows += row;
  EXPECT_EQ(DornSDKSetDeviceData(handle, "user", rows.c_str()), -106);
  // The limit holds for filter rows just as for rows to be written.
  EXPECT_EQ(DornSDKGetDeviceDataCount(handle, "user", rows.c_str()), -106);
  EXPECT_TRUE(sim.frames().empty());
}

TEST_F(DornTableTest, BadHandlesAndUnknownNamesAreRefused) {
  char buf[64];
  // Zeroed memory that is no handle must be refused with the same -6 as a null pointer.
  int fake[8] = {};
  EXPECT_EQ(DornSDKGetDeviceData(nullptr, buf, 64, "user", "*", "", ""), -6);
  EXPECT_EQ(DornSDKGetDeviceData(fake, buf, 64, "user", "*", "", ""), -6);
  EXPECT_EQ(DornSDKSetDeviceData(fake, "user", "Pin=1"), -6);
  EXPECT_EQ(DornSDKGetDeviceDataCount(nullptr, "user", ""), -6);
  EXPECT_EQ(DornSDKDeleteDeviceData(fake, "user", ""), -6);
  EXPECT_EQ(DornSDKGetDeviceData(handle, buf, 64, "nosuch", "*", "", ""), -100);
  EXPECT_EQ(DornSDKGetDeviceData(handle, buf, 64, nullptr, "*", "", ""), -100);
  EXPECT_EQ(DornSDKGetDeviceData(handle, buf, 64, "user", "*", "Nope=1", ""), -101);
  EXPECT_TRUE(received(CMD_GET_DATA).empty());
}

TEST_F(DornTableTest, AnswerNamingAFieldTheHandleLacks) {
  // The handle's copy of the table structure disagrees with the panel's:
  // the request names table 1 through "user2", the answer is decoded with
  // the first line of table 1, which lacks field 2.
  DornHandle* h = dornHandleFrom(handle);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(sim.addRow("user", "CardNo=7\tPin=1\tPassword=AB"));
  std::strcpy(h->tableStruct, "user=1,CardNo=i1\nuser2=1,Pin=i2\n");
  std::string text;
  EXPECT_EQ(read(&text, "user2", "*"), -115);
  // Here the handle's copy lists a field 9, so the request passes the local check and it is the
  // panel, which knows fields 1 to 3, that answers with the error.
  std::strcpy(h->tableStruct, "user=1,CardNo=i1,Pin=i2,Password=s3,X=i9\n");
  EXPECT_EQ(read(&text, "user", "X"), -11) << "the panel refuses a field it lacks";
}

TEST_F(DornTableTest, LargeAnswersTravelInChunksCompressedOrNot) {
  std::string rows;
  for (int i = 0; i < 3000; ++i)
    rows += "CardNo=" + std::to_string(100000 + i) + "\tPin=" + std::to_string(i) +
            "\tPassword=pw" + std::to_string(i % 7) + "\n";
  EXPECT_EQ(DornSDKSetDeviceData(handle, "user", rows.c_str()), 0);
  EXPECT_FALSE(received(CMD_DATA_NEW).empty()) << "the write was uploaded in chunks";
  EXPECT_EQ(DornSDKGetDeviceDataCount(handle, "user", ""), 3000);
  // The same table is read with a threshold its answer exceeds and with one it cannot reach, and
  // the text must be identical.
  for (size_t threshold : {size_t{4096}, size_t{1} << 30}) {
    SCOPED_TRACE(threshold);
    sim.setCompressThreshold(threshold);
    std::string text;
    EXPECT_EQ(read(&text, "user", "*", "", "", 1 << 20), 3000);
    EXPECT_EQ(text.substr(0, 39), "CardNo,Pin,Password\r\n100000,0,pw0\r\n1000");
    // A shorter text would make size() - 17 wrap around and substr throw. The last row has i =
    // 2999, and 2999 % 7 is 3, hence pw3.
    ASSERT_GE(text.size(), 17u);
    EXPECT_EQ(text.substr(text.size() - 17), "102999,2999,pw3\r\n");
  }
}

}  // namespace
}  // namespace ovx::test
