// Downloading and enumerating the attendance log: the compact records byte
// for byte, every record form against what the terminal holds, the sample
// month with and without user-number translation, the requests by mode and
// firmware, the table-read fallback, refusals and failures, the read from a
// time on, and the bulk buffer shared with the operation log.
#include "logs_fixture.h"

namespace ovx::test {
namespace {

const std::string kSample = std::string(OVX_SOURCE_DIR) + "/sim/terminal/sample-terminal.txt";

sim::TerminalAttLog simPunch(uint16_t pin, uint32_t time, uint8_t codeA, uint8_t codeB,
                             uint32_t workCode = 0) {
  sim::TerminalAttLog l;
  l.pin = pin;
  l.time = time;
  l.codeA = codeA;
  l.codeB = codeB;
  l.workCode = workCode;
  return l;
}

sim::TerminalUser simUser(uint16_t pin, uint32_t pin2, const std::string& id = "") {
  sim::TerminalUser u;
  u.pin = pin;
  u.pin2 = pin2;
  u.userId = id;
  u.name = "U" + std::to_string(pin);
  return u;
}

// Punches with long and short compact records: gaps above 1023 s start a
// long record, closer ones are short; every code A and code B value.
void addPunches(sim::TerminalSim& sim) {
  const uint32_t t0 = devTime(2026, 11, 2, 7, 55, 10);
  const uint32_t offsets[] = {0, 3, 570, 1023, 1024, 5000, 5001, 90000, 90600, 200000};
  for (int i = 0; i < 10; ++i)
    sim.addAttLog(simPunch(static_cast<uint16_t>(1 + i % 4), t0 + offsets[i],
                           static_cast<uint8_t>(i % 4), static_cast<uint8_t>(i % 8),
                           static_cast<uint32_t>(100 + i)));
}

TEST_P(LogsTest, CompactRecordsByteForByte) {
  const uint32_t t = devTime(2026, 3, 7, 8, 5, 9);
  // PIN 5, code A 1, code B 1, long; then PIN 5, code A 1, short, delta 0x23C.
  Bytes records = {0x05, 0x00, 0x28, 0x00};
  putLe(records, t, 4);
  records = cat(records, {0x05, 0x00, 0x0E, 0x3C});
  sim.setAttLogBytes(counted(records));
  void* h = open();
  ASSERT_NE(h, nullptr);
  int last = 0;
  const auto got = enumerate(h, false, &last);
  EXPECT_EQ(last, 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].user, 5);
  EXPECT_EQ(got[0].codeA, 1);
  EXPECT_EQ(got[0].codeB, 1);
  EXPECT_EQ(got[0].time(), t);
  EXPECT_EQ(got[1].user, 5);
  EXPECT_EQ(got[1].codeA, 1);
  EXPECT_EQ(got[1].codeB, 0);
  EXPECT_EQ(got[1].time(), t + 572);
  EXPECT_EQ(received(13).size() + queriesFor(13).size(), 1u) << "one download for the set";
}

TEST_P(LogsTest, EveryFormEnumeratedAsHeld) {
  struct Case {
    const char* name;
    sim::AttLogForm form;
    int extendFormat, largeBlock;
  };
  const Case cases[] = {
      {"compact", sim::AttLogForm::Compact, 0, 0},
      {"extended", sim::AttLogForm::Extended, 1, 0},
      {"text ids, 40 bytes", sim::AttLogForm::Text40, 0, 0},
      {"text ids, 22 bytes (large-block class)", sim::AttLogForm::Text22, 0, 1},
  };
  sim.addUser(simUser(1, 1001, "A-1"));
  sim.addUser(simUser(2, 0, "Bea2"));
  sim.addUser(simUser(3, 70003, "CARL-0003"));
  addPunches(sim);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.setAttLogForm(c.form);
    void* h = open();
    ASSERT_NE(h, nullptr);
    api(h).extendFormat = c.extendFormat;
    api(h).largeBlockDevice = c.largeBlock;
    // Text ids: the id's width. Numbers: not translated (tested below).
    const bool textIds = c.form == sim::AttLogForm::Text40 || c.form == sim::AttLogForm::Text22;
    api(h).pinWidth = textIds ? 9 : 0;
    ASSERT_EQ(X_ReadLog(h, 1), 1);
    std::vector<Punch> want = expectedPunches();
    if (c.form == sim::AttLogForm::Compact) {
      EXPECT_TRUE(samePunches(enumerate(h), want));
      continue;
    }
    if (c.form == sim::AttLogForm::Extended) {
      for (auto& p : want) p.user = p.user == 1 ? 1001 : p.user == 3 ? 70003 : p.user;
      int last = 0;
      const auto got = enumerate(h, true, &last);
      EXPECT_EQ(last, 0);
      EXPECT_TRUE(samePunches(got, want));
      for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        EXPECT_EQ(got[i].extraValue, want[i].workCode) << i;
        EXPECT_EQ(got[i].extraWord, 0) << i;
      }
      continue;
    }
    int last = 0;
    const auto got = enumerateSsr(h, &last);
    EXPECT_EQ(last, 0);
    ASSERT_EQ(got.size(), want.size());
    const char* ids[] = {"", "A-1", "Bea2", "CARL-0003", "4"};
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      std::string id = ids[want[i].user];
      if (c.largeBlock) id = id.substr(0, 10);
      EXPECT_EQ(got[i].id, id);
      EXPECT_EQ(got[i].codeA, want[i].codeA);
      EXPECT_EQ(got[i].codeB, want[i].codeB);
      EXPECT_TRUE(sameTime(got[i].at, want[i].at));
      EXPECT_EQ(got[i].workCode, want[i].workCode);
    }
  }
}

