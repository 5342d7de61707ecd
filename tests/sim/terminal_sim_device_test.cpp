// Device information, options and clock of the terminal simulator:
// terminal-class presets, the record of option writes (protected values
// unscrambled with the terminal's own copy), the refresh command, the
// device-information table, storage counters, door state and the clock.
#include <cstring>
#include <memory>

#include "terminal_link_fixture.h"
#include "terminal_secret.h"
#include "terminal_time.h"

namespace ovx::test::term {
namespace {

using ovx::sim::TerminalKind;

// Each test starts with its own simulator and a peer that is already connected. Options can then
// be changed on `sim` and read back over that same session, without connecting again.
class Device : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    p = std::make_unique<TermPeer>(false, sim.tcpPort());
    ASSERT_EQ(p->connect().cmd, kOk);
  }
  // The option's value as the terminal answers it; "(refused)" otherwise.
  std::string read(const std::string& name) {
    // The marker text keeps a refused option apart from one that exists with an empty value, which
    // comes back as an empty string. The table tests rely on this difference.
    Pkt k = p->exchange(kOptionsRrq, cstr(name));
    if (!k.got || k.cmd != kOk) return "(refused)";
    const std::string t = k.text();
    EXPECT_EQ(t.substr(0, name.size() + 1), name + "=");
    // The size check guards substr, which throws when the start lies past the end. For a reply of
    // exactly "name=" the start equals the length, and the result is empty.
    return t.size() > name.size() ? t.substr(name.size() + 1) : std::string();
  }
  std::unique_ptr<TermPeer> p;
};

