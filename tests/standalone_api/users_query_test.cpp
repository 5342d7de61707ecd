// Lookups, deletes, administrator clearing, the per-user extra value, the
// choice of free internal numbers, the number translations (with the
// re-read while an enrolment runs), and the null-handle answer of every
// user function.
#include <cstring>

#include "handle_calls.h"
#include "standalone/api/api_state.h"
#include "standalone/api/api_users.h"
#include "users_fixture.h"

namespace ovx::test {
namespace {

void addShortUsers(sim::TerminalSim& s) {
  sim::TerminalUser a = simUser(1, 1001, "Ann", 14, "111", 0x0A0B0C0D);
  a.card5 = 0x0E;
  s.addUser(a);
  s.addUser(simUser(2, 1002, "Bob", 0, "", 0x0A0B0C0D));  // same four bytes, other fifth
  s.addUser(simUser(3, 0, "Cy"));
}

TEST_P(UsersTest, QueriesByNumberSecondNumberAndCard) {
  addShortUsers(sim);
  void* h = open();
  ASSERT_NE(h, nullptr);
  char name[9], password[6], card[5];
  int privilege = 0, enabled = 0, pin2 = 0, group = 0, zones[4];
  ASSERT_EQ(X_QueryUserInfo(h, 1, name, &privilege, &enabled, password, card, &pin2, &group,
                            zones),
            1);
  EXPECT_STREQ(name, "Ann");
  EXPECT_EQ(privilege, 3);
  EXPECT_STREQ(password, "111");
  EXPECT_EQ(pin2, 1001);
  pin2 = 1002;
  ASSERT_EQ(X_QueryUserInfo(h, 0, name, nullptr, nullptr, nullptr, nullptr, &pin2, nullptr,
                            nullptr),
            1);
  EXPECT_STREQ(name, "Bob");
  EXPECT_EQ(X_QueryUserInfo(h, 99, name, nullptr, nullptr, nullptr, nullptr, &pin2, nullptr,
                            nullptr),
            0);
  EXPECT_EQ(X_QueryUserInfo(h, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr),
            4);

  EXPECT_EQ(X_QueryUserByPIN2(h, 1002), 2);
  EXPECT_EQ(X_QueryUserByPIN2(h, 5), 0);
  EXPECT_EQ(X_GetUserID(h, 1001), 1);
  EXPECT_EQ(X_GetUserID(h, 4242), -1);
  EXPECT_EQ(X_GetUserPIN2(h, 2), 1002);
  EXPECT_EQ(X_GetUserPIN2(h, 77), -1);
  const char cardA[5] = {0x0D, 0x0C, 0x0B, 0x0A, 0x0E}, cardB[5] = {0x0D, 0x0C, 0x0B, 0x0A, 0};
  const char cardNone[5] = {1, 1, 1, 1, 1};
  EXPECT_EQ(X_QueryUserByCard(h, cardA), 1);
  EXPECT_EQ(X_QueryUserByCard(h, cardB), 2);
  EXPECT_EQ(X_QueryUserByCard(h, cardNone), 0);
  EXPECT_EQ(X_QueryUserByCard(h, nullptr), 4);
}

TEST_P(UsersTest, TextIdQueryKeepsToTheCallersFields) {
  sim.setUserForm(sim::UserForm::Text72);
  sim::TerminalUser u = simUser(8, 0, "Name", 6, "12345678", 99, "ID-8");
  u.zones[2] = 7;
  sim.addUser(u);
  void* h = open();
  ASSERT_NE(h, nullptr);
  char name[25];
  char password[8 + 4];
  std::memset(password, 'z', sizeof(password));
  int privilege = 0, enabled = 0, card = 0, group = 0, zones[4], pin = 0;
  ASSERT_EQ(SSR_X_QueryUserInfo(h, "ID-8", name, &privilege, &enabled, password, &card, &group,
                                zones, &pin),
            1);
  EXPECT_EQ(pin, 8);
  EXPECT_STREQ(name, "Name");
  EXPECT_EQ(privilege, 2);
  EXPECT_EQ(card, 99);
  EXPECT_EQ(zones[2], 7);
  // Eight password bytes fill the 8-byte output: nothing after it is written.
  EXPECT_EQ(std::string(password, 8), "12345678");
  EXPECT_EQ(std::string(password + 8, 4), "zzzz");
  EXPECT_EQ(SSR_X_QueryUserInfo(h, "ID-9", name, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &pin),
            0);
  EXPECT_EQ(SSR_X_QueryUserInfo(h, std::string(25, 'x').c_str(), name, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, &pin),
            4);
}

TEST_P(UsersTest, Deletes) {
  addShortUsers(sim);
  void* h = open();
  ASSERT_NE(h, nullptr);
  // pinWidth 5 or less: the number is the PIN itself.
  ASSERT_EQ(X_DelUser(h, 3), 1);
  ASSERT_EQ(received(18).size(), 1u);
  EXPECT_EQ(received(18)[0].data, (Bytes{3, 0}));
  EXPECT_EQ(simUserOf(3), nullptr);
  // Wider numbers go through the second number.
  api(h).pinWidth = 9;
  ASSERT_EQ(X_DelUser(h, 1002), 1);
  EXPECT_EQ(received(18)[1].data, (Bytes{2, 0}));
  EXPECT_EQ(X_DelUser(h, 1002), 0);  // the terminal has no such user any more
  sim.ackUnknown(18);
  EXPECT_EQ(X_DelUser(h, 1), -2);
  sim.ackUnknown(18, false);

  sim.setUserForm(sim::UserForm::Text72);
  sim.addUser(simUser(20, 0, "T", 0, "", 0, "T-20"));
  sim.addUser(simUser(21, 0, "U", 0, "", 0, "T-21"));
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  sim.clearPackets();
  ASSERT_EQ(SSR_X_DelUser(h, "T-20"), 1);
  ASSERT_EQ(received(18).size(), 1u);
  EXPECT_EQ(received(18)[0].data, (Bytes{20, 0}));
  // An unknown id deletes nobody, even after a free number was handed out.
  ASSERT_NE(ovx::SSR_QueryFreeUserID(api(h), "new"), 0);
  EXPECT_EQ(SSR_X_DelUser(h, "T-99"), 0);
  EXPECT_EQ(received(18).size(), 1u);

  ASSERT_EQ(SSR_X_DelUserExt(h, "T-21"), 1);
  Bytes id;
  putField(id, "T-21", 24);
  ASSERT_EQ(received(133).size(), 1u);
  EXPECT_EQ(received(133)[0].data, id);
  EXPECT_EQ(SSR_X_DelUserExt(h, "T-21"), 0);  // not found: 0
  sim.ackError(133, 1);                         // refused for another reason: -2
  EXPECT_EQ(SSR_X_DelUserExt(h, "T-21"), -2);
}

TEST_P(UsersTest, ClearAdministratorsDropsTheCache) {
  addShortUsers(sim);
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  ASSERT_EQ(X_ClearAdministrators(h), 1);
  ASSERT_EQ(received(20).size(), 1u);
  EXPECT_TRUE(received(20)[0].data.empty());
  EXPECT_EQ(api(h).userCapacity(), 0u);
  EXPECT_EQ(simUserOf(1)->privilege, 0);
  int privilege = -5, pin2 = 0;
  ASSERT_EQ(X_QueryUserInfo(h, 1, nullptr, &privilege, nullptr, nullptr, nullptr, &pin2, nullptr,
                            nullptr),
            1);
  EXPECT_EQ(privilege, 0);
  sim.ackError(20, 1);
  EXPECT_EQ(X_ClearAdministrators(h), -2);
  EXPECT_NE(api(h).userCapacity(), 0u);  // kept when refused
}

TEST_P(UsersTest, ExtraValuePerUser) {
  addShortUsers(sim);
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_SetUserInfoEx(h, 2, 0, 0x1A7), 1);
  Bytes expected(24, 0);
  expected[0] = 2;
  expected[2] = 0xA7;
  ASSERT_EQ(received(79).size(), 1u);
  EXPECT_EQ(received(79)[0].data, expected);
  int value = 0;
  ASSERT_EQ(X_GetUserInfoEx(h, 0, 1002, &value), 1);  // by the second number
  EXPECT_EQ(value, 0xA7);
  EXPECT_EQ(received(80).back().data, (Bytes{2, 0}));
  EXPECT_EQ(X_SetUserInfoEx(h, 0, 5555, 1), 0);  // nobody has that number: nothing sent
  EXPECT_EQ(received(79).size(), 1u);
  EXPECT_EQ(X_GetUserInfoEx(h, 0, 5555, &value), 0);
  EXPECT_EQ(X_DeleteUserInfoEx(h, 0, 1002), 1);
  EXPECT_EQ(received(81).back().data, (Bytes{2, 0}));
  EXPECT_EQ(X_GetUserInfoEx(h, 2, 0, &value), -2);  // the terminal has none any more
  EXPECT_EQ(X_DeleteUserInfoEx(h, 0, 5555), 0);
  EXPECT_EQ(X_DeleteUserInfoEx(h, 0x10002, 0), -2);  // low 16 bits: PIN 2, already gone

