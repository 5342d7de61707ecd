// The realtime log: refused below "Ver 6.01" (so on network links), the
// record form by terminal class, the counter of non-empty reads the
// request carries, answers of more records than one reply holds, and
// refused reads.
#include "logs_fixture.h"

namespace ovx::test {
namespace {

Bytes pattern(uint8_t seed, size_t n) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(seed + i));
  return b;
}

// Counters (u32) the realtime requests carried, in order.
std::vector<uint32_t> countersOf(const std::vector<sim::TerminalPacket>& packets) {
  std::vector<uint32_t> out;
  for (const auto& p : packets)
    if (p.data.size() == 4)
      out.push_back(static_cast<uint32_t>(p.data[0] | (p.data[1] << 8) | (p.data[2] << 16) |
                                          (p.data[3] << 24)));
  return out;
}

class RtLogTest : public LogsTest {};

TEST_P(RtLogTest, NetworkLinksCannot) {
  sim.pushRealtimeLog(1, pattern(1, 14));
  void* h = open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(X_ReadRTLog(h), -100);
  int code = -1;
  EXPECT_EQ(X_GetRTLog(h, &code, nullptr), 0);
  EXPECT_TRUE(received(90).empty());
  EXPECT_EQ(sim.pendingRealtimeLogs(), 1u);
}

TEST_P(RtLogTest, RecordFormByTerminalClass) {
  struct Case {
    const char* name;
    sim::TerminalKind kind;
    const char* simFirmware;
    const char* apiFirmware;
    int isTft, newNonTft;
    size_t dataBytes, written;  // data of a record; bytes written into the caller's buffer
  };
  const Case cases[] = {
      {"TFT", sim::TerminalKind::Tft, "Ver 6.60 Apr 28 2015", kNewFirmware, 1, 0, 36, 36},
      {"after Ver 6.18 20070807", sim::TerminalKind::Mono, "Ver 6.60 Apr 28 2015", kNewFirmware,
       0, 1, 16, 18},
      {"Ver 6.01 to 6.18", sim::TerminalKind::Mono, "Ver 6.10 Oct 10 2006", "Ver 6.10 20061010",
       0, 0, 14, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.setTerminalClass(c.kind);
    sim.setFirmwareVersion(c.simFirmware);
    for (uint16_t code = 1; code <= 3; ++code)
      sim.pushRealtimeLog(static_cast<uint16_t>(0x100 * code + 7), pattern(static_cast<uint8_t>(code * 40), 40));
    void* h = openWith(c.apiFirmware);
    ASSERT_NE(h, nullptr);
    api(h).isTFT = c.isTft;
    api(h).newNonTFT = c.newNonTft;
    ASSERT_EQ(X_ReadRTLog(h), 1);
    for (uint16_t code = 1; code <= 3; ++code) {
      int event = -1;
      uint8_t data[48];
      std::memset(data, 0xEE, sizeof(data));
      ASSERT_EQ(X_GetRTLog(h, &event, data), 1);
      EXPECT_EQ(event, 0x100 * code + 7);
      EXPECT_EQ(Bytes(data, data + c.dataBytes), pattern(static_cast<uint8_t>(code * 40), c.dataBytes));
      for (size_t i = c.dataBytes; i < c.written; ++i) EXPECT_EQ(data[i], 0) << i;
      for (size_t i = c.written; i < sizeof(data); ++i) EXPECT_EQ(data[i], 0xEE) << i;
    }
    EXPECT_EQ(X_GetRTLog(h, nullptr, nullptr), 0);
  }
}

TEST_P(RtLogTest, CounterOfNonEmptyReadsAndLongQueues) {
  sim.setTerminalClass(sim::TerminalKind::Tft);
  void* h = openWith(kNewFirmware);
  ASSERT_NE(h, nullptr);
  api(h).isTFT = 1;
  // 60 records of 38 bytes: a reply of 1024 bytes holds 26 of them.
  for (int i = 0; i < 60; ++i) sim.pushRealtimeLog(static_cast<uint16_t>(i), pattern(static_cast<uint8_t>(i), 36));
  std::vector<int> seen;
  std::vector<size_t> perRead;
  for (int read = 0; read < 5; ++read) {
    ASSERT_EQ(X_ReadRTLog(h), 1);
    size_t n = 0;
    int event = 0;
    uint8_t data[36];
    while (X_GetRTLog(h, &event, data) == 1) {
      seen.push_back(event);
      EXPECT_EQ(data[0], static_cast<uint8_t>(event));
      ++n;
    }
    perRead.push_back(n);
  }
  EXPECT_EQ(perRead, (std::vector<size_t>{26, 26, 8, 0, 0}));
  ASSERT_EQ(seen.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
  EXPECT_EQ(countersOf(received(90)), (std::vector<uint32_t>{0, 1, 2, 3, 3}))
      << "the counter grows with each read that brought records";
  EXPECT_EQ(api(h).rtLogCounter, 3u);
}

TEST_P(RtLogTest, RefusedRead) {
  sim.setTerminalClass(sim::TerminalKind::Tft);
  sim.pushRealtimeLog(5, pattern(0, 36));
  void* h = openWith(kNewFirmware);
  ASSERT_NE(h, nullptr);
  api(h).isTFT = 1;
  ASSERT_EQ(X_ReadRTLog(h), 1);
  sim.pushRealtimeLog(6, pattern(0, 36));
  sim.ackError(90, 1);
  EXPECT_EQ(X_ReadRTLog(h), -2);
  EXPECT_EQ(X_GetRTLog(h, nullptr, nullptr), 0) << "the earlier records are gone with the read";
  EXPECT_EQ(api(h).rtLogCounter, 1u);
  ASSERT_EQ(X_ReadRTLog(h), 1);
  int event = 0;
  EXPECT_EQ(X_GetRTLog(h, &event, nullptr), 1);
  EXPECT_EQ(event, 6);
}

INSTANTIATE_TEST_SUITE_P(Links, RtLogTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