TEST_F(Device, TerminalClassesAnswerTheirOptionsVersionAndPinWidth) {
  struct Case {
    TerminalKind kind;
    const char* platform;
    const char* os;
  } cases[] = {{TerminalKind::Mono, "PW6000", "1"},
               {TerminalKind::MonoNoOs, "PW6000", "NONE"},
               {TerminalKind::Tft, "PW6000_TFT", "1"},
               {TerminalKind::TftNoOs, "PW6000_TFT", "(refused)"},
               {TerminalKind::LargeBlock, "RV5810", "NONE"},
               {TerminalKind::LargeBlockWifi, "RV5810WIFI", "NONE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform + std::string(" ") + c.os);
    // The preset is fetched first and then three of its fields are overridden, so platform and
    // system come from the class while firmware, algorithm and PIN width come from the test. An
    // empty algorithm leaves ~XQFPVersion out, and reading it is refused.
    ovx::sim::TerminalClass cls = ovx::sim::terminalClass(c.kind);
    cls.firmware = ovx::sim::firmware::kBefore601;
    cls.algorithm = c.kind == TerminalKind::Tft ? "10" : "";
    cls.pinWidth = c.kind == TerminalKind::Mono ? 5 : 14;
    sim.setTerminalClass(cls);
    EXPECT_EQ(read("~Platform"), c.platform);
    EXPECT_EQ(read("~OS"), c.os);
    EXPECT_EQ(read("~ExtendFmt"), "0");
    EXPECT_EQ(read("~XQFPVersion"), c.kind == TerminalKind::Tft ? "10" : "(refused)");
    EXPECT_EQ(p->exchange(1100).text(), ovx::sim::firmware::kBefore601);
    // The PIN width is answered as a single byte, not as a word.
    Pkt w = p->exchange(69, {0, 0});
    ASSERT_EQ(w.data.size(), 1u);
    EXPECT_EQ(w.data[0], c.kind == TerminalKind::Mono ? 5 : 14);
  }
  // The large-block classes send blocks that fit the client's smaller buffer.
  sim.setTerminalClass(TerminalKind::LargeBlock);
  BlockRead r = p->readBlocks(13, {});
  ASSERT_EQ(r.first.cmd, kPrepare);
  // 504 data bytes leave 8 bytes of a 512-byte buffer for the rest of the packet; the loop checks
  // the whole packets against that size.
  EXPECT_EQ(r.blockSize, 504u);
  for (const Pkt& b : r.blocks) EXPECT_LE(b.raw.size(), 512u);
}

// The texts sit on the side of each threshold that their names say: a
// memory comparison of 9 bytes (with the terminating zero of the threshold),
// and after the month name becomes digits, 18 bytes against 6.18 20070807.
TEST(TerminalFirmwareTexts, SitOnTheirSideOfEachThreshold) {
  // Both texts are copied into zeroed buffers, so comparing n bytes stays within defined memory
  // even for short texts. With n = 9 a text such as "Ver 6.60 Apr" has a space where the threshold
  // has its terminating zero, so it counts as not below.
  auto below = [](const char* v, const char* t, size_t n) {
    char a[32] = {}, b[32] = {};
    std::strncpy(a, v, sizeof a - 1);
    std::strncpy(b, t, sizeof b - 1);
    return std::memcmp(a, b, n) < 0;
  };
  // Works by fixed columns: month at 9, day at 13, year at 16, so the text must have the full form
  // shown. Putting the year first makes byte order the same as date order.
  auto digits = [](std::string v) {  // "Ver 6.39 Aug 19 2009" -> "Ver 6.39 20090819"
    static const char* m[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Stays 13 for an unknown month name, which then sorts after December of its year.
    int mon = 13;
    for (int i = 0; i < 12; ++i)
      if (v.compare(9, 3, m[i]) == 0) mon = i + 1;
    char out[32];
    std::snprintf(out, sizeof out, "%.9s%.4s%02d%.2s", v.c_str(), v.c_str() + 16, mon,
                  v.c_str() + 13);
    return std::string(out);
  };
  namespace fw = ovx::sim::firmware;
  const char* order[] = {fw::kBefore504, "Ver 5.04", fw::kBefore511, "Ver 5.11",
                         fw::kBefore601, "Ver 6.01", fw::kBefore660, "Ver 6.60"};
  // Takes the list in pairs, a firmware text and the threshold it must stay below, hence the step
  // of two.
  for (size_t i = 0; i + 1 < sizeof order / sizeof order[0]; i += 2)
    EXPECT_TRUE(below(order[i], order[i + 1], 9)) << order[i];
  EXPECT_FALSE(below(fw::kCurrent, "Ver 6.60", 9));
  EXPECT_TRUE(below(digits(fw::kBefore601).c_str(), "Ver 6.18 20070807", 18));
  // This text is below 6.60 but not below 6.18, so it stands for the range between the two
  // thresholds. The 18 bytes are the 17 characters and their terminating zero.
  EXPECT_FALSE(below(digits(fw::kBefore660).c_str(), "Ver 6.18 20070807", 18));
  EXPECT_EQ(digits(fw::kBefore660), "Ver 6.39 20090819");
}

TEST_F(Device, OptionWritesAreRecordedAndProtectedValuesUnscrambled) {
  // The value is 3C0D3F: the seed 3C, then 3C ^ 31 = 0D, then 0D ^ 32 = 3F. The string must
  // outlive the table below, which keeps pointers into it.
  const std::string twelve = ovx::sim::term::scrambleValue("12", 0x3C);
  struct Case {
    const char* os;  // "" = no "~OS" option
    std::string sent;
    const char* name;
    const char* kept;
    bool scrambled;
  } cases[] = {
      {"1", "~RFSLen=" + twelve, "~RFSLen", twelve.c_str(), false},
      {"NONE", "~RFSLen=" + twelve, "~RFSLen", "12", true},
      {"", "~RFSLen=" + twelve, "~RFSLen", "12", true},
      {"NONE", "DtFmt=" + twelve, "DtFmt", twelve.c_str(), false},
      {"NONE", "~CustData=ABCD", "~CustData", "ABCD", false},      // sent plain
      {"NONE", "~RFSStart=3c0d3f", "~RFSStart", "3c0d3f", false},  // not upper-case hex
      {"NONE", "~RFFPC=", "~RFFPC", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent + " os=" + c.os);
    if (*c.os)
      sim.setOption("~OS", c.os);
    else
      sim.removeOption("~OS");
    // Both records are emptied in each round, so the counts of one below refer to this row's write
    // alone.
    sim.clearOptionWrites();
    sim.clearPackets();
    ASSERT_EQ(p->exchange(kOptionsWrq, cstr(c.sent)).cmd, kOk);
    const auto w = sim.optionWrites();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].name, c.name);
    EXPECT_EQ(w[0].sent, c.sent.substr(c.sent.find('=') + 1));
    EXPECT_EQ(w[0].value, c.kept);
    EXPECT_EQ(w[0].scrambled, c.scrambled);
    // Checks the stored value directly, and the next line checks the same value as the link
    // answers it.
    EXPECT_EQ(sim.option(c.name), c.kept);
    EXPECT_EQ(read(c.name), c.kept);
    // The write's payload, as received; the read after it is another command's.
    const auto rec = sim.packets();
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(rec[0].command, kOptionsWrq);
    EXPECT_EQ(rec[0].data, cstr(c.sent));
    const auto writes = sim.packetsOf(kOptionsWrq);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, cstr(c.sent));
    // The one read is the call to `read` a few lines above; a write must not be filed under that
    // command, nor a read under the write's.
    EXPECT_EQ(sim.packetsOf(kOptionsRrq).size(), 1u);
  }
}