  // TFT terminals find the user by the number as a text id.
  sim.setUserForm(sim::UserForm::Text72);
  sim.addUser(simUser(40, 0, "Tft", 0, "", 0, "4711"));
  api(h).isTFT = 1;
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  ASSERT_EQ(X_SetUserInfoEx(h, 4711, 0, 9), 1);
  EXPECT_EQ(received(79).back().data[0], 40);
  ASSERT_EQ(X_GetUserInfoEx(h, 0, 4711, &value), 1);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(X_SetUserInfoEx(h, 4712, 0, 9), 0);
}

TEST_P(UsersTest, FreeInternalNumbers) {
  addShortUsers(sim);
  void* h = open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ovx::QueryFreeUserID(api(h), 7), 7);
  EXPECT_EQ(ovx::QueryFreeUserID(api(h), 2), 4);  // 1-3 taken
  EXPECT_EQ(ovx::QueryFreeUserID(api(h), 0), 4);
  EXPECT_EQ(ovx::QueryFreeUserID(api(h), 0xFFFF), 4);
  api(h).batchMode = 1;
  ASSERT_EQ(X_SetUserInfo(h, 0, "b", 0, 1, nullptr, nullptr, 4, 1, nullptr), 1);
  EXPECT_EQ(ovx::QueryFreeUserID(api(h), 4), 5);  // the batch's users count
  api(h).batchMode = 0;

