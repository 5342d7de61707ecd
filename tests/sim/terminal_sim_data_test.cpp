// The terminal simulator's data: the data file (and the shipped sample), the
// record forms it sends for users and logs, writes and deletes of users,
// and the small tables.
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

// Counts twelve months a year and 31 days a month, so day numbers have gaps but each field can be
// recovered by division. 2026-11-02 07:55:10 gives (26 * 12 + 10) * 31 + 1 = 9983 days, and 9983 *
// 86400 + 28510 = 862559710. The year must be 2000 or later, because a negative difference would
// wrap in the unsigned cast. The tests take their expected times from here and not from the
// simulator's own codec.
uint32_t devTime(int y, int mo, int d, int h, int mi, int s) {
  return ((static_cast<uint32_t>(y - 2000) * 12 + static_cast<uint32_t>(mo - 1)) * 31 +
          static_cast<uint32_t>(d - 1)) *
             86400u +
         static_cast<uint32_t>(h * 3600 + mi * 60 + s);
}

// gtest builds a new fixture object for each test, so writes, deletions and changed record forms
// in one test don't reach the next. Tests change the simulator through `sim` directly and look at
// the result over the link through `p`, or the other way round.
class Data : public TerminalFixture {
 protected:
  void SetUp() override {
    // The base set-up goes first, since the peer below is built from the port that `sim` reports.
    TerminalFixture::SetUp();
    sim.setBlockSize(4096);
    p = std::make_unique<TermPeer>(false, sim.tcpPort());
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a link that did
    // not connect.
    ASSERT_EQ(p->connect().cmd, kOk);
  }
  Bytes read(uint16_t command, const Bytes& params) {
    // Gathers a reply that may span several blocks. EXPECT is used because gtest's ASSERT macros
    // need a function returning void. After a missing block the data still goes back to the
    // caller, whose own comparison then fails as well. For a whole table the data begins with a
    // 4-byte length word, which is why the tests add 4 to their sizes and offsets.
    BlockRead r = p->readBlocks(command, params);
    EXPECT_TRUE(r.allBlocks) << command;
    return r.data;
  }
  std::unique_ptr<TermPeer> p;
};

TEST(TerminalData, TheSamplesLoad) {
  for (const char* file : {"sample-terminal.txt", "sample-terminal-tft.txt"}) {
    SCOPED_TRACE(file);
    const bool tft = std::string(file) == "sample-terminal-tft.txt";
    ovx::sim::TerminalSim sim;
    std::string error;
    ASSERT_TRUE(sim.loadDataFile(std::string(OVX_SOURCE_DIR) + "/sim/terminal/" + file, &error))
        << error;
    EXPECT_EQ(sim.users().size(), 200u);
    EXPECT_GT(sim.templates().size(), 200u);
    EXPECT_GT(sim.attLogs().size(), 5000u);
    EXPECT_GT(sim.opLogs().size(), 200u);
    for (const char* name :
         {"~Platform", "~OS", "~ExtendFmt", "~XQFPVersion", "~SerialNumber", "~DeviceName",
          "~OEMVendor", "GUID", "~ProductTime", "DeviceID", "RS232BaudRate", "MThreshold"})
      EXPECT_TRUE(sim.hasOption(name)) << name;
    // Compares two truth values, so it checks both ways: the TFT sample must have TFT in its
    // platform name and the other sample must not.
    EXPECT_EQ(sim.option("~Platform").find("TFT") != std::string::npos, tft);
    for (const auto& u : sim.users()) {
      EXPECT_FALSE(u.name.empty());
      EXPECT_NE(u.card, 0u);
      // TFT: a text id, and the department of his shift and the shift itself.
      if (!tft) continue;
      // From here on the checks hold for the TFT sample alone. The text id has to be the decimal
      // form of `pin2`, and the group has to equal the first zone slot, which lies in 1 to 3.
      EXPECT_EQ(u.userId, std::to_string(u.pin2));
      EXPECT_TRUE(u.zones[0] >= 1 && u.zones[0] <= 3) << u.pin;
      EXPECT_EQ(u.group, u.zones[0]) << u.pin;
    }
  }
}

