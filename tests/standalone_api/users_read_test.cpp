// Downloading and enumerating the user table: the record layout by
// firmware and function family, the fields of each layout, privilege
// bytes, the table-read fallback, failed and empty downloads, and damaged
// tables (a length word that claims more than came, a record cut at the
// end, records without an internal number).
#include <cstring>

#include "users_fixture.h"

namespace ovx::test {
namespace {

struct Enumerated {
  int pin = 0, privilege = 0, enabled = 0, pin2 = 0, group = 0, card = 0;
  int zones[4] = {0, 0, 0, 0};
  char name[25] = {}, password[9] = {}, cardBytes[5] = {}, id[25] = {};
};

std::vector<Enumerated> enumerateShort(void* h) {
  std::vector<Enumerated> out;
  for (int i = 0; i < 100; ++i) {
    Enumerated e;
    const int r = X_GetUserInfo(h, &e.pin, e.name, &e.privilege, &e.enabled, e.password,
                                e.cardBytes, &e.pin2, &e.group, e.zones);
    if (r != 1) break;
    out.push_back(e);
  }
  return out;
}

std::vector<Enumerated> enumerateSsr(void* h) {
  std::vector<Enumerated> out;
  for (int i = 0; i < 100; ++i) {
    Enumerated e;
    const int r = SSR_X_GetUserInfo(h, &e.pin, e.id, e.name, &e.privilege, &e.enabled,
                                    e.password, &e.card, &e.group, e.zones);
    if (r != 1) break;
    out.push_back(e);
  }
  return out;
}

// The parameter bytes of the buffered requests for command `command`.
std::vector<Bytes> queriesFor(const std::vector<sim::TerminalPacket>& packets, uint16_t command) {
  std::vector<Bytes> out;
  for (const auto& p : packets)
    if (p.data.size() >= 3 && p.data[0] == 1 && (p.data[1] | (p.data[2] << 8)) == command)
      out.emplace_back(p.data.begin() + 3, p.data.end());
  return out;
}

TEST_P(UsersTest, LayoutFollowsFirmwareAndFunctionFamily) {
  struct Case {
    const char* name;
    const char* firmware;  // null: the network links' preset
    sim::UserForm form;
    bool textIds;
    size_t recordSize;
    bool tableSelector;  // command 9 carries the table selector 5
  };
  const Case cases[] = {
      {"current firmware, 28 bytes", kNewFirmware, sim::UserForm::Short28, false, 28, true},
      {"network preset, 28 bytes", nullptr, sim::UserForm::Short28, false, 28, true},
      {"old firmware, 16 bytes", kOldFirmware, sim::UserForm::Old16, false, 16, false},
      {"text ids, 72 bytes", kNewFirmware, sim::UserForm::Text72, true, 72, true},
      {"text ids on old firmware, still 72", kOldFirmware, sim::UserForm::Text72, true, 72, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.setUserForm(c.form);
    sim.addUser(simUser(1, 1001, "Ann", 2, "12", 0, "A-1"));
    sim.addUser(simUser(7, 1007, "Bob", 15, "345", 0, "B-7"));
    sim.addUser(simUser(9, 0, "Carl", 0, "", 0, "C-9"));
    sim.clearPackets();
    void* h = openWith(c.firmware);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(X_ReadUserInfo(h), 1);
    EXPECT_EQ(api(h).userDataLength, 3 * c.recordSize);
    const auto queries = queriesFor(received(1503), 9);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0][0], c.tableSelector ? 5 : 0);

    const auto users = c.textIds ? enumerateSsr(h) : enumerateShort(h);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].pin, 1);
    EXPECT_STREQ(users[1].name, "Bob");
    EXPECT_EQ(users[1].privilege, 3);
    EXPECT_EQ(users[1].enabled, 0);
    EXPECT_STREQ(users[0].password, "12");
    EXPECT_EQ(users[2].pin, 9);
    if (c.recordSize == 16) {  // the old records carry no more
      EXPECT_EQ(users[0].pin2, 0);
      EXPECT_EQ(users[0].group, 1);
      EXPECT_EQ(users[0].zones[0], -1);
    } else if (c.recordSize == 28) {
      EXPECT_EQ(users[0].pin2, 1001);
    }
    ASSERT_EQ(X_Close(h), 1);
  }
}

TEST_P(UsersTest, DataFileChoosesTheOldForm) {
  std::string error;
  ASSERT_TRUE(sim.loadData("[terminal]\nuser_form=16\n[users]\n5|0||Eve|3|777|0|1\n", &error))
      << error;
  void* h = openWith(kOldFirmware);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  EXPECT_EQ(api(h).userDataLength, 16u);
  const auto users = enumerateShort(h);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].pin, 5);
  EXPECT_STREQ(users[0].name, "Eve");
  EXPECT_STREQ(users[0].password, "777");
  EXPECT_EQ(users[0].privilege, 1);
  EXPECT_EQ(users[0].enabled, 0);
}

