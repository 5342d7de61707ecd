// Reading and installing a connection's table-structure text, against the
// in-process PanelSim: what reaches the panel, what the caller's buffer and the
// handle hold afterwards, and the refusals.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dorn/dorn_commands.h"
#include "ovx/dorn_data.h"
#include "ovx/dornsdk.h"
#include "panel_fixture.h"
#include "support/log_capture.h"

namespace ovx::test {
namespace {

// Names realtimelog and has no accessrtlog, unlike kPanelTables, so a read that takes this text in
// must also switch the handle's realtimeLogKind.
constexpr char kRealtimeTables[] =
    "user=1,Pin=i1,CardNo=i2,Password=s3,Name=s4\r\n"
    "realtimelog=10,Number=i1,Text=s2";

using TableStructTest = DornSdkPanelTest;

TEST_F(TableStructTest, ReadCopiesThePanelsTextAndZeroesTheRestOfTheBuffer) {
  sim.clearFrames();
  std::vector<char> buf(5000, 'x');
  EXPECT_EQ(DornSDKGetTableStruct(handle_, buf.data(), static_cast<unsigned>(buf.size())), 0);
  const size_t n = std::strlen(kPanelTables);
  EXPECT_EQ(std::string(buf.data(), n), kPanelTables);
  // The buffer began as all 'x', so every zero counted here was written by the call, right up to
  // the last of the 5000 bytes.
  EXPECT_EQ(std::count(buf.begin() + static_cast<long>(n), buf.end(), '\0'),
            static_cast<long>(buf.size() - n));
  const std::vector<sim::PanelFrame> frames = sim.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].command, CMD_GET_TABLE_STRUCT);
  EXPECT_TRUE(frames[0].data.empty());
}

TEST_F(TableStructTest, BufferWithoutRoomForTheZeroByteIsRefusedButTheHandleIsUpdated) {
  std::string error;
  ASSERT_TRUE(sim.setTableStruct(kRealtimeTables, &error)) << error;
  const size_t n = std::strlen(kRealtimeTables);
  // Size n - 1 cannot hold the text and size n holds it without its zero byte. The call further
  // down shows that n + 1 is the smallest size accepted.
  for (size_t size : {n - 1, n}) {
    SCOPED_TRACE(size);
    // Each pass has to start from the old state, since the read in the pass before changed both
    // text and kind. Installing a text leaves the kind alone, so the kind is put back by hand.
    ASSERT_EQ(DornSDKSetTableStruct(handle_, kPanelTables), 0);
    handle()->realtimeLogKind = kRtLogAccess;
    // The real buffer is longer than the size passed to the call, so a write past the stated size
    // changes an 'x' and fails the comparison instead of corrupting memory.
    std::vector<char> buf(n + 8, 'x');
    EXPECT_EQ(DornSDKGetTableStruct(handle_, buf.data(), static_cast<unsigned>(size)), -112);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string(n + 8, 'x'));
    EXPECT_STREQ(handle()->tableStruct, kRealtimeTables);
    EXPECT_EQ(handle()->realtimeLogKind, kRtLogRealtimeLog);
  }
  std::vector<char> buf(n + 1, 'x');
  EXPECT_EQ(DornSDKGetTableStruct(handle_, buf.data(), static_cast<unsigned>(n + 1)), 0);
  EXPECT_STREQ(buf.data(), kRealtimeTables);
  EXPECT_EQ(DornSDKGetTableStruct(handle_, nullptr, 4096), -112);
}

TEST_F(TableStructTest, PanelRefusingTheReadKeepsTheOldText) {
  sim.disableCommand(CMD_GET_TABLE_STRUCT);
  LogCapture log;
  std::vector<char> buf(4096, 'x');
  // The call itself returns only -1; the reason, -107, is found through the last-error value.
  EXPECT_EQ(DornSDKGetTableStruct(handle_, buf.data(), 4096), -1);
  EXPECT_EQ(dornSdkLastError(), -107);
  EXPECT_TRUE(log.contains("get table struct failed"));
  EXPECT_STREQ(handle()->tableStruct, kPanelTables);
  EXPECT_EQ(handle()->realtimeLogKind, kRtLogAccess);
  EXPECT_EQ(buf[0], 'x');
}