  // Text ids: distinct numbers over successive calls, before any write.
  sim.setUserForm(sim::UserForm::Text72);
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  const int first = ovx::SSR_QueryFreeUserID(api(h), "a");
  const int second = ovx::SSR_QueryFreeUserID(api(h), "b");
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 5);
  EXPECT_EQ(api(h).lastFreeSsrId, 5);
  // The text-id lookup of an unknown id answers the last number handed out.
  EXPECT_EQ(ovx::ssrUserPin(api(h), "unknown"), 5);
  EXPECT_EQ(ovx::ssrKnownUserPin(api(h), "unknown"), -1);
  // An empty table counts up from the last number.
  sim.setUserTableBytes({0, 0, 0, 0});
  ASSERT_EQ(X_ReadUserInfo(h), 1);
  EXPECT_EQ(ovx::SSR_QueryFreeUserID(api(h), "c"), 6);
  EXPECT_EQ(ovx::SSR_QueryFreeUserID(api(h), "d"), 7);
}

TEST_P(UsersTest, NumberTranslations) {
  addShortUsers(sim);
  void* h = open();
  ASSERT_NE(h, nullptr);
  struct Case {
    const char* firmware;
    int pinWidth, value, pin1;
  };
  const Case cases[] = {
      {kOldFirmware, 9, 1001, 1001},  // old firmware: the number is the PIN
      {kNewFirmware, 5, 1001, 1001},  // narrow numbers in range: the same
      {kNewFirmware, 5, 70000, 70000},
      {kNewFirmware, 9, 1001, 1},
      {kNewFirmware, 9, 1002, 2},
      {kNewFirmware, 9, 999, 999},  // unknown: as given
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::strncpy(api(h).firmwareVersion, c.firmware, sizeof(api(h).firmwareVersion) - 1);
    api(h).pinWidth = c.pinWidth;
    EXPECT_EQ(ovx::GetPIN1(api(h), c.value), c.pin1);
  }
  EXPECT_EQ(ovx::GetPIN2(api(h), 1), 1001);
  EXPECT_EQ(ovx::GetPIN2(api(h), 3), 3);  // no second number: the PIN
  EXPECT_EQ(ovx::GetPIN2(api(h), 50), 50);

  // While an enrolment runs, every translation reads the table again.
  sim.addUser(simUser(9, 9009, "Late"));
  EXPECT_EQ(ovx::GetPIN1(api(h), 9009), 9009);  // not in the cached table
  const size_t reads = received(1503).size();
  gIsEnroll.store(1);
  EXPECT_EQ(ovx::GetPIN1(api(h), 9009), 9);
  EXPECT_EQ(ovx::GetPIN1(api(h), 9009), 9);
  EXPECT_GE(received(1503).size(), reads + 2);
  gIsEnroll.store(0);
}