TEST_P(LogsTest, TextIdsTakeThePinWidth) {
  sim.addUser(simUser(1, 0, "ABCDEFGHIJKL"));
  sim.addAttLog(simPunch(1, devTime(2026, 1, 1, 9, 0, 0), 1, 0));
  sim.setAttLogForm(sim::AttLogForm::Text40);
  void* h = open();
  ASSERT_NE(h, nullptr);
  api(h).pinWidth = 5;
  char id[25];
  std::memset(id, '#', sizeof(id));
  ASSERT_EQ(X_SSR_GetLog(h, id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
            1);
  EXPECT_EQ(std::string(id, 6), "ABCDE#") << "the first pinWidth bytes, nothing after them";
}

TEST_P(LogsTest, SampleMonthWithAndWithoutTranslation) {
  std::string error;
  ASSERT_TRUE(sim.loadDataFile(kSample, &error)) << error;
  ASSERT_GT(sim.attLogs().size(), 5000u);
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_ReadLog(h, 1), 1);
  EXPECT_TRUE(samePunches(enumerate(h), expectedPunches()));

  // Wide user numbers: each record names the user's second number.
  int width = 0;
  ASSERT_EQ(X_GetPINWidth(h, &width), 1);
  ASSERT_GT(width, 5);
  ASSERT_EQ(X_ReadLog(h, 1), 1);
  EXPECT_TRUE(samePunches(enumerate(h), expectedPunches(true)));
}

TEST_P(LogsTest, RequestsByModeAndFirmware) {
  struct Case {
    const char* name;
    const char* firmware;  // null: the network links' preset
    int mode;
    bool withOption;
    uint16_t command;
    Bytes parameter;  // as padded into the buffered request
    bool release;
  };
  const Bytes none(8, 0);
  const Case cases[] = {
      {"network preset, mode 1: log read", nullptr, 1, false, 13, none, false},
      {"before Ver 6.01, mode 2: log read", kPre601Firmware, 2, true, 13, none, false},
      {"current, mode 0: log read", kNewFirmware, 0, false, 13, none, false},
      {"current, mode 1: data-set read", kNewFirmware, 1, false, 120, {1, 0, 0, 0, 0, 0, 0, 0}, true},
      {"current, mode 2: with the read option", kNewFirmware, 2, true, 120,
       {1, 0, 0, 0, 0x04, 0x03, 0x02, 0x81}, true},
  };
  addPunches(sim);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* h = openWith(c.firmware);
    ASSERT_NE(h, nullptr);
    sim.clearPackets();
    const int r = c.withOption ? X_ReadLogEx(h, c.mode, static_cast<int>(0x81020304u))
                               : X_ReadLog(h, c.mode);
    ASSERT_EQ(r, 1);
    const auto q = queriesFor(c.command);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], c.parameter);
    EXPECT_EQ(queriesFor(c.command == 13 ? 120 : 13).size(), 0u);
    const auto release = received(121);
    if (c.release) {
      ASSERT_EQ(release.size(), 1u);
      EXPECT_EQ(release[0].data, Bytes{1});
    } else {
      EXPECT_TRUE(release.empty());
    }
    EXPECT_TRUE(received(7).empty() && queriesFor(7).empty()) << "no fallback";
    EXPECT_EQ(api(h).attLogStart, 4u);
    EXPECT_TRUE(samePunches(enumerate(h), expectedPunches()));
  }
}

TEST_P(LogsTest, FallsBackToTheTableRead) {
  addPunches(sim);
  struct Case {
    const char* name;
    bool dataSetReads;
    int releaseRefusals;
  };
  for (const Case& c : {Case{"no data-set read", false, 0}, Case{"release refused", true, 1}}) {
    SCOPED_TRACE(c.name);
    sim.setDataSetReads(c.dataSetReads);
    if (c.releaseRefusals) sim.ackError(121, c.releaseRefusals);
    void* h = openWith(kNewFirmware);
    ASSERT_NE(h, nullptr);
    sim.clearPackets();
    ASSERT_EQ(X_ReadLog(h, 1), 1);
    const auto q = queriesFor(7);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(api(h).attLogStart, 0u) << "the table read's records start the buffer";
    EXPECT_TRUE(samePunches(enumerate(h), expectedPunches()));
  }
}