TEST(TerminalData, BadFilesAreRefusedWithTheLineAndChangeNothing) {
  ovx::sim::TerminalSim sim;
  std::string error;
  // Eve is loaded first so that there is something to lose. If a refused file cleared or partly
  // replaced the data, the check after the loop would no longer find her alone.
  ASSERT_TRUE(sim.loadData("[users]\n5|5|5|Eve|0||1|1\n", &error)) << error;
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"[users]\n1|1|1|A|0||1\n", "line 2"},
      {"# c\n[users]\n0|1|1|A|0||1|1\n", "line 3"},
      {"[attlog]\n1|2026-13-01 00:00:00|0|0|0\n", "line 2"},
      {"[templates]\n1|6|1|ABC\n", "line 2"},
      {"[terminal]\nnosuch=1\n", "line 2"},
      {"[terminal]\nkey=abc\n", "line 2"},
      {"stray\n", "line 1"},
      {"[users]\n1|1|1|A|0||1|1|1,2,3\n", "line 2"},
      {"[users]\n1|1|1|A|0||1|1|1,2,3,65536\n", "line 2"},
      {"[rules]\nlate_minutes=-1\n", "line 2"},
      {"[rules]\nlate_minutes\n", "line 2"},
      {"[rules]\nlunch_minutes=30\n", "line 2"},
      {"[rules]\nbreak_states_on=256\n", "line 2"},
      {"[rules]\nworkday_minutes=4294967296\n", "line 2"},
      {"[rules]\nunit_codes=1,1,1,4\n", "line 2"},
      {"[rules]\nunit_codes=1,1,1\n", "line 2"},
      {"[departments]\n256|Stores\n", "line 2"},
      {"[departments]\n1\n", "line 2"},
      {"[departments]\n1|A|B\n", "line 2"},
      {"[shifts]\n0|Day|08:00|17:00\n", "line 2"},
      {"[shifts]\n1|Day|24:00|17:00\n", "line 2"},
      {"[shifts]\n1|Day|08:60|17:00\n", "line 2"},
      {"[shifts]\n1|Day|8:00|17:00\n", "line 2"},
      {"[shifts]\n1|Day|08:00\n", "line 2"},
  };
  for (const auto& c : cases) {
    error.clear();
    EXPECT_FALSE(sim.loadData(c.text, &error)) << c.text;
    // rfind with position 0 can match at the start alone, so the message must begin with the line
    // number and not merely contain it.
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    EXPECT_EQ(error.find("abc"), std::string::npos) << "a bad key is not echoed";
  }
  // ASSERT stops here if the user is gone, before the next line would index an empty list.
  ASSERT_EQ(sim.users().size(), 1u);
  EXPECT_EQ(sim.users()[0].name, "Eve");
}