TEST_F(TableStructTest, AnswerLargerThanTheAreaKeepsTheOldText) {
  // An acknowledged answer of 5000 bytes: more than the handle can hold.
  std::string big = "realtimelog=10,Number=i1\r\n";
  // The padding follows a well-formed realtimelog line. If the oversized answer were parsed before
  // its length was checked, the kind would change and the check below would fail.
  big.resize(5000, 'a');
  sim.overrideNextReply(CMD_GET_TABLE_STRUCT, CMD_ACK_OK_NEW,
                        std::vector<uint8_t>(big.begin(), big.end()));
  // With 8192 bytes the caller's buffer has room for the 5000-byte answer, so the refusal can only
  // come from the handle's own area.
  std::vector<char> buf(8192, 'x');
  EXPECT_EQ(DornSDKGetTableStruct(handle_, buf.data(), 8192), -1);
  EXPECT_STREQ(handle()->tableStruct, kPanelTables);
  EXPECT_EQ(handle()->realtimeLogKind, kRtLogAccess);
  EXPECT_EQ(buf[0], 'x');
}

TEST_F(TableStructTest, InstalledTextMapsNamesWithoutAskingThePanel) {
  sim.clearFrames();
  ASSERT_EQ(DornSDKSetTableStruct(handle_, "people=1,Pin=i1,Name=s4"), 0);
  std::vector<char> buf(1024);
  // The installed text maps people to table 1, Pin to field 1 and Name to field 4. The panel knows
  // table 1 as user, so the row with Pin=2 gives Bob.
  EXPECT_EQ(DornSDKGetDeviceData(handle_, buf.data(), 1024, "people", "Name", "Pin=2", ""), 1);
  EXPECT_STREQ(buf.data(), "Name\r\nBob\r\n");
  // The new text replaces the old one as a whole: user is no longer a known name and the call ends
  // with -100.
  EXPECT_EQ(DornSDKGetDeviceData(handle_, buf.data(), 1024, "user", "Name", "", ""), -100);
  EXPECT_EQ(received(CMD_GET_TABLE_STRUCT), 0u);
}

TEST_F(TableStructTest, InstallLeavesTheRealtimeLogKindAndZeroesTheArea) {
  ASSERT_EQ(handle()->realtimeLogKind, kRtLogAccess);
  // Fills the area with non-zero bytes first, so that leftovers behind a shorter text would show
  // up in the count below.
  std::memset(handle()->tableStruct, 'x', kTableStructSize);
  EXPECT_EQ(DornSDKSetTableStruct(handle_, kRealtimeTables), 0);
  EXPECT_EQ(handle()->realtimeLogKind, kRtLogAccess);
  const size_t n = std::strlen(kRealtimeTables);
  EXPECT_STREQ(handle()->tableStruct, kRealtimeTables);
  const char* area = handle()->tableStruct;
  // The area is kTableStructSize + 1 bytes long. The count starts at the text's own zero byte and
  // takes in the extra last byte.
  EXPECT_EQ(std::count(area + n, area + kTableStructSize + 1, '\0'),
            static_cast<long>(kTableStructSize + 1 - n));
}

TEST_F(TableStructTest, RefusedInstallsKeepTheOldText) {
  // These two lengths sit on either side of the limit: 4095 characters are accepted and 4096 are
  // refused.
  const std::string longest(kTableStructSize - 1, 'a');
  const std::string tooLong(kTableStructSize, 'a');
  struct Case {
    const char* what;
    const char* text;
    int result;
  };
  const Case cases[] = {
      {"null text", nullptr, -1},
      {"empty text", "", -1},
      {"4096 bytes", tooLong.c_str(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DornSDKSetTableStruct(handle_, c.text), c.result);
    EXPECT_STREQ(handle()->tableStruct, kPanelTables);
  }
  EXPECT_EQ(DornSDKSetTableStruct(handle_, longest.c_str()), 0);
  EXPECT_EQ(std::string(handle()->tableStruct), longest);
}

TEST_F(TableStructTest, HandlesThatAreNotConnectionsAreRefused) {
  DornHandle stranger;  // no magic
  std::vector<char> buf(64, 'x');
  for (void* h : {static_cast<void*>(nullptr), static_cast<void*>(&stranger)}) {
    EXPECT_EQ(DornSDKGetTableStruct(h, buf.data(), 64), -1);
    EXPECT_EQ(DornSDKSetTableStruct(h, kPanelTables), -1);
  }
  EXPECT_EQ(buf[0], 'x');
  // The refused install must not have written through the pointer either.
  EXPECT_EQ(stranger.tableStruct[0], '\0');
}

}  // namespace
}  // namespace ovx::test
