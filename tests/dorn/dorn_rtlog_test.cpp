// Realtime event log: the four record layouts as text lines (byte-exact
// records), partial answers, the output area rules, and the whole request
// against the simulated panel.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dorn/dorn_rtlog_format.h"
#include "dorn_fixture.h"
#include "ovx/dorn_rtlog.h"
#include "transport/wire_bytes.h"

namespace ovx::test {
namespace {

// The value equals ((15 * 12 + 5) * 31 + 14) * 86400 + 37230: years since 2000, months of 31 days
// each, and the seconds of the day. Zero therefore stands for 2000-01-01 00:00:00, which the "full
// texts" case relies on.
constexpr uint32_t kTime = 496750830;  // 2015-06-15 10:20:30
constexpr const char* kTimeText = "2015-06-15 10:20:30";

// A record of `size` zero bytes with fields placed at offsets.
struct Field {
  // Offset from the start of the record.
  size_t at;
  Bytes bytes;
};
// Bytes without a field stay zero and come out as 0 or as an empty text. A field has to end within
// `size`, because the copy does not grow the record.
Bytes record(size_t size, const std::vector<Field>& fields) {
  Bytes r(size, 0);
  for (const Field& f : fields) std::copy(f.bytes.begin(), f.bytes.end(), r.begin() + f.at);
  return r;
}
Bytes u32(uint32_t v) {
  Bytes b(4);
  putU32le(b.data(), v);
  return b;
}

// Runs the formatter on an area filled with 'X' and returns the text up to the first zero byte. An
// area the formatter left alone comes back as `capacity` X characters, which tells it from an
// empty result. `count` receives the formatter's return value, either a number of records or an
// error code.
std::string format(int kind, const Bytes& data, int capacity = 4096, int* count = nullptr) {
  std::string out(static_cast<size_t>(capacity), 'X');
  const int n =
      formatRtLogRecords(kind, data.data(), static_cast<int>(data.size()), &out[0], capacity);
  if (count != nullptr) *count = n;
  return std::string(out.c_str());
}

// One record and the exact line it must give, line end included.
struct LineCase {
  const char* name;
  int kind;
  Bytes record;
  std::string line;
};

TEST(DornRtLogFormat, EachLayoutWritesItsLine) {
  // Four different values expose a mix-up in their order: the first byte of the group is written
  // last, so 4,1,2,3 in the record reads 1,2,3,4 in each line.
  const Bytes four = {4, 1, 2, 3};  // first, second, third, fourth single byte
  // The 0x77 bytes are fillers next to single-byte fields and must not show up in the line. In the
  // 72-byte layout the number at offset 0 is unsigned (0xFFFFFFFF gives 4294967295), while the one
  // at offset 40 is signed (0xFFFFFFFE gives -2). The full texts have no zero byte before the next
  // field, so a reader that ignored the field width would run on into it.
  const LineCase cases[] = {
      {"plain", 0, record(16, {{0, u32(1000)}, {4, u32(7)}, {8, four}, {12, u32(kTime)}}),
       std::string(kTimeText) + ",7,1000,1,2,3,4\r\n"},
      {"realtimelog", 1,
       record(72, {{0, u32(1000)},
                   {4, textBytes("1234")},
                   {28, four},
                   {32, u32(kTime)},
                   {36, {9, 0x77, 0x77, 0x77}},
                   {40, u32(0xFFFFFFFEu)},
                   {69, {6, 0x77, 0x77}}}),
       std::string("1000,1234,1,2,3,4,") + kTimeText + ",9,-2,,6\r\n"},
      {"accessrtlog", 2,
       record(36, {{0, u32(1000)}, {4, textBytes("1234")}, {28, four}, {32, u32(kTime)}}),
       std::string(kTimeText) + ",1234,1000,1,2,3,4\r\n"},
      {"accessrtlog2", 3,
       record(36, {{0, textBytes("1234")}, {24, u32(1000)}, {28, four}, {32, u32(kTime)}}),
       std::string(kTimeText) + ",1000,1234,1,2,3,4\r\n"},
      // Texts that fill their width end there; the widest numbers and bytes.
      {"full texts", 1,
       record(72, {{0, u32(0xFFFFFFFFu)},
                   {4, textBytes(repeatText('a', 24))},
                   {28, {255, 255, 255, 255}},
                   {36, {255}},
                   {40, u32(0x7FFFFFFF)},
                   {44, textBytes(repeatText('b', 25))},
                   {69, {255}}}),
       "4294967295," + repeatText('a', 24) +
           ",255,255,255,255,2000-01-01 00:00:00,255,2147483647," + repeatText('b', 25) +
           ",255\r\n"},
      {"full text before number", 3,
       record(36, {{0, textBytes(repeatText('c', 24))}, {24, u32(5)}, {32, u32(kTime)}}),
       std::string(kTimeText) + ",5," + repeatText('c', 24) + ",0,0,0,0\r\n"},
      {"text ends at first zero", 2, record(36, {{4, {'1', 0, '9', '9'}}, {32, u32(kTime)}}),
       std::string(kTimeText) + ",1,0,0,0,0,0\r\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    int count = 0;
    EXPECT_EQ(format(c.kind, c.record, 4096, &count), c.line);
    EXPECT_EQ(count, 1);
  }
}

TEST(DornRtLogFormat, RecordsFollowEachOtherAndLogTheirCounts) {
  LogCapture log;
  // Both records leave the text field empty, which shows as two commas in a row, and differ only
  // in their number, so the output also proves the order.
  Bytes data = record(36, {{0, u32(1)}, {32, u32(kTime)}});
  const Bytes second = record(36, {{0, u32(2)}, {32, u32(kTime)}});
  data.insert(data.end(), second.begin(), second.end());
  int count = 0;
  EXPECT_EQ(format(2, data, 4096, &count),
            std::string(kTimeText) + ",,1,0,0,0,0\r\n" + kTimeText + ",,2,0,0,0,0\r\n");
  EXPECT_EQ(count, 2);
}

TEST(DornRtLogFormat, EachLayoutLogsItsLengthAndCount) {
  // Expected log lines for two zeroed records of each layout: 2 * 16, 2 * 72 and 2 * 36 bytes.
  // Kind 0 logs nothing, and only the kind 2 texts end in a newline; the comparison is exact, so
  // these differences count.
  struct Case {
    int kind;
    size_t bytes;
    std::vector<std::string> lines;  // exact texts, at error level
  };
  const Case cases[] = {
      {0, 32, {}},
      {1, 144, {"GetRTLog parseRTLog datalen=144", "GetRTLog parseRTLog ret=2"}},
      {2, 72, {"GetRTLog parseRTLog datalen=72\n", "GetRTLog parseRTLog ret=2\n"}},
      {3, 72, {"GetRTLog parseAccessRTLog2 datalen=72", "GetRTLog parseAccessRTLog2 ret=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A new capture for each case keeps the lines of one layout out of the next one's comparison.
    LogCapture log;
    format(c.kind, Bytes(c.bytes, 0));
    std::vector<std::string> got;
    for (const LogLine& l : log.lines()) {
      EXPECT_EQ(l.level, LogLevel::Error);
      got.push_back(l.text);
    }
    EXPECT_EQ(got, c.lines);
  }
}

TEST(DornRtLogFormat, PartialRecordsAreRefusedAndEmptyAnswersGiveNothing) {
  struct Case {
    int kind;
    size_t bytes;
    int expected;
  };
  // Lengths just below and above a multiple of the record size are refused as a whole: 71 bytes of
  // kind 3 hold one complete record, yet no line is written for it. Kind 1 with 36 bytes is half a
  // record, although the same length is a full one for kinds 2 and 3.
  const Case cases[] = {{2, 35, kRtLogPartialRecord},
                        {2, 37, kRtLogPartialRecord},
                        {3, 71, kRtLogPartialRecord},
                        {1, 36, kRtLogPartialRecord},
                        {1, 73, kRtLogPartialRecord},
                        {0, 15, kRtLogPartialRecord},
                        {0, 1, kRtLogPartialRecord},
                        {0, 0, 0},
                        {1, 0, 0},
                        {1, 144, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.bytes));
    // 99 is none of the expected results, so a count that was not set cannot pass.
    int count = 99;
    const std::string text = format(c.kind, Bytes(c.bytes, 0), 4096, &count);
    EXPECT_EQ(count, c.expected);
    if (c.expected <= 0) {
      // A refused answer leaves the area as it was.
      EXPECT_EQ(text, c.expected == 0 ? std::string() : std::string(4096, 'X'));
    }
  }
}

TEST(DornRtLogFormat, LinesThatDoNotFitAreCutAtTheAreaEnd) {
  // This record gives a line of 36 characters: 19 for the time, 15 for the fields with their
  // commas, and 2 for the line end.
  const Bytes r = record(16, {{0, u32(1000)}, {4, u32(7)}, {12, u32(kTime)}});
  Bytes data;
  for (int i = 0; i < 3; ++i) data.insert(data.end(), r.begin(), r.end());
  const std::string line = std::string(kTimeText) + ",7,1000,0,0,0,0\r\n";
  int count = 0;
  // An area of 50 bytes holds 49 characters and the zero byte: the first line and 13 characters of
  // the second. The return value still counts all three records, so it does not tell the caller
  // that text was cut.
  EXPECT_EQ(format(0, data, 50, &count), (line + line).substr(0, 49));
  EXPECT_EQ(count, 3);
  // With one byte there is room for the terminator alone.
  EXPECT_EQ(format(0, data, 1, &count), "");
  EXPECT_EQ(count, 3);
}

// --- Against the simulated panel ---

sim::RealtimeEvent sampleEvent(uint32_t number) {
  // The small fields get different values so that swapped ones show in the line. `number2` appears
  // in the 16-byte layout, where the other layouts write `text`.
  sim::RealtimeEvent e;
  e.number = number;
  e.number2 = 7;
  e.text = "1234";
  e.verified = 4;
  e.door = 1;
  e.event = 2;
  e.inOut = 3;
  e.time = kTime;
  e.extraByte = 9;
  e.extraNumber = -2;
  return e;
}

// The widest line of the 16-byte layout: 59 characters.
sim::RealtimeEvent widestPlainEvent() {
  sim::RealtimeEvent e;
  e.number = 0xFFFFFFFFu;
  e.number2 = 0xFFFFFFFFu;
  e.verified = e.door = e.event = e.inOut = 255;
  e.time = kTime;
  return e;
}
// 19 characters for the time, 11 for each of the two numbers with its comma, 16 for the four bytes
// with theirs, and 2 for the line end make 59.
const std::string kWidestPlainLine =
    std::string(kTimeText) + ",4294967295,4294967295,255,255,255,255\r\n";

// Keeps the handles a test opens, so that they are disconnected even when an assertion ends the
// test early.
class DornRtLogTest : public DornPanelTest {
 protected:
  // The table structure has to be set before connecting, because the handle's record layout is
  // settled by then. With empty `tables` only the user table is announced and the handle expects
  // the 16-byte layout.
  void* connectWith(const std::string& tables) {
    std::string error;
    EXPECT_TRUE(sim.setTableStruct("user=1,Pin=i1\n" + tables, &error)) << error;
    return DornSDKConnect(connectionText(PanelLink::Tcp).c_str());
  }
  void TearDown() override {
    // The handles go first, before the base class tears down the fixture they talk to.
    for (void* h : handles_) DornSDKDisconnect(h);
    DornPanelTest::TearDown();
  }
  // A failed connection is passed through for the test to assert on, but not stored.
  void* keep(void* h) {
    if (h != nullptr) handles_.push_back(h);
    return h;
  }
  std::vector<void*> handles_;
};

TEST_F(DornRtLogTest, EachAnnouncedLayoutIsFetchedAndWritten) {
  struct Case {
    const char* tables;
    int kind;
    std::string first;
  };
  const Case cases[] = {
      {"", kRtLogNone, std::string(kTimeText) + ",7,1000,1,2,3,4\r\n"},
      {"realtimelog=9,x=i1\n", kRtLogRealtimeLog,
       std::string("1000,1234,1,2,3,4,") + kTimeText + ",9,-2,,0\r\n"},
      {"accessrtlog=9,x=i1\n", kRtLogAccess, std::string(kTimeText) + ",1234,1000,1,2,3,4\r\n"},
      {"accessrtlog2=9,x=i1\n", kRtLogAccess2, std::string(kTimeText) + ",1000,1234,1,2,3,4\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tables);
    void* h = keep(connectWith(c.tables));
    ASSERT_NE(h, nullptr) << DornSDKLastError();
    ASSERT_EQ(dornHandleFrom(h)->realtimeLogKind, c.kind);
    sim.pushEvent(sampleEvent(1000));
    sim.pushEvent(sampleEvent(1001));
    std::string second = c.first;
    // The time text does not contain "1000", so the first match is the record's number in each
    // layout.
    second.replace(second.find("1000"), 4, "1001");
    std::vector<char> buf(4096, 'X');
    EXPECT_EQ(DornSDKGetRTLog(h, buf.data(), static_cast<int>(buf.size())), 2);
    EXPECT_EQ(std::string(buf.data()), c.first + second);
    // The panel handed everything over; the twin sees an empty log.
    EXPECT_EQ(GetRTLog(h, buf.data(), static_cast<int>(buf.size())), 0);
    EXPECT_EQ(buf[0], '\0');
  }
  const auto requests = received(CMD_GET_REALTIME_LOG);
  // Four layouts with two calls each; the frames are not cleared between the cases.
  ASSERT_EQ(requests.size(), 8u);
  for (const PanelFrame& f : requests) EXPECT_TRUE(f.data.empty());
}

// The simulated panel always answers whole records of its own layout, so a
// partial answer is made by changing the layout after connecting: the
// handle expects 36-byte records and gets one 16-byte record.
TEST_F(DornRtLogTest, AnswerOfAnotherRecordSizeGivesPartialRecordCode) {
  void* h = keep(connectWith("accessrtlog=9,x=i1\n"));
  ASSERT_NE(h, nullptr) << DornSDKLastError();
  std::string error;
  // The open handle keeps the layout it found when connecting, so only the panel's side changes
  // here.
  ASSERT_TRUE(sim.setTableStruct("user=1,Pin=i1\n", &error)) << error;
  sim.pushEvent(sampleEvent(1000));
  char buf[512];
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(DornSDKGetRTLog(h, buf, sizeof buf), kRtLogPartialRecord);
}

TEST_F(DornRtLogTest, LargeBuffersGetTheirOwnAreaSmallOnesTheSharedOne) {
  void* h = keep(connectWith(""));
  ASSERT_NE(h, nullptr) << DornSDKLastError();
  struct Case {
    int size;
    int events;
    size_t textLength;  // the whole text is events * 59 characters
  };
  // The expected length is the smaller of events * 59 and the buffer size minus the terminator:
  // 1000 events give 59000 characters, cut to 39999 in a 40000-byte buffer, while 300 events give
  // 17700 and fit whole. The sizes 32768 and 32769 sit on both sides of the shared area's limit.
  const Case cases[] = {
      {40000, 1000, 39999},  // beyond the 32768-byte area: cut only by the buffer
      {20000, 500, 19999},   // shared area, cut by the buffer
      {20000, 300, 300 * 59}, {32768, 1000, 32767},  // the shared area's own end
      {32769, 1000, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.events));
    for (int i = 0; i < c.events; ++i) sim.pushEvent(widestPlainEvent());
    std::vector<char> buf(static_cast<size_t>(c.size), 'X');
    // The result is the number of records even where the text was cut.
    EXPECT_EQ(DornSDKGetRTLog(h, buf.data(), c.size), c.events);
    const std::string text(buf.data());
    ASSERT_EQ(text.size(), c.textLength);
    std::string expected;
    for (int i = 0; i < c.events; ++i) expected += kWidestPlainLine;
    EXPECT_EQ(text, expected.substr(0, c.textLength));
  }
}

TEST_F(DornRtLogTest, RefusedHandlesReturnTheLastError) {
  char buf[64] = "unchanged";
  EXPECT_EQ(DornSDKGetRTLog(nullptr, buf, sizeof buf), DornSDKLastError());
  // Zeroed and as large as a real handle, so a check that reads handle fields stays within the
  // array.
  uint8_t notAHandle[sizeof(DornHandle)] = {};
  EXPECT_EQ(GetRTLog(notAHandle, buf, sizeof buf), DornSDKLastError());
  EXPECT_STREQ(buf, "unchanged");
  EXPECT_TRUE(received(CMD_GET_REALTIME_LOG).empty());
}

TEST_F(DornRtLogTest, NoBufferGivesBufferCode) {
  void* h = keep(connectWith(""));
  ASSERT_NE(h, nullptr) << DornSDKLastError();
  char buf[4];
  EXPECT_EQ(DornSDKGetRTLog(h, nullptr, 4096), ERR_BUFFER_NOT_ENOUGH);
  EXPECT_EQ(DornSDKGetRTLog(h, buf, 0), ERR_BUFFER_NOT_ENOUGH);
}

// Two panels, one thread each, buffers of at most 32768 bytes: each caller
// sees exactly its own panel's events.
TEST_F(DornRtLogTest, ConcurrentCallersWithSmallBuffersKeepTheirOwnLines) {
  // The second panel belongs to this test alone, so it is started and stopped here and not by the
  // fixture.
  sim::PanelSim other;
  std::string error;
  ASSERT_TRUE(other.setTableStruct("user=1,Pin=i1\n", &error)) << error;
  sim::PanelSimOptions options;
  ASSERT_TRUE(other.start(options, &error)) << error;
  void* h1 = keep(connectWith(""));
  const std::string text2 =
      "protocol=TCP,address=127.0.0.1,port=" + std::to_string(other.tcpPort()) + ",timeout=2000";
  // Kept last on purpose: the end of the test removes this handle with pop_back.
  void* h2 = keep(DornSDKConnect(text2.c_str()));
  ASSERT_NE(h1, nullptr);
  ASSERT_NE(h2, nullptr);

  // Each round uses its own number and its own count of events, so lines left from an earlier
  // round or taken from the other panel change the text. At most 69 lines of 38 characters, 2622
  // in total, are expected, so the 20000-byte buffer cuts nothing.
  auto run = [](sim::PanelSim* panel, void* h, uint32_t base, int* failures) {
    for (uint32_t i = 0; i < 20; ++i) {
      const int events = 50 + static_cast<int>(i);
      for (int k = 0; k < events; ++k) panel->pushEvent(sampleEvent(base + i));
      std::vector<char> buf(20000, 'X');
      const int n = DornSDKGetRTLog(h, buf.data(), 20000);
      std::string line = std::string(kTimeText) + ",7," + std::to_string(base + i) + ",1,2,3,4\r\n";
      std::string expected;
      for (int k = 0; k < events; ++k) expected += line;
      if (n != events || std::string(buf.data()) != expected) ++*failures;
    }
  };
  // Each thread writes to its own counter, and both are read after the joins, so no lock is
  // needed.
  int failures1 = 0, failures2 = 0;
  std::thread t1(run, &sim, h1, 100000u, &failures1);
  std::thread t2(run, &other, h2, 200000u, &failures2);
  t1.join();
  t2.join();
  EXPECT_EQ(failures1, 0);
  EXPECT_EQ(failures2, 0);
  // h2 must be closed while its panel still runs. Taking it off the list keeps TearDown from
  // disconnecting it a second time.
  DornSDKDisconnect(h2);
  handles_.pop_back();
  other.stop();
}

}  // namespace
}  // namespace ovx::test