// Little-endian words into a record at an offset.
void put32(Bytes& b, size_t at, uint32_t v) {
  // Lowest byte first: 480 is 0x1E0 and is stored as E0 01 00 00. The record is not grown, so `at
  // + 4` must lie within it.
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(Data, ReportSetsAndTimeClassSlotsFromTheDataFile) {
  std::string error;
  // This load replaces the fixture's users, so the user table read further down holds exactly Zed,
  // Yan and Xi, in file order.
  ASSERT_TRUE(sim.loadData("[terminal]\nuser_form=72\n"
                           "[rules]\n"
                           "company_name=Acme Works\n"
                           "early_as_absent=1\nlate_as_absent=2\ninterval_minutes=30\n"
                           "repeat_punch_minutes=3\nearly_minutes=5\nearly_absent_minutes=90\n"
                           "late_minutes=10\nlate_absent_minutes=120\nworkday_minutes=480\n"
                           "no_in_rule=7\nno_out_rule=8\nbreak_states_on=9\novertime_states_on=11\n"
                           "cross_day_to_end=4000000000\nunit_codes=0,1,2,3\n"
                           "[departments]\n1|Assembly\n"
                           "200|A department name of forty characters.\n"
                           "[shifts]\n7|Morning shift|08:30|17:45\n65535|Night|22:00|06:00\n"
                           "[users]\n12|12|12|Zed|0||5|3|1,2,3,65535\n13|13|13|Yan|0||5|2|5,9,62,0\n"
                           "14|14|14|Xi|0||5|2\n",
                           &error))
      << error;

  // The expected record starts as zeros, so any position not filled in below must come back as
  // zero too, for example the words at 72 and 104. The name takes the front, and the first word
  // follows at 48.
  Bytes rules(136, 0);
  std::memcpy(rules.data(), "Acme Works", 10);
  // Pairs of byte offset and value. The value 4000000000 at 108 is above the signed 32-bit range,
  // so a signed conversion on the way would show. The last four words are the unit codes 0,1,2,3
  // in their order.
  const std::pair<size_t, uint32_t> words[] = {{48, 1},  {52, 2},   {56, 30},  {60, 3},
                                               {64, 5},  {68, 90},  {76, 10},  {80, 120},
                                               {96, 480}, {108, 4000000000u}, {120, 0},
                                               {124, 1}, {128, 2},  {132, 3}};
  for (const auto& [at, v] : words) put32(rules, at, v);
  // These four rules are single bytes packed side by side, not words: no_in_rule, no_out_rule,
  // break_states_on and overtime_states_on. That fits with the file check above, which refuses 256
  // for break_states_on.
  rules[100] = 7;
  rules[101] = 8;
  rules[102] = 9;
  rules[103] = 11;
  EXPECT_EQ(read(35, {}), cat(le32(136), rules));

  // Two records of 36 bytes: the number at 0 and a 32-byte name field at 4. The second record
  // therefore starts at 36 and its name at 40.
  Bytes depts(72, 0);
  depts[0] = 1;
  std::memcpy(&depts[4], "Assembly", 8);
  depts[36] = 200;
  std::memcpy(&depts[40], "A department name of forty char", 31);  // 31 bytes and the NUL
  EXPECT_EQ(read(36, {}), cat(le32(72), depts));

  // Records of 20 bytes: a 2-byte number, a 10-byte name field, then start and end as minute, hour
  // and two zero bytes. "Morning shift" is cut to nine characters and a NUL. 08:30 becomes 30, 8,
  // and the night shift ends at an earlier hour than it starts, which is accepted.
  const Bytes shifts = {7,    0,   'M', 'o', 'r', 'n', 'i', 'n', 'g', ' ', 's', 0, 30, 8, 0, 0,
                        45,   17,  0,   0,   0xFF, 0xFF, 'N', 'i', 'g', 'h', 't', 0, 0, 0,
                        0,    0,   0,   22,  0,   0,   0,   6,   0,   0};
  EXPECT_EQ(read(37, {}), cat(le32(40), shifts));

  // The slots: words at 40 of the 72-byte record; the 28-byte form packs
  // the first three as its own time zones (bit 7 of byte 21).
  Bytes users = read(9, {5});
  ASSERT_EQ(users.size(), 4u + 3 * 72);
  // Starts one byte early, at 39, to take in the group (3) as well. The slots follow as
  // little-endian words, and 65535 is the largest value the file may give.
  EXPECT_EQ(Bytes(users.begin() + 4 + 39, users.begin() + 4 + 48),
            (Bytes{3, 1, 0, 2, 0, 3, 0, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(users.begin() + 4 + 72 + 40, users.begin() + 4 + 72 + 48),
            (Bytes{5, 0, 9, 0, 62, 0, 0, 0}));
  // Xi's line has no slot field. His group 2 is still sent and all four words are zero.
  EXPECT_EQ(Bytes(users.begin() + 4 + 144 + 39, users.begin() + 4 + 144 + 48), (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The same users are now sent in the other form; nothing is loaded again.
  sim.setUserForm(ovx::sim::UserForm::Short28);
  users = read(9, {5});
  ASSERT_EQ(users.size(), 4u + 3 * 28);
  // 1 | 2 << 6 | 3 << 12 = 0x3081; 5 | 9 << 6 | 62 << 12 = 0x3E245 (its top bits 3 go to bits 4-5).
  EXPECT_EQ(Bytes(users.begin() + 4 + 21, users.begin() + 4 + 24), (Bytes{0x83, 0x81, 0x30}));
  // Byte 21 joins three values: 0x80 for own zones, 3 << 4 = 0x30 for the top bits of 0x3E245, and
  // group 2, together 0xB2. The low 16 bits, 0xE245, follow as 45 E2.
  EXPECT_EQ(Bytes(users.begin() + 4 + 28 + 21, users.begin() + 4 + 28 + 24), (Bytes{0xB2, 0x45, 0xE2}));
  // Without slots bit 7 stays clear, and the byte is the group alone.
  EXPECT_EQ(Bytes(users.begin() + 4 + 56 + 21, users.begin() + 4 + 56 + 24), (Bytes{0x02, 0, 0}));

  // A bad file changes none of the sets; a file without the sections
  // leaves them empty.
  EXPECT_FALSE(sim.loadData("[shifts]\n1|Day|08:00|17:00\n2|Late|25:00|22:00\n", &error));
  EXPECT_EQ(error.rfind("line 3", 0), 0u) << error;
  // The first shift in the refused file was valid, yet it must not have replaced the old set.
  EXPECT_EQ(read(37, {}), cat(le32(40), shifts));
  ASSERT_TRUE(sim.loadData("[users]\n1|1|1|A|0||1|1\n", &error)) << error;
  for (uint16_t c : {35, 36, 37}) EXPECT_EQ(read(c, {}), le32(0)) << c;
}

TEST_F(Data, CompactAttendanceRecords) {
  const Bytes d = read(13, {});
  const uint32_t t1 = devTime(2026, 11, 2, 7, 55, 10), t3 = devTime(2026, 11, 2, 16, 59, 59);
  // Long record (PIN 1, code A 1, code B 0); short record 570 s later (code
  // A 1, code B 2); long record (PIN 2, code A 2, code B 1).
  Bytes want = le32(8 + 4 + 8);
  want = cat(want, cat({1, 0, 0x08, 0}, le32(t1)));
  // 570 is 0x23A: its low byte 0x3A is the last byte, and the 2 above it goes into the low bits of
  // the third. In that third byte 0x04 marks the short record, 0x08 is code A 1 and 0x40 is code B
  // 2.
  want = cat(want, {1, 0, 0x40 | 0x08 | 0x04 | 0x02, 0x3A});
  want = cat(want, cat({2, 0, 0x30, 0}, le32(t3)));
  EXPECT_EQ(d, want);

  // From a time on, at most a count: no length word.
  const Bytes from = read(13, cat(le32(devTime(2026, 11, 2, 8, 0, 0)), le32(0)));
  // The second punch is now the first one sent, so there is no earlier record to count seconds
  // from. It goes out long, with its full time and the same code bits, 0x40 | 0x08 = 0x48. The
  // count 0 sets no limit.
  EXPECT_EQ(from, cat(cat({1, 0, 0x48, 0}, le32(devTime(2026, 11, 2, 8, 4, 40))),
                      cat({2, 0, 0x30, 0}, le32(t3))));
  const Bytes one = read(13, cat(le32(devTime(2026, 11, 2, 8, 0, 0)), le32(1)));
  EXPECT_EQ(one.size(), 8u);
}

TEST_F(Data, OtherAttendanceForms) {
  sim.setAttLogForm(ovx::sim::AttLogForm::Extended);
  Bytes d = read(13, {});
  ASSERT_EQ(d.size(), 4u + 3 * 16);
  // This form carries the number 1001 where the compact form had PIN 1. Code B comes directly
  // after the time, and code A after it.
  EXPECT_EQ(Bytes(d.begin() + 4, d.begin() + 20),
            cat(cat(le32(1001), le32(devTime(2026, 11, 2, 7, 55, 10))), {0, 1, 0, 0, 0, 0, 0, 0}));

  sim.setAttLogForm(ovx::sim::AttLogForm::Text40);
  d = read(120, {1});
  ASSERT_EQ(d.size(), 4u + 3 * 40);
  const Bytes r(d.begin() + 4 + 40, d.begin() + 4 + 80);  // the second punch
  EXPECT_EQ(rd16(&r[0]), 1);
  EXPECT_EQ(std::string(r.begin() + 2, r.begin() + 6), "1001");
  EXPECT_EQ(r[6], 0);
  EXPECT_EQ(r[26], 1);
  // The time sits at the odd offset 27, between code A at 26 and code B at 31.
  EXPECT_EQ(rd32(&r[27]), devTime(2026, 11, 2, 8, 4, 40));
  EXPECT_EQ(r[31], 2);

  sim.setAttLogForm(ovx::sim::AttLogForm::Text22);
  d = read(13, {});
  ASSERT_EQ(d.size(), 4u + 3 * 22);
  EXPECT_EQ(rd32(&d[4 + 22 * 2 + 13]), devTime(2026, 11, 2, 16, 59, 59));
}

TEST_F(Data, OperationRecords) {
  Bytes d = read(34, {});
  // One operation fills both 8-byte parts, as the single 60-byte record below confirms. The first
  // part has the PIN, the operation 6 and the time; the second has the parameters as words: 2, 1,
  // 0, 0.
  EXPECT_EQ(d, cat(le32(16), cat(cat({1, 0, 6, 0}, le32(devTime(2026, 11, 1, 9, 0, 0))),
                                 {2, 0, 1, 0, 0, 0, 0, 0})));
  sim.setOpLogForm(ovx::sim::OpLogForm::Text60);
  d = read(120, {4});
  ASSERT_EQ(d.size(), 4u + 60);
  EXPECT_EQ(std::string(d.begin() + 4, d.begin() + 8), "1001");
  EXPECT_EQ(d[4 + 24], 6);
  EXPECT_EQ(std::string(d.begin() + 4 + 35, d.begin() + 4 + 39), "1002")
      << "the second id: params[0]'s";
  // Ranged: 40-byte records of a time range.
  Bytes q = cat(cat(le32(0), le32(devTime(2026, 11, 1, 0, 0, 0))),
                le32(devTime(2026, 11, 1, 23, 59, 59)));
  d = read(2012, q);
  EXPECT_EQ(d.size(), 4u + 40);
  // The range starts after the one operation, so the answer is a bare length word of zero, not an
  // error.
  q = cat(cat(le32(0), le32(devTime(2026, 11, 2, 0, 0, 0))), le32(devTime(2026, 11, 3, 0, 0, 0)));
  EXPECT_EQ(read(2012, q), le32(0));
}

TEST_F(Data, UsersWrittenAndDeleted) {
  // 28-byte form.
  Bytes u = {9, 0, 2, 'p', 'w',  0,    0, 0, 'D', 'a',  'n',  0,
             0, 0, 0, 0,   0x10, 0x20, 0, 0, 0,   0x83, 0x81, 0xF0};
  // Completes the 28 bytes: PIN at 0, password at 3, name at 8, card at 16, group and zone flag at
  // 21, the low zone word at 22 and `pin2` at 24.
  u = cat(u, le32(7009));
  EXPECT_EQ(p->exchange(8, u).cmd, kOk);
  // 72-byte form with a text id.
  Bytes t = {10, 0, 0};
  t = cat(t, Bytes(8, 0));
  Bytes name(24, 0);
  std::memcpy(name.data(), "Erin Dahl", 9);
  t = cat(cat(t, name), le32(555));
  t.push_back(3);
  t = cat(t, Bytes(8, 0));
  Bytes id(24, 0);
  std::memcpy(id.data(), "E-10", 4);
  t = cat(t, id);
  ASSERT_EQ(t.size(), 72u);
  // The terminal is still in its 28-byte form here, as the read below shows, yet it takes a
  // 72-byte record. The record's size decides how a write is parsed, not the current user form.
  EXPECT_EQ(p->exchange(8, t).cmd, kOk);
  EXPECT_EQ(p->exchange(8, Bytes(20, 1)).cmd, kError) << "no such record size";

  bool dan = false, erin = false;
  for (const auto& x : sim.users()) {
    if (x.pin == 9)
      dan = x.name == "Dan" && x.pin2 == 7009 && x.card == 0x2010 && x.group == 3 &&
            x.tzWord == 0xF081;
    if (x.pin == 10) erin = x.userId == "E-10" && x.card == 555 && x.group == 3;
  }
  EXPECT_TRUE(dan);
  EXPECT_TRUE(erin);

  // The table read back as written, 28 bytes per user.
  Bytes d = read(9, {5});
  ASSERT_EQ(d.size(), 4u + 5 * 28);
  // The fixture's three users come first, so Dan is the record at index 3. It must match byte for
  // byte, which also covers bytes that the field checks above don't look at.
  EXPECT_EQ(Bytes(d.begin() + 4 + 3 * 28, d.begin() + 4 + 4 * 28), u);
  sim.setUserForm(ovx::sim::UserForm::Text72);
  d = read(9, {5});
  ASSERT_EQ(d.size(), 4u + 5 * 72);
  EXPECT_EQ(Bytes(d.begin() + 4 + 4 * 72, d.end()), t);

  EXPECT_EQ(p->exchange(18, {9, 0}).cmd, kOk);
  Pkt no = p->exchange(18, {9, 0});
  EXPECT_EQ(no.cmd, kError);
  // In an error reply the session field carries the reason code instead of a session number.
  EXPECT_EQ(no.sid, 2) << "reason: no such user";
  // This command deletes by the 24-byte text id, where command 18 takes the binary PIN.
  EXPECT_EQ(p->exchange(133, id).cmd, kOk);
  EXPECT_EQ(sim.users().size(), 3u);
  // Deleting a user takes its templates along.
  EXPECT_EQ(p->exchange(18, {1, 0}).cmd, kOk);
  for (const auto& x : sim.templates()) EXPECT_NE(x.pin, 1);
}

TEST_F(Data, OneUsersTemplatesAndClearing) {
  Bytes d = read(6, {2, 0});
  ASSERT_EQ(d.size(), 4u + 6 + 16);
  // The record's size word counts its own 6-byte header: 6 + 16 = 22. The 4-byte length word in
  // front is not part of it.
  EXPECT_EQ(rd16(&d[4]), 22);
  EXPECT_EQ(rd16(&d[6]), 2);
  // With a code one data set is emptied; without a code, as below, the users go too.
  EXPECT_EQ(p->exchange(14, {1}).cmd, kOk);
  EXPECT_TRUE(sim.attLogs().empty());
  EXPECT_EQ(sim.users().size(), 3u);
  EXPECT_EQ(p->exchange(14).cmd, kOk);
  EXPECT_TRUE(sim.users().empty());
}

TEST_F(Data, SmallTables) {
  EXPECT_EQ(p->exchange(82, cat(le32(3), le32(400))).cmd, kOk);
  Pkt w = p->exchange(83, le16(3));
  ASSERT_EQ(w.cmd, kOk);
  ASSERT_EQ(w.data.size(), 12u);
  // The value follows a 2-byte key, hence offset 2, although the write sent the key as four bytes.
  EXPECT_EQ(rd32(&w.data[2]), 400u);
  EXPECT_EQ(p->exchange(83, le16(4)).cmd, kError);

  // Seven days of 08:00 to 17:30, four bytes each, behind the zone's number. The answer to a read
  // leaves the number out, so comparisons start at byte 4.
  Bytes zone = le32(5);
  for (int day = 0; day < 7; ++day) zone = cat(zone, {8, 0, 17, 30});
  EXPECT_EQ(p->exchange(28, zone).cmd, kOk);
  Pkt z = p->exchange(27, le32(5));
  ASSERT_EQ(z.cmd, kOk);
  EXPECT_EQ(z.data, Bytes(zone.begin() + 4, zone.end()));

  Bytes g = {7, 1, 0, 2, 0, 0, 0, 0x81};
  EXPECT_EQ(p->exchange(26, g).cmd, kOk);
  EXPECT_EQ(p->exchange(25, {7, 0, 0, 0, 0, 0, 0, 0}).data, g);

  // A user's zone set: none of his own reads as count 0, then as written.
  EXPECT_EQ(p->exchange(23, le32(2)).data, le32(0));
  // User 2, a count of 2, then zones 1 and 4 and an unused third place. The read returns all but
  // the user's number.
  const Bytes set = cat(cat(le32(2), le32(2)), cat(cat(le32(1), le32(4)), le32(0)));
  EXPECT_EQ(p->exchange(24, set).cmd, kOk);
  EXPECT_EQ(p->exchange(23, le32(2)).data, Bytes(set.begin() + 4, set.end()));

  // Messages keyed by their id; unlock combinations; the user's extra byte.
  Bytes sms = {1, 0x22, 0, 60, 0, 0, 0};
  sms = cat(cat(sms, le32(0)), Bytes(61, 0));
  // The text starts at 11, after the 7 bytes above and the 4-byte zero. The id 0x22 at byte 1 is
  // the key that the read and the delete use.
  sms[11] = 'H';
  ASSERT_EQ(sms.size(), 72u);
  EXPECT_EQ(p->exchange(70, sms).cmd, kOk);
  EXPECT_EQ(p->exchange(71, le16(0x22)).data, sms);
  EXPECT_EQ(p->exchange(72, le16(0x22)).cmd, kOk);
  EXPECT_EQ(p->exchange(71, le16(0x22)).cmd, kError);
  const Bytes comb = {3, 1, 2, 0, 0, 0, 2, 0};
  EXPECT_EQ(p->exchange(30, comb).cmd, kOk);
  EXPECT_EQ(p->exchange(29, {3, 0, 0, 0, 0, 0, 0, 0}).data, comb);
  Bytes extra = {2, 0, 5};
  extra.resize(24, 0);
  EXPECT_EQ(p->exchange(79, extra).cmd, kOk);
  EXPECT_EQ(p->exchange(80, {2, 0}).data.at(2), 5);

  // A TFT terminal answers the same in its own forms.
  sim.setOption("~Platform", "PW8000_TFT");
  // The stored set is the same one; the platform name alone switches the reply from 32-bit to
  // 16-bit values. The old name is put back below so that the rest runs in the first form.
  EXPECT_EQ(p->exchange(23, le32(2)).data, (Bytes{2, 0, 1, 0, 4, 0, 0, 0}));
  EXPECT_EQ(p->exchange(27, le32(5)).data, cat({0, 0}, Bytes(zone.begin() + 4, zone.end())));
  sim.setOption("~Platform", "PW6000");

  Pkt grp = p->exchange(21, le32(2));
  ASSERT_EQ(grp.data.size(), 1u);
  EXPECT_EQ(grp.data[0], 1);
  EXPECT_EQ(p->exchange(22, cat(le32(2), {4})).cmd, kOk);
  EXPECT_EQ(p->exchange(21, le32(2)).data, Bytes{4});
}

}  // namespace
}  // namespace ovx::test::term