TEST_F(ApiSimTest, EveryUserFunctionRefusesNullUnknownAndClosedHandles) {
  static char text[64];
  static int n[4];
  const std::vector<HandleCall> calls = {
      {"X_ReadUserInfo", [](void* h) { return X_ReadUserInfo(h); }},
      {"X_GetUserInfo",
       [](void* h) { return X_GetUserInfo(h, n, text, n, n, text, text, n, n, n); }},
      {"X_QueryUserInfo",
       [](void* h) { return X_QueryUserInfo(h, 1, text, n, n, text, text, n, n, n); }},
      {"X_SetUserInfo",
       [](void* h) { return X_SetUserInfo(h, 1, "a", 0, 1, "", nullptr, 0, 1, nullptr); }},
      {"X_SetUserInfo(65535)",
       [](void* h) { return X_SetUserInfo(h, 65535, "a", 0, 1, "", nullptr, 0, 1, nullptr); }},
      {"X_DelUser", [](void* h) { return X_DelUser(h, 1); }},
      {"X_GetUserID", [](void* h) { return X_GetUserID(h, 1); }},
      {"X_GetUserPIN2", [](void* h) { return X_GetUserPIN2(h, 1); }},
      {"X_QueryUserByPIN2", [](void* h) { return X_QueryUserByPIN2(h, 1); }},
      {"X_QueryUserByCard", [](void* h) { return X_QueryUserByCard(h, "12345"); }},
      {"X_ClearAdministrators", [](void* h) { return X_ClearAdministrators(h); }},
      {"X_SetUserInfoEx", [](void* h) { return X_SetUserInfoEx(h, 1, 0, 1); }},
      {"X_GetUserInfoEx", [](void* h) { return X_GetUserInfoEx(h, 1, 0, n); }},
      {"X_DeleteUserInfoEx", [](void* h) { return X_DeleteUserInfoEx(h, 1, 0); }},
      {"SSR_X_GetUserInfo",
       [](void* h) { return SSR_X_GetUserInfo(h, n, text, text, n, n, text, n, n, n); }},
      {"SSR_X_QueryUserInfo",
       [](void* h) { return SSR_X_QueryUserInfo(h, "1", text, n, n, text, n, n, n, n); }},
      {"SSR_X_SetUserInfo",
       [](void* h) { return SSR_X_SetUserInfo(h, "1", "a", 0, 1, "", nullptr, 1, nullptr); }},
      {"SSR_X_DelUser", [](void* h) { return SSR_X_DelUser(h, "1"); }},
      {"SSR_X_DelUserExt", [](void* h) { return SSR_X_DelUserExt(h, "1"); }},
  };
  void* closed = connect(Net::Tcp);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(X_Close(closed), 1);
  expectDeadHandlesRefused(calls, closed, sim);
}

INSTANTIATE_TEST_SUITE_P(Links, UsersTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