TEST_P(LogsTest, EmptyRefusedAndFailedDownloads) {
  // Empty log: downloaded, nothing to enumerate.
  void* h = openWith(kNewFirmware);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(X_ReadLog(h, 1), 1);
  EXPECT_EQ(api(h).attLogDataLength, 0u);
  EXPECT_EQ(X_GetLog(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr),
            0);

  addPunches(sim);
  // Refused: the terminal answers CMD_ACK_ERROR without data.
  sim.ackError(1503, 1);
  EXPECT_EQ(X_ReadLog(h, 1), 0);
  sim.ackError(1503, 1);
  EXPECT_EQ(X_GetLog(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr),
            -2)
      << "a download that did not give a set";

  // Failed: neither the data-set read nor the table read is answered.
  sim.setBuffered(false);
  sim.setDataSetReads(false);
  EXPECT_EQ(X_ReadLog(h, 1), -2);
  EXPECT_EQ(api(h).attLogDataLength, 0u);
  sim.setBuffered(true);
  sim.setDataSetReads(true);
  EXPECT_EQ(enumerate(h).size(), expectedPunches().size()) << "the handle stays usable";
}

TEST_P(LogsTest, LatestRecordsFromATime) {
  addPunches(sim);
  void* h = open();
  ASSERT_NE(h, nullptr);
  const sim::term::DateTime from{2026, 11, 2, 9, 30, 0};
  std::vector<Punch> want;
  for (const Punch& p : expectedPunches())
    if (p.time() >= sim::term::encodeDeviceTime(from)) want.push_back(p);
  ASSERT_GE(want.size(), 3u);

  struct Case {
    int count;
    size_t records;
  };
  for (const Case& c : {Case{0, want.size()}, Case{-4, want.size()}, Case{2, 2}}) {
    SCOPED_TRACE(c.count);
    sim.clearPackets();
    ASSERT_EQ(X_ReadLastestLog(h, 1, from.year, from.month, from.day, from.hour, from.minute,
                               from.second, c.count),
              1);
    Bytes parameter;
    putLe(parameter, static_cast<uint32_t>(sim::term::encodeOldDeviceTime(from)), 4);
    putLe(parameter, static_cast<uint32_t>(c.count > 0 ? c.count : 0), 4);
    const auto q = queriesFor(13);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], parameter);
    EXPECT_EQ(api(h).attLogStart, 0u) << "records from a time on come without their count";
    EXPECT_TRUE(samePunches(enumerate(h),
                            std::vector<Punch>(want.begin(), want.begin() + c.records)));
  }
  ASSERT_EQ(X_ReadLastestLog(h, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(api(h).attLogStart, 4u);
  EXPECT_TRUE(samePunches(enumerate(h), expectedPunches()));

  sim.ackError(1503, 1);
  EXPECT_EQ(X_ReadLastestLog(h, 0, 0, 0, 0, 0, 0, 0, 0), 0);
}

TEST_P(LogsTest, BulkBufferSharedWithTheOperationLog) {
  addPunches(sim);
  sim::TerminalOpLog op;
  op.pin = 1;
  op.operation = 4;
  op.time = devTime(2026, 11, 1, 9, 0, 0);
  sim.addOpLog(op);
  void* h = open();
  ASSERT_NE(h, nullptr);
  // The operation log comes first and sizes the buffer for itself; the
  // attendance download then needs, and gets, a larger one.
  ASSERT_EQ(X_ReadOpLog(h, 1), 1);
  const size_t opSize = api(h).bulkBuffer.size();
  ASSERT_EQ(X_ReadLog(h, 1), 1);
  EXPECT_GT(api(h).bulkBuffer.size(), opSize);
  EXPECT_EQ(api(h).opLogDataLength, 0u) << "the operation set is gone";

  ASSERT_EQ(enumerate(h, false, nullptr, 2).size(), 2u);
  // Another download resets the attendance positions: the next call
  // downloads again and starts from the first record.
  ASSERT_EQ(X_ReadOpLog(h, 1), 1);
  EXPECT_EQ(api(h).attLogDataLength, 0u);
  sim.clearPackets();
  EXPECT_TRUE(samePunches(enumerate(h), expectedPunches()));
  EXPECT_EQ(queriesFor(13).size(), 1u);
}

TEST_P(LogsTest, NegativeLongTimesAreShifted) {
  // A long record's time negative as a signed 32-bit value gets 0x8CB16F3
  // added (and is the base of the short records after it).
  const uint32_t stored = 0xFFFFFF00u;
  const uint32_t shifted = stored + 0x8CB16F3u;
  sim.setAttLogBytes(counted(cat(longRecord(7, 2, 3, stored), shortRecord(7, 0, 1, 10))));
  void* h = open();
  ASSERT_NE(h, nullptr);
  const auto got = enumerate(h);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].time(), shifted);
  EXPECT_EQ(got[1].time(), shifted + 10);
}

INSTANTIATE_TEST_SUITE_P(Links, LogsTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