TEST_P(UsersTest, FieldsOfEachLayout) {
  sim::TerminalUser u = simUser(300, 123456789, "Eightchr", 14, "54321", 0x04030201);
  u.card5 = 0x05;
  u.group = 9;
  u.tzWord = 0xF081;  // zones 1, 2 and the low bits of 63
  u.tzFlags = 0xB0;   // own zones, the top bits of 63
  sim.addUser(u);
  void* h = openWith(kNewFirmware);
  ASSERT_NE(h, nullptr);
  const auto users = enumerateShort(h);
  ASSERT_EQ(users.size(), 1u);
  const Enumerated& e = users[0];
  EXPECT_EQ(e.pin, 300);
  EXPECT_STREQ(e.name, "Eightchr");  // eight bytes and a zero
  EXPECT_STREQ(e.password, "54321");
  EXPECT_EQ(Bytes(e.cardBytes, e.cardBytes + 5), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(e.pin2, 123456789);
  EXPECT_EQ(e.group, 9);
  EXPECT_EQ(e.privilege, 3);
  EXPECT_EQ(e.enabled, 1);
  EXPECT_EQ(std::vector<int>(e.zones, e.zones + 4), (std::vector<int>{1, 2, 63, 0}));

  // The text-id record on a terminal of text ids.
  sim.setUserForm(sim::UserForm::Text72);
  sim::TerminalUser t = simUser(12, 0, "A name of twenty-four ch", 2, "pass8chr", 77777,
                                "ABCDEFGHIJKLMNOPQRSTUVWX");
  t.group = 200;
  t.zones[0] = 1;
  t.zones[1] = 0xFFFF;
  t.zones[3] = 513;
  sim.addUser(t);
  sim.clearPackets();
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  Enumerated s;
  char canary[8];
  std::memset(canary, 'z', sizeof(canary));
  // Before X_GetPINWidth the id is empty.
  ASSERT_EQ(SSR_X_GetUserInfo(h, &s.pin, s.id, s.name, &s.privilege, &s.enabled, s.password,
                              &s.card, &s.group, s.zones),
            1);
  EXPECT_EQ(s.pin, 12);
  EXPECT_STREQ(s.id, "");
  EXPECT_STREQ(s.name, "A name of twenty-four ch");
  EXPECT_STREQ(s.password, "pass8chr");
  EXPECT_EQ(s.card, 77777);
  EXPECT_EQ(s.group, 200);
  EXPECT_EQ(std::vector<int>(s.zones, s.zones + 4), (std::vector<int>{1, 0xFFFF, 0, 513}));
  EXPECT_EQ(api(h).lastSsrPin, 12);

  // After it: that many characters of the id; a width above the field
  // gives the whole field and a zero, never more.
  int width = 0;
  sim.setPinWidth(9);
  ASSERT_EQ(X_GetPINWidth(h, &width), 1);
  api(h).userCursor = 0;
  ASSERT_EQ(SSR_X_GetUserInfo(h, nullptr, s.id, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr),
            1);
  EXPECT_STREQ(s.id, "ABCDEFGHI");
  api(h).pinWidth = 40;
  api(h).userCursor = 0;
  ASSERT_EQ(SSR_X_GetUserInfo(h, nullptr, s.id, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr),
            1);
  EXPECT_STREQ(s.id, "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_EQ(std::string(canary, 8), "zzzzzzzz");
}

TEST_P(UsersTest, PrivilegeBytesReadAsLevels) {
  struct Case {
    uint8_t byte;
    int level, enabled, raw;
  };
  const Case cases[] = {{0, 0, 1, 0},   {1, 0, 0, 1},  {2, 1, 1, 2},   {3, 1, 0, 3},
                        {6, 2, 1, 6},   {10, 4, 1, 10}, {14, 3, 1, 14}, {15, 3, 0, 15},
                        {9, 9, 0, 9},   {0xFF, -1, 0, 255}};
  uint16_t pin = 1;
  for (const Case& c : cases) sim.addUser(simUser(pin++, 0, "u", c.byte));
  void* h = open();
  ASSERT_NE(h, nullptr);
  for (int raw = 0; raw < 2; ++raw) {
    api(h).rawPrivilege = raw;
    api(h).userCursor = 0;
    const auto users = enumerateShort(h);
    ASSERT_EQ(users.size(), std::size(cases));
    for (size_t i = 0; i < users.size(); ++i) {
      SCOPED_TRACE(static_cast<int>(cases[i].byte));
      EXPECT_EQ(users[i].privilege, raw ? cases[i].raw : cases[i].level);
      EXPECT_EQ(users[i].enabled, cases[i].enabled);
    }
  }
}

TEST_P(UsersTest, FallsBackToTheTableReadAndReportsFailedAndEmptyDownloads) {
  sim.addUser(simUser(4, 44, "Dee"));
  sim.setUserTableByTemplateRead(false);
  void* h = open();
  ASSERT_NE(h, nullptr);
  sim.clearPackets();
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  ASSERT_EQ(queriesFor(received(1503), 7).size(), 1u);
  EXPECT_EQ(queriesFor(received(1503), 7)[0][0], 5);
  EXPECT_EQ(X_QueryUserByPIN2(h, 44), 4);

  // Neither read works: -2 for the download, the enumeration and the
  // queries, and nothing stays cached.
  sim.setBuffered(false);
  EXPECT_EQ(X_ReadUserInfo(h), -2);
  EXPECT_EQ(api(h).userDataLength, 0u);
  int pin = 0;
  EXPECT_EQ(X_GetUserInfo(h, &pin, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
            -2);
  EXPECT_EQ(X_QueryUserByPIN2(h, 44), -2);
  int pin2 = 44;
  EXPECT_EQ(X_QueryUserInfo(h, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &pin2, nullptr,
                            nullptr),
            -2);

  // A refused read is 0; an empty table downloads (1) and enumerates nothing.
  sim.setBuffered(true);
  sim.setUserTableByTemplateRead(true);
  sim.ackError(1503, 1);
  EXPECT_EQ(X_ReadUserInfo(h), 0);
}

TEST_P(UsersTest, EmptyTableAndCursorsOutsideTheTable) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  // A download also forgets the downloaded templates: their bytes are
  // cleared (never past the bulk buffer) and their length becomes 0.
  api(h).bulkBuffer.assign(64, 0xAA);
  api(h).templateStart = 40;
  api(h).templateDataLength = 1000;
  EXPECT_EQ(X_ReadUserInfo(h), 1);
  EXPECT_EQ(api(h).templateDataLength, 0u);
  EXPECT_EQ(Bytes(api(h).bulkBuffer.begin(), api(h).bulkBuffer.begin() + 40), Bytes(40, 0xAA));
  EXPECT_EQ(Bytes(api(h).bulkBuffer.begin() + 40, api(h).bulkBuffer.end()), Bytes(24, 0));
  EXPECT_EQ(api(h).userDataLength, 0u);
  int pin = 0;
  EXPECT_EQ(X_GetUserInfo(h, &pin, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
            0);
  // A cursor past the records (or past the buffer) ends the enumeration.
  sim.addUser(simUser(1, 0, "x"));
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  for (size_t cursor : {size_t{32}, size_t{0x600000}, size_t{0x7FFFFFFF}, ~size_t{0}}) {
    api(h).userCursor = cursor;
    EXPECT_EQ(X_GetUserInfo(h, &pin, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
              0);
    api(h).userCursor = cursor;
    EXPECT_EQ(SSR_X_GetUserInfo(h, &pin, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
              0);
  }
}

TEST_P(UsersTest, DamagedTablesAreCutToWhatCame) {
  const uint16_t none[4] = {0, 0, 0, 0};
  struct Case {
    const char* name;
    bool textIds;
    Bytes table;
    size_t held;          // userDataLength
    std::vector<int> pins;  // enumerated
  };
  Bytes r1 = wireUser28(1, 0, "", "one", {}, 1, 0, 11);
  Bytes r2 = wireUser28(2, 0, "", "two", {}, 1, 0, 22);
  Bytes r3 = wireUser28(3, 0, "", "three", {}, 1, 0, 33);
  auto table = [](uint32_t claimed, std::initializer_list<const Bytes*> records, size_t cut) {
    Bytes t;
    putLe(t, claimed, 4);
    for (const Bytes* r : records) t.insert(t.end(), r->begin(), r->end());
    t.resize(t.size() - cut);
    return t;
  };
  Bytes s1 = wireUser72(5, 0, "", "five", 0, 1, none, "five");
  Bytes s0 = wireUser72(0, 0, "", "", 0, 0, none, "");
  Bytes s2 = wireUser72(6, 0, "", "six", 0, 1, none, "six");
  const Case cases[] = {
      {"length word claims ten records, two and a half came", false,
       table(280, {&r1, &r2, &r3}, 14), 70, {1, 2}},
      {"length word claims less than came", false, table(28, {&r1, &r2, &r3}, 0), 28, {1}},
      {"record cut at the end of a true length word", false, table(70, {&r1, &r2, &r3}, 14), 70,
       {1, 2}},
      {"shorter than a length word", false, Bytes{0x40, 0x00}, 0, {}},
      {"text-id table: a record without number is skipped, the cut one not returned", true,
       table(1000, {&s1, &s0, &s2, &s1}, 30), 258, {5, 6}},
  };
  void* h = open();
  ASSERT_NE(h, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.setUserTableBytes(c.table);
    const int read = X_ReadUserInfo(h);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(api(h).userDataLength, c.held);
    std::vector<int> pins;
    for (const auto& e : c.textIds ? enumerateSsr(h) : enumerateShort(h)) pins.push_back(e.pin);
    EXPECT_EQ(pins, c.pins);
    if (!c.textIds) {
      // The record cut at the end is never found.
      int pin2 = 33;
      EXPECT_EQ(X_QueryUserInfo(h, 3, nullptr, nullptr, nullptr, nullptr, nullptr, &pin2,
                                nullptr, nullptr),
                0);
      EXPECT_EQ(X_QueryUserByPIN2(h, 33), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Links, UsersTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
