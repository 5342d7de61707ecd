// Time zones, the zone sets of users and groups, and the group of a user, in
// both terminal families over both links: round trips through the terminal
// simulator (TerminalSim, its own threads), the bytes it received, and texts
// and numbers refused before any traffic.
#include "schedules_fixture.h"

namespace ovx::test {
namespace {

class Zones : public FamilyTest {};
OVX_FAMILY_SUITE(Zones);

const char* const kZoneText =
    "08001730"
    "08001730"
    "08301200"
    "00002359"
    "09001015"
    "00000000"
    "23592359";

Bytes zoneRecord(uint32_t zone) {
  Bytes b = le32(zone);
  const uint8_t days[7][4] = {{8, 0, 17, 30}, {8, 0, 17, 30}, {8, 30, 12, 0}, {0, 0, 23, 59},
                              {9, 0, 10, 15}, {0, 0, 0, 0},   {23, 59, 23, 59}};
  for (const auto& d : days) b.insert(b.end(), d, d + 4);
  return b;
}

TEST_P(Zones, TimeZoneRoundTripWithTheRecordTheTerminalReceived) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_SetTZInfo(h, 5, kZoneText), 1);
  EXPECT_EQ(lastSent(28), zoneRecord(5));
  char out[64];
  std::memset(out, '#', sizeof(out));
  ASSERT_EQ(X_GetTZInfo(h, 5, out), 1);
  EXPECT_EQ(std::string(out), kZoneText);
  EXPECT_EQ(out[57], '#');  // nothing past the text and its zero
  EXPECT_EQ(lastSent(27), le32(5));
  // A zone the terminal does not hold.
  EXPECT_EQ(X_GetTZInfo(h, 6, out), -2);
}

TEST_P(Zones, BadZoneTextsAreRefusedWithoutTraffic) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const std::string good = kZoneText;
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"start hour 24", "24001730" + good.substr(8)},
      {"end hour 24", good.substr(0, 48) + "00002400"},
      {"start minute 60", good.substr(0, 8) + "08601730" + good.substr(16)},
      {"end minute 60", good.substr(0, 20) + "1760" + good.substr(24)},
      {"short", good.substr(0, 55)},
      {"long", good + "0"},
      {"not a digit", good.substr(0, 30) + "x" + good.substr(31)},
      {"empty", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(X_SetTZInfo(h, 5, c.text.c_str()), 4) << c.why;
  EXPECT_EQ(X_SetTZInfo(h, 5, nullptr), 4);
  EXPECT_EQ(X_GetTZInfo(h, 5, nullptr), 4);
  EXPECT_TRUE(sent(28).empty());
  EXPECT_TRUE(sent(27).empty());
}

TEST_P(Zones, GroupZoneSetsCarryTheCountOfTheirLeadingZones) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const struct {
    int zones[3];
    uint32_t count;
    int back[3];  // what the count lets the terminal give back
  } cases[] = {
      {{5, 0, 7}, 1, {5, 0, 0}},
      {{5, 6, 0}, 2, {5, 6, 0}},
      {{5, 6, 7}, 3, {5, 6, 7}},
      {{0, 6, 7}, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(X_SetGroupTZs(h, 3, c.zones), 1);
    Bytes expected = cat(le32(3), le32(c.count));
    for (int z : c.zones) expected = cat(expected, le32(static_cast<uint32_t>(z)));
    EXPECT_EQ(lastSent(26), expected) << c.zones[0] << c.zones[1] << c.zones[2];
    int back[3] = {-9, -9, -9};
    ASSERT_EQ(X_GetGroupTZs(h, 3, back), 1);
    if (!tft()) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(back[i], c.back[i]) << i;
    } else {
      // TFT terminals answer the three zones whatever the count.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(back[i], c.zones[i]) << i;
    }
  }
  EXPECT_EQ(lastSent(25), le32(3));
  EXPECT_EQ(X_GetGroupTZs(h, 3, nullptr), 4);
}

