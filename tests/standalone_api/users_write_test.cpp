// Writing users: the 28-byte, old 17-byte and 72-byte records byte for
// byte as the terminal received them, existing and new users, privilege
// and time-zone packing, refused arguments, the cache after a write, and
// the entries of a batch update.
#include <cstring>

#include "standalone/api/api_users.h"
#include "users_fixture.h"

namespace ovx::test {
namespace {

int setUser(void* h, int pin, const char* name, int privilege, int enabled, const char* password,
            const char* card, int pin2, int group, const int* zones) {
  return X_SetUserInfo(h, pin, name, privilege, enabled, password, card, pin2, group, zones);
}

TEST_P(UsersTest, NewUserGoesOutAsTheRecordAndJoinsTheCache) {
  sim.addUser(simUser(1, 1001, "Ann"));
  void* h = open();
  ASSERT_NE(h, nullptr);
  const char card[5] = {1, 2, 3, 4, 5};
  const int zones[3] = {1, 2, 63};
  // pin 0: a new user under the user number, which is free.
  ASSERT_EQ(setUser(h, 0, "Zed", 3, 0, "pw", card, 5000, 0x1F, zones), 1);
  ASSERT_EQ(userWrites().size(), 1u);
  EXPECT_EQ(userWrites()[0],
            wireUser28(5000, 15, "pw", "Zed", {1, 2, 3, 4, 5}, 0x0F | 0x80 | 0x30, 0xF081, 5000));
  const sim::TerminalUser* stored = simUserOf(5000);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->name, "Zed");
  // The cache holds it without a new download.
  const size_t reads = received(1503).size();
  EXPECT_EQ(api(h).userDataLength, 2u * 28);
  EXPECT_EQ(X_QueryUserByPIN2(h, 5000), 5000);
  EXPECT_EQ(received(1503).size(), reads);