TEST_F(Device, TheKeyWriteIsRecordedWithoutTheKey) {
  ASSERT_EQ(p->exchange(kOptionsWrq, cstr("COMKey=777")).cmd, kOk);
  const auto w = sim.optionWrites();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].name, "COMKey");
  EXPECT_EQ(w[0].value, "*");
  EXPECT_EQ(w[0].sent, "*");
  // The first session was opened without a key and goes on. A new connection shows that the key
  // took effect although the record holds just an asterisk: it is turned away until it
  // authenticates with 777.
  TermPeer b(false, sim.tcpPort());
  ASSERT_EQ(b.connect().cmd, kUnauth);
  EXPECT_EQ(b.authenticate(777).cmd, kOk);
  // Refused writes are not recorded.
  EXPECT_EQ(p->exchange(kOptionsWrq, cstr("novalue")).cmd, kError);
  // The text had no equals sign and was refused, so the count still comes from the key write.
  EXPECT_EQ(sim.optionWrites().size(), 1u);
}

TEST_F(Device, WritesWaitForTheRefreshWhenAsked) {
  sim.setOptionsApplyOnRefresh(true);
  ASSERT_EQ(p->exchange(kOptionsWrq, cstr("DeviceID=7")).cmd, kOk);
  ASSERT_EQ(p->exchange(kOptionsWrq, cstr("~SerialNumber=SN-NEW")).cmd, kOk);
  // The option did not exist before, so it stays refused while its write is waiting, and the
  // serial number still reads as the old one. Both writes were answered with success, so that
  // answer alone doesn't mean the value is in force.
  EXPECT_EQ(read("DeviceID"), "(refused)");
  EXPECT_EQ(read("~SerialNumber"), "SN-TEST-7");
  EXPECT_EQ(sim.pendingOptions().size(), 2u);
  EXPECT_EQ(p->exchange(1014).cmd, kOk);
  EXPECT_TRUE(sim.pendingOptions().empty());
  EXPECT_EQ(read("DeviceID"), "7");
  EXPECT_EQ(read("~SerialNumber"), "SN-NEW");
  // Off (the default): at once; the refresh is still answered.
  sim.setOptionsApplyOnRefresh(false);
  ASSERT_EQ(p->exchange(kOptionsWrq, cstr("DeviceID=8")).cmd, kOk);
  EXPECT_EQ(read("DeviceID"), "8");
  EXPECT_EQ(p->exchange(1014).cmd, kOk);
}