TEST_P(Zones, UserZonesOfHisOwnAndOfHisGroup) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  // Own zones: on TFT terminals the fourth value is the flag word (1: own).
  const int own[4] = {1, 2, 3, 1};
  ASSERT_EQ(X_SetUserTZs(h, 7, own), 1);
  EXPECT_EQ(lastSent(24), cat(cat(cat(le32(7), le32(tft() ? 1 : 3)), cat(le32(1), le32(2))),
                              le32(3)));
  int zones[4] = {0, 0, 0, 0}, usesGroup = -1;
  ASSERT_EQ(X_GetUserTZs(h, 7, zones, &usesGroup), 1);
  EXPECT_EQ(usesGroup, 0);
  EXPECT_EQ(zones[0], 1);
  EXPECT_EQ(zones[1], 2);
  EXPECT_EQ(zones[2], 3);
  EXPECT_EQ(zones[3], tft() ? 1 : 0);

  // Back to the group's: the number alone; group 4 has three zones.
  ASSERT_EQ(X_SetUserGroup(h, 7, 4), 1);
  EXPECT_EQ(lastSent(22), cat(le32(7), {4}));
  int group = -1;
  ASSERT_EQ(X_GetUserGroup(h, 7, &group), 1);
  EXPECT_EQ(group, 4);
  const int groupZones[3] = {11, 12, 13};
  ASSERT_EQ(X_SetGroupTZs(h, 4, groupZones), 1);
  ASSERT_EQ(X_SetUserTZs(h, 7, nullptr), 1);
  EXPECT_EQ(lastSent(24), le32(7));
  int z[4] = {0, 0, 0, 0};
  ASSERT_EQ(X_GetUserTZs(h, 7, z, &usesGroup), 1);
  EXPECT_EQ(usesGroup, 1);
  EXPECT_EQ(z[0], 11);
  EXPECT_EQ(z[1], 12);
  EXPECT_EQ(z[2], 13);
  // The terminal's answer: the group's count -3 (non-TFT), flag 0 (TFT).
  const auto replies = sim.sentPackets();
  ASSERT_FALSE(replies.empty());
  const Bytes& last = replies.back().data;
  if (!tft())
    EXPECT_EQ(last, cat(cat(le32(static_cast<uint32_t>(-3)), le32(11)), cat(le32(12), le32(13))));
  else
    EXPECT_EQ(last, (Bytes{0, 0, 11, 0, 12, 0, 13, 0}));
  // A first zone of -1 on entry asks for the group's zones moved along.
  int moved[4] = {-1, 0, 0, 0};
  ASSERT_EQ(X_GetUserTZs(h, 7, moved, nullptr), 1);
  EXPECT_EQ(moved[0], -1);
  EXPECT_EQ(moved[1], 12);
  EXPECT_EQ(moved[2], 11);
}

TEST_P(Zones, UserNumbersAreTranslatedAndUnknownUsersGiveNothing) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  int group = -1;
  if (tft()) {
    // Through the text id: "8" is internal number 8; "99" is nobody.
    ASSERT_EQ(X_SetUserGroup(h, 8, 6), 1);
    EXPECT_EQ(lastSent(22), cat(le32(8), {6}));
    EXPECT_EQ(X_GetUserGroup(h, 99, &group), 0);
    EXPECT_EQ(X_SetUserTZs(h, 99, nullptr), 0);
  } else {
    // With a PIN width above 5 the second number names the user.
    api(h).pinWidth = 9;
    ASSERT_EQ(X_SetUserGroup(h, 12346, 6), 1);
    EXPECT_EQ(lastSent(22), cat(le32(8), {6}));
    // An unknown number is the terminal's to refuse.
    EXPECT_EQ(X_GetUserGroup(h, 99, &group), -2);
  }
  ASSERT_EQ(X_GetUserGroup(h, tft() ? 8 : 12346, &group), 1);
  EXPECT_EQ(group, 6);
  const size_t before = sent(22).size();
  for (int bad : {-1, 100, 256}) EXPECT_EQ(X_SetUserGroup(h, 8, bad), 4) << bad;
  EXPECT_EQ(X_GetUserGroup(h, 8, nullptr), 4);
  EXPECT_EQ(X_GetUserTZs(h, 8, nullptr, nullptr), 4);
  EXPECT_EQ(sent(22).size(), before);
}

}  // namespace
}  // namespace ovx::test