  // A user number above the internal range gets the lowest free number.
  ASSERT_EQ(setUser(h, 0, "Big", 0, 1, nullptr, nullptr, 123456789, 1, nullptr), 1);
  EXPECT_EQ(userWrites()[1], wireUser28(2, 0, "", "Big", {}, 1, 0, 123456789));
  EXPECT_EQ(X_GetUserID(h, 123456789), 2);
}

TEST_P(UsersTest, ExistingUsersKeepTheirNumbers) {
  sim.addUser(simUser(3, 3003, "Old"));
  sim.addUser(simUser(4, 0, "NoPin2"));
  void* h = open();
  ASSERT_NE(h, nullptr);
  // Found by PIN with pin2 0: the existing second number stays.
  ASSERT_EQ(setUser(h, 3, "New", 0, 1, nullptr, nullptr, 0, 1, nullptr), 1);
  EXPECT_EQ(userWrites().back(), wireUser28(3, 0, "", "New", {}, 1, 0, 3003));
  // ... or the PIN when it has none.
  ASSERT_EQ(setUser(h, 4, "Four", 0, 1, nullptr, nullptr, 0, 1, nullptr), 1);
  EXPECT_EQ(userWrites().back(), wireUser28(4, 0, "", "Four", {}, 1, 0, 4));
  // Found by second number (pin 0): its PIN.
  ASSERT_EQ(setUser(h, 0, "Again", 1, 1, nullptr, nullptr, 3003, 2, nullptr), 1);
  EXPECT_EQ(userWrites().back(), wireUser28(3, 2, "", "Again", {}, 2, 0, 3003));
  // Both numbers given: written as they are; the cache keeps one record per PIN.
  ASSERT_EQ(setUser(h, 4, "Both", 0, 1, nullptr, nullptr, 4444, 1, nullptr), 1);
  EXPECT_EQ(userWrites().back(), wireUser28(4, 0, "", "Both", {}, 1, 0, 4444));
  EXPECT_EQ(api(h).userDataLength, 2u * 28);
  char name[9] = {};
  int pin2 = 0;
  ASSERT_EQ(X_QueryUserInfo(h, 3, name, nullptr, nullptr, nullptr, nullptr, &pin2, nullptr,
                            nullptr),
            1);
  EXPECT_STREQ(name, "Again");
  EXPECT_EQ(X_GetUserPIN2(h, 4), 4444);
}

TEST_P(UsersTest, PrivilegeAndTimeZonePacking) {
  struct Privilege {
    int level, enabled, raw;
    uint8_t byte;
  };
  const Privilege privileges[] = {{1, 1, 0, 2},  {2, 1, 0, 6},     {3, 0, 0, 15}, {0, 0, 0, 1},
                                  {5, 1, 0, 5},  {0x104, 1, 0, 4}, {3, 1, 1, 3},  {14, 0, 1, 15},
                                  {0, 1, 1, 0}};
  void* h = open();
  ASSERT_NE(h, nullptr);
  for (const Privilege& p : privileges) {
    api(h).rawPrivilege = p.raw;
    ASSERT_EQ(setUser(h, 10, nullptr, p.level, p.enabled, nullptr, nullptr, 10, 1, nullptr), 1);
    EXPECT_EQ(userWrites().back()[2], p.byte) << p.level << "/" << p.enabled << "/" << p.raw;
  }
  api(h).rawPrivilege = 0;
  // Writing level 3 disabled and reading it back.
  int level = 0, enabled = 1;
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  int pin2 = 0;
  api(h).rawPrivilege = 1;
  ASSERT_EQ(setUser(h, 10, nullptr, 15, 0, nullptr, nullptr, 10, 1, nullptr), 1);
  api(h).rawPrivilege = 0;
  ASSERT_EQ(X_QueryUserInfo(h, 10, nullptr, &level, &enabled, nullptr, nullptr, &pin2, nullptr,
                            nullptr),
            1);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(enabled, 0);

  struct Zones {
    const char* name;
    std::vector<int> zones;  // empty: null list
    uint8_t byte21;
    uint16_t word;
    std::vector<int> back;
  };
  const Zones cases[] = {
      {"three zones", {1, 2, 63}, 0x05 | 0x80 | 0x30, 0xF081, {1, 2, 63, 0}},
      {"one zone", {5, 0, 9}, 0x05 | 0x80, 5, {5, 0, 0}},
      {"the list ends at once", {0, 7, 7}, 0x05 | 0x80, 0, {0, 0, 0}},
      {"none of his own", {-1, 3, 3}, 0x05, 0, {-1}},
      {"no list", {}, 0x05, 0, {-1}},
  };
  for (const Zones& z : cases) {
    SCOPED_TRACE(z.name);
    ASSERT_EQ(setUser(h, 20, "tz", 0, 1, nullptr, nullptr, 20, 5,
                      z.zones.empty() ? nullptr : z.zones.data()),
              1);
    const Bytes w = userWrites().back();
    EXPECT_EQ(w[21], z.byte21);
    EXPECT_EQ(w[22] | (w[23] << 8), z.word);
    int back[4] = {99, 99, 99, 99};
    int group = 0;
    ASSERT_EQ(X_QueryUserInfo(h, 20, nullptr, nullptr, nullptr, nullptr, nullptr, &pin2, &group,
                              back),
              1);
    EXPECT_EQ(group, 5);
    EXPECT_EQ(std::vector<int>(back, back + z.back.size()), z.back);
  }
}

TEST_P(UsersTest, RefusedArgumentsSendNothing) {
  sim.setUserForm(sim::UserForm::Text72);
  void* h = open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(setUser(h, 65535, "x", 0, 1, nullptr, nullptr, 0, 1, nullptr), -10);
  EXPECT_EQ(setUser(h, -1, "x", 0, 1, nullptr, nullptr, 0, 1, nullptr), -10);
  EXPECT_EQ(setUser(h, 5, "ninechars", 0, 1, nullptr, nullptr, 0, 1, nullptr), 4);
  EXPECT_EQ(setUser(h, 5, "x", 0, 1, "sixchr", nullptr, 0, 1, nullptr), 4);
  const std::string id25(25, 'i'), name25(25, 'n');
  EXPECT_EQ(SSR_X_SetUserInfo(h, id25.c_str(), "x", 0, 1, nullptr, nullptr, 1, nullptr), 4);
  EXPECT_EQ(SSR_X_SetUserInfo(h, "id", name25.c_str(), 0, 1, nullptr, nullptr, 1, nullptr), 4);
  EXPECT_EQ(SSR_X_SetUserInfo(h, "id", "x", 0, 1, "ninechars", nullptr, 1, nullptr), 4);
  EXPECT_EQ(SSR_X_SetUserInfo(h, nullptr, "x", 0, 1, nullptr, nullptr, 1, nullptr), 4);
  EXPECT_EQ(SSR_X_DelUser(h, id25.c_str()), 4);
  EXPECT_EQ(SSR_X_DelUserExt(h, id25.c_str()), 4);
  EXPECT_TRUE(userWrites().empty());
  EXPECT_TRUE(received(18).empty());
  EXPECT_TRUE(received(133).empty());
  // The fields' full widths are taken.
  const std::string id24(24, 'i'), name24(24, 'n');
  ASSERT_EQ(SSR_X_SetUserInfo(h, id24.c_str(), name24.c_str(), 0, 1, "8chars!!", nullptr, 1,
                              nullptr),
            1);
  const uint16_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(userWrites().back(), wireUser72(1, 0, "8chars!!", name24, 0, 1, none, id24));
}

TEST_P(UsersTest, OldFirmwareWritesTheShortRecordAndDropsTheCache) {
  sim.setUserForm(sim::UserForm::Old16);
  sim.addUser(simUser(2, 0, "Two"));
  void* h = openWith(kOldFirmware);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  ASSERT_NE(api(h).userCapacity(), 0u);
  ASSERT_EQ(setUser(h, 2, "Deux", 2, 0, "123", nullptr, 0, 1, nullptr), 1);
  ASSERT_EQ(userWrites().size(), 1u);
  EXPECT_EQ(userWrites()[0], wireOldUpload(2, "Deux", "123", 7, 0));
  EXPECT_EQ(api(h).userCapacity(), 0u);
  EXPECT_EQ(api(h).userDataLength, 0u);
  EXPECT_EQ(simUserOf(2)->name, "Deux");
  // Without the second number and card of later firmware.
  EXPECT_EQ(X_GetUserID(h, 2), -2);
  EXPECT_EQ(X_GetUserPIN2(h, 2), -2);
  EXPECT_EQ(X_QueryUserByCard(h, "\0\0\0\0\0"), 0);
  EXPECT_EQ(X_QueryUserByPIN2(h, 2), 0);
}

TEST_P(UsersTest, TextIdUsersNewAndExisting) {
  sim.setUserForm(sim::UserForm::Text72);
  sim.addUser(simUser(1, 0, "One", 0, "", 0, "U-1"));
  void* h = open();
  ASSERT_NE(h, nullptr);
  const int card = 0x01020304;
  const int zones[4] = {1, 0x12345, 3, 4};
  ASSERT_EQ(SSR_X_SetUserInfo(h, "U-2", "Two", 2, 1, "pw", &card, 0x107, zones), 1);
  const uint16_t packed[4] = {1, 0x2345, 3, 4};
  // The lowest number not held; group and zones cut to their fields.
  EXPECT_EQ(userWrites().back(), wireUser72(2, 6, "pw", "Two", 0x01020304, 7, packed, "U-2"));
  EXPECT_EQ(simUserOf(2)->userId, "U-2");
  // An existing id keeps its number and replaces its cached record.
  ASSERT_EQ(SSR_X_SetUserInfo(h, "U-1", "Uno", 0, 0, nullptr, nullptr, 1, nullptr), 1);
  const uint16_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(userWrites().back(), wireUser72(1, 1, "", "Uno", 0, 1, none, "U-1"));
  EXPECT_EQ(api(h).userDataLength, 2u * 72);
  char name[25] = {};
  int pin = 0;
  ASSERT_EQ(SSR_X_QueryUserInfo(h, "U-1", name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &pin),
            1);
  EXPECT_STREQ(name, "Uno");
  EXPECT_EQ(pin, 1);
  // A refused write is -2 and leaves the cache as it was.
  sim.ackError(8, 1);
  EXPECT_EQ(SSR_X_SetUserInfo(h, "U-3", "Three", 0, 1, nullptr, nullptr, 1, nullptr), -2);
  EXPECT_EQ(api(h).userDataLength, 2u * 72);
  sim.ackError(8, 1);
  EXPECT_EQ(setUser(h, 9, "x", 0, 1, nullptr, nullptr, 9, 1, nullptr), -2);
}

TEST_P(UsersTest, BatchModeCollectsEntriesInsteadOfSending) {
  sim.addUser(simUser(1, 1001, "Ann"));
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  api(h).batchMode = 1;
  api(h).pinWidth = 9;
  // A new user: into the users added and the user stream.
  ASSERT_EQ(setUser(h, 0, "New", 0, 1, nullptr, nullptr, 77, 1, nullptr), 1);
  const Bytes record = wireUser28(77, 0, "", "New", {}, 1, 0, 77);
  EXPECT_EQ(api(h).batchAddedUsers.length, 28u);
  EXPECT_EQ(Bytes(api(h).batchAddedUsers.bytes.begin() + 4, api(h).batchAddedUsers.bytes.begin() + 32),
            record);
  Bytes entry{2};
  entry.insert(entry.end(), record.begin(), record.end());
  EXPECT_EQ(Bytes(api(h).batchUserStream.bytes.begin(),
                  api(h).batchUserStream.bytes.begin() + api(h).batchUserStream.length),
            entry);
  // Found again among the users added: the same number, not added twice.
  ASSERT_EQ(setUser(h, 0, "New2", 0, 1, nullptr, nullptr, 77, 1, nullptr), 1);
  EXPECT_EQ(api(h).batchAddedUsers.length, 28u);
  EXPECT_EQ(api(h).batchUserStream.length, 2u * 29);
  EXPECT_EQ(ovx::GetPIN1(api(h), 77), 77);
  EXPECT_EQ(api(h).userDataLength, 28u);  // the cached table is not touched

  // A delete: 29 bytes to the user stream, 8 to the template stream.
  ASSERT_EQ(X_DelUser(h, 1001), 1);
  Bytes del(29, 0);
  del[1] = 1;
  EXPECT_EQ(Bytes(api(h).batchUserStream.bytes.begin() + 58,
                  api(h).batchUserStream.bytes.begin() + api(h).batchUserStream.length),
            del);
  EXPECT_EQ(Bytes(api(h).batchTemplateStream.bytes.begin(),
                  api(h).batchTemplateStream.bytes.begin() + api(h).batchTemplateStream.length),
            (Bytes{0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(userWrites().empty());
  EXPECT_TRUE(received(18).empty());
}

TEST_P(UsersTest, BatchModeTextIdEntries) {
  sim.setUserForm(sim::UserForm::Text72);
  sim.addUser(simUser(3, 0, "Three", 0, "", 0, "T-3"));
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  api(h).batchMode = 1;
  ASSERT_EQ(SSR_X_SetUserInfo(h, "T-9", "Nine", 0, 1, nullptr, nullptr, 1, nullptr), 1);
  ApiStream& users = api(h).batchUserStream;
  ASSERT_EQ(users.length, 73u);
  EXPECT_EQ(users.bytes[0], 2);
  const uint16_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(Bytes(users.bytes.begin() + 1, users.bytes.begin() + 73),
            wireUser72(1, 0, "", "Nine", 0, 1, none, "T-9"));
  // In batch mode the cache still learns the user.
  EXPECT_EQ(api(h).userDataLength, 2u * 72);

  ASSERT_EQ(SSR_X_DelUser(h, "T-3"), 1);
  EXPECT_EQ(Bytes(users.bytes.begin() + 73, users.bytes.begin() + users.length),
            (Bytes{0, 3, 0, 0, 0}));
  ApiStream& prints = api(h).batchTemplateStream;
  EXPECT_EQ(Bytes(prints.bytes.begin(), prints.bytes.begin() + prints.length),
            (Bytes{0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_EQ(SSR_X_DelUserExt(h, "T-9"), 1);
  EXPECT_EQ(users.length, 73u + 5 + 5);
  EXPECT_EQ(prints.length, 8u + 30);
  Bytes byId{0};
  putField(byId, "T-9", 24);
  byId.insert(byId.end(), 5, 0xFF);
  EXPECT_EQ(Bytes(prints.bytes.begin() + 8, prints.bytes.begin() + 38), byId);
  // An id nobody has deletes nobody.
  EXPECT_EQ(SSR_X_DelUser(h, "nobody"), 0);
  EXPECT_TRUE(userWrites().empty());
  EXPECT_TRUE(received(133).empty());
}

INSTANTIATE_TEST_SUITE_P(Links, UsersTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