TEST(TerminalDeviceInfo, TheTerminalsOwnTableOfIndexes) {
  // The rows take both ends of each numbered run, where an offset error would show. The sixteen AS
  // options run from 41 to 56, so ASn is at n + 40. AutoAlarm is split: number 1 at 22, numbers 2
  // to 6 at 36 to 40. Indexes in the gaps or out of range give an empty name.
  struct Case {
    int index;
    const char* option;
  } cases[] = {{0, ""},
               {1, ""},
               {2, "DeviceID"},
               {3, "NewLng"},
               {9, "RS232BaudRate"},
               {10, ""},
               {11, ""},
               {12, ""},
               {13, "NetworkOn"},
               {21, "AutoPowerSuspend"},
               {22, "AutoAlarm1"},
               {23, "MThreshold"},
               {25, "VThreshold"},
               {35, "Must1To1"},
               {36, "AutoAlarm2"},
               {40, "AutoAlarm6"},
               {41, "AS1"},
               {56, "AS16"},
               {57, "WGFailedID"},
               {61, "WGPulseInterval"},
               {62, "~RFSStart"},
               {64, "~RFFPC"},
               {65, "CardKey"},
               {66, "~ShowState"},
               {69, "ControlMinute"},
               {70, ""},
               {-1, ""},
               {8999, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(ovx::sim::TerminalSim::deviceInfoOption(c.index), c.option) << c.index;
}

TEST(TerminalDeviceInfo, TheTerminalsOwnValueConversions) {
  using S = ovx::sim::TerminalSim;
  // Out-of-range values are not refused but mapped: -7 for index 3 gives the text of value 1, and
  // -1 for index 9 gives 115200. For the thresholds the `old` flag matters: 5 at index 24 becomes
  // 15, or 25 in the old form, while 45 at index 23 becomes 65 in both.
  struct Write {
    int index, value;
    bool old;
    const char* text;
  } writes[] = {{3, 0, false, "69"},    {3, 2, false, "84"},     {3, 3, false, "76"},
                {3, 1, false, "83"},    {3, -7, false, "83"},    {9, 0, false, "1200"},
                {9, 6, false, "57600"}, {9, 7, false, "115200"}, {9, -1, false, "115200"},
                {23, 45, false, "65"},  {23, 60, false, "70"},   {24, 5, false, "15"},
                {25, -3, false, "0"},   {23, 45, true, "65"},    {24, 5, true, "25"},
                {2, 7, false, "7"},     {62, -5, false, "-5"}};
  for (const Write& w : writes)
    EXPECT_EQ(S::deviceInfoText(w.index, w.value, w.old), w.text) << w.index << " " << w.value;
  // The reverse direction has fallbacks of its own: an unknown baud rate reads as 7 and an unknown
  // language as 1. The two directions are not exact inverses at the edge: 60 is written as 70, and
  // 70 reads back as 50.
  struct Read {
    int index;
    const char* text;
    bool old;
    int value;
  } reads[] = {{3, "69", false, 0},     {3, "84", false, 2},   {3, "76", false, 3},
               {3, "83", false, 1},     {3, "1", false, 1},    {9, "9600", false, 3},
               {9, "115200", false, 7}, {9, "300", false, 7},  {23, "65", false, 45},
               {23, "70", false, 50},   {23, "90", false, 50}, {24, "15", false, 5},
               {25, "-1", false, 0},    {23, "65", true, 45},  {2, "12", false, 12}};
  for (const Read& r : reads)
    EXPECT_EQ(S::deviceInfoValue(r.index, r.text, r.old), r.value) << r.index << " " << r.text;
  // Items are numbered from 1 to 22; 0 and 23 lie just outside and give -1. Item 2 leads to
  // position 4, the users counter in the storage test below.
  struct Item {
    int item, position;
  } items[] = {{1, 12}, {2, 4}, {3, 6}, {12, 19}, {13, 0}, {21, 20}, {22, 22}, {0, -1}, {23, -1}};
  for (const Item& i : items) EXPECT_EQ(S::storageCounterPosition(i.item), i.position) << i.item;
}

TEST_F(Device, StandardOptionsAnswerEveryIndexAndFixedName) {
  sim.addStandardOptions();
  // Takes the names from the simulator's own index table, so an index added there without a
  // standard value fails here.
  for (int i = 2; i <= 69; ++i) {
    const std::string name = ovx::sim::TerminalSim::deviceInfoOption(i);
    if (name.empty() || name == "CardKey") continue;  // not sent, or write only
    SCOPED_TRACE(name);
    const std::string v = read(name);
    EXPECT_NE(v, "(refused)");
    EXPECT_EQ(v, ovx::sim::TerminalSim::standardOption(name));
    EXPECT_FALSE(v.empty());
  }
  for (const char* name :
       {"~DeviceName", "~OEMVendor", "GUID", "Language", "IPAddress", "UDPPort", "WiegandFmt",
        "~CustData", "~LockFunOn", "~IsOnlyRFMachine", "~RFCardOn", "~ProductTime"})
    EXPECT_EQ(read(name), ovx::sim::TerminalSim::standardOption(name)) << name;
  // Options already set are kept; the key is never among them.
  EXPECT_EQ(read("~SerialNumber"), "SN-TEST-7");
  EXPECT_EQ(read("COMKey"), "(refused)");
}

TEST_F(Device, StorageCounters) {
  sim.setStorageCounter(12, 77);
  sim.setStorageCounter(22, 1234567);
  // Positions run from 0 to 49, so this is the first one past the end; the size check below shows
  // that the table did not grow.
  sim.setStorageCounter(50, 9);  // no such position: ignored
  Pkt f = p->exchange(50);
  ASSERT_EQ(f.cmd, kOk);
  ASSERT_EQ(f.data.size(), 200u);
  const auto words = sim.storageCounters();
  ASSERT_EQ(words.size(), 50u);
  // The reply is the bare table, 50 * 4 = 200 bytes, with no length word in front, so counter i
  // starts at 4 * i.
  for (size_t i = 0; i < 50; ++i) EXPECT_EQ(rd32(&f.data[4 * i]), words[i]) << i;
  EXPECT_EQ(words[12], 77u);
  EXPECT_EQ(words[22], 1234567u);
  // Positions that were not set are worked out from the stored data: three users here, and 30000 -
  // 3 places left at 17. Positions 12 and 22 show the values set by hand instead.
  EXPECT_EQ(words[4], 3u) << "users, counted";
  EXPECT_EQ(words[6], 2u) << "templates";
  EXPECT_EQ(words[8], 3u) << "attendance records";
  EXPECT_EQ(words[17], 30000u - 3) << "users left";
  // One counter by position, as large-block terminals are asked.
  struct Case {
    uint32_t position;
    int code;
    uint32_t value;
  } cases[] = {{12, kOk, 77}, {22, kOk, 1234567}, {4, kOk, 3}, {49, kOk, 0}, {50, kError, 0}};
  // With a position in the request the answer is that one word. 49 is the last valid position and
  // 50 is refused.
  for (const Case& c : cases) {
    Pkt k = p->exchange(50, le32(c.position));
    EXPECT_EQ(k.cmd, c.code) << c.position;
    if (c.code == kOk) {
      ASSERT_EQ(k.data.size(), 4u);
      EXPECT_EQ(rd32(k.data.data()), c.value) << c.position;
    }
  }
  // Drops the values set by hand, so position 12 goes from 77 back to the counted number.
  sim.clearStorageCounters();
  EXPECT_EQ(sim.storageCounters()[12], 1u) << "counted again: one administrator in the fixture";
}

TEST_F(Device, DoorState) {
  for (int8_t state : {int8_t{0}, int8_t{1}, int8_t{-1}, int8_t{127}}) {
    sim.setDoorState(state);
    Pkt k = p->exchange(75);
    ASSERT_EQ(k.cmd, kOk);
    ASSERT_EQ(k.data.size(), 1u);
    // The state is signed but travels as one byte, so -1 arrives as 0xFF and needs the cast to
    // compare equal.
    EXPECT_EQ(static_cast<int8_t>(k.data[0]), state);
  }
}

TEST_F(Device, ClockGetAndSetWithTheTerminalsCodec) {
  sim.setClock(2026, 11, 3, 8, 15, 0);
  ovx::sim::term::DateTime t;
  t.year = 2026;
  t.month = 11;
  t.day = 3;
  t.hour = 8;
  t.minute = 15;
  const uint32_t want = ovx::sim::term::encodeDeviceTime(t);
  // Written out to check the codec on its own: (26 * 12 + 10) * 31 + 2 = 9984 days, and with 29700
  // seconds that makes 862647300. The seconds were not assigned above, so this also relies on
  // DateTime starting them at 0.
  EXPECT_EQ(want, ((26u * 12 + 10) * 31 + 2) * 86400 + 8 * 3600 + 15 * 60);
  Pkt g = p->exchange(201);
  ASSERT_EQ(g.data.size(), 4u);
  EXPECT_EQ(rd32(g.data.data()), want);
  // A null pointer asks just whether a time has been set over the link. Calling setClock on the
  // simulator doesn't count as that.
  EXPECT_FALSE(sim.lastTimeSet(nullptr));

  // A fixed clock takes the time set.
  t.year = 2030;
  t.month = 2;
  t.day = 28;
  t.second = 59;
  const uint32_t set = ovx::sim::term::encodeDeviceTime(t);
  EXPECT_EQ(p->exchange(202, le32(set)).cmd, kOk);
  uint32_t got = 0;
  ASSERT_TRUE(sim.lastTimeSet(&got));
  EXPECT_EQ(got, set);
  // The fixed clock has moved to the new time and stands still there, so an exact comparison
  // holds.
  EXPECT_EQ(rd32(p->exchange(201).data.data()), set);
  EXPECT_EQ(sim.clock(), set);

  // The host clock runs on from the time set.
  sim.setClock(0);
  EXPECT_EQ(p->exchange(202, le32(set)).cmd, kOk);
  const uint32_t now = rd32(p->exchange(201).data.data());
  EXPECT_GE(now, set);
  EXPECT_LE(now, set + 5) << "seconds, not more";
  EXPECT_EQ(p->exchange(202, {1, 2}).cmd, kError) << "short";
}

// Command 14 with a data-set code (also what device-information index -6
// sends) empties that set only.
TEST_F(Device, ClearDataByCode) {
  // In the 36-byte write the code's name starts at 2 and its text at 11; in the 10-byte read the
  // name starts at 1.
  Bytes textCode(36, 0);
  std::memcpy(&textCode[2], "WC9", 3);
  std::memcpy(&textCode[11], "Night shift", 11);
  Bytes textRead(10, 0);
  std::memcpy(&textRead[1], "WC9", 3);
  // Each row pairs a write with a read that succeeds as long as the record exists. Numeric and
  // text work codes share commands 82 and 83 and differ in the payload, so clearing code 9 must
  // leave the text one and code 17 the numeric one.
  struct Store {
    const char* name;
    uint16_t writeCmd;
    Bytes write;
    uint16_t checkCmd;  // answered CMD_ACK_OK while the record is there
    Bytes check;
  } stores[] = {
      {"message", 70, cat({0, 7, 0}, cstr("Hello")), 71, {7, 0}},
      {"user message", 73, cat(le16(1), le16(7)), 74, cat(le16(1), le16(7))},
      {"work code", 82, cat(le32(5), le32(77)), 83, le16(5)},
      {"text work code", 82, textCode, 83, textRead},
  };
  struct Case {
    int code;
    const char* emptied;
  } cases[] = {
      {6, "message"}, {7, "user message"}, {9, "work code"}, {17, "text work code"}, {1, ""}};
  for (const Case& c : cases) {
    // All four records are written again in each round, so what the previous code emptied is back
    // before the next one is tried.
    for (const Store& st : stores) ASSERT_EQ(p->exchange(st.writeCmd, st.write).cmd, kOk);
    const size_t att = sim.attLogs().size();
    ASSERT_EQ(p->exchange(14, {static_cast<uint8_t>(c.code)}).cmd, kOk);
    for (const Store& st : stores) {
      // For code 1 the name is empty and matches no store, so all four records must survive it.
      const bool gone = std::string(st.name) == c.emptied;
      EXPECT_EQ(p->exchange(st.checkCmd, st.check).cmd, gone ? kError : kOk)
          << "code " << c.code << ": " << st.name;
    }
    // Code 1 is the one here that empties the attendance log, and it comes last, so the log is
    // still there to be kept in the earlier rounds.
    EXPECT_EQ(sim.attLogs().empty(), c.code == 1 || att == 0) << c.code;
  }
}

TEST(TerminalDeviceData, DataFileClassCountersAndDoor) {
  ovx::sim::TerminalSim s;
  std::string error;
  ASSERT_TRUE(
      s.loadData("[terminal]\nclass=tft_noos\nfirmware=Ver 6.39 Aug 19 2009\n"
                 "standard_options=1\ndoor=-1\n[options]\nDeviceID=44\n[counters]\n12|5\n"
                 "22|9\n",
                 &error))
      << error;
  EXPECT_EQ(s.option("~Platform"), "PW6000_TFT");
  // The class leaves this option out, and asking for the standard options in the same section must
  // not bring it back.
  EXPECT_FALSE(s.hasOption("~OS"));
  EXPECT_EQ(s.option("DeviceID"), "44") << "a later line overrides";
  EXPECT_EQ(s.option("RS232BaudRate"), "115200");
  EXPECT_EQ(s.storageCounters()[12], 5u);
  EXPECT_EQ(s.storageCounters()[22], 9u);
  // Each row breaks one rule: an unknown class, a door state that doesn't fit a signed byte, a
  // switch other than 0 or 1, a counter position past 49, and a counter line without its value. A
  // new simulator per row keeps them apart.
  for (const char* bad :
       {"[terminal]\nclass=colour\n", "[terminal]\ndoor=200\n", "[terminal]\nstandard_options=2\n",
        "[counters]\n50|1\n", "[counters]\n3\n"}) {
    ovx::sim::TerminalSim t;
    EXPECT_FALSE(t.loadData(bad, &error)) << bad;
  }
}

}  // namespace
}  // namespace ovx::test::term
