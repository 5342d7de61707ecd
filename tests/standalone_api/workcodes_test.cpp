// Work codes in both forms against the terminal simulator (TerminalSim, its
// own threads): the records the terminal received, round trips,
// deletes of present and missing codes, and values that do not fit refused
// without traffic.
#include "schedules_fixture.h"

namespace ovx::test {
namespace {

class WorkCodes : public FamilyTest {};
OVX_FAMILY_SUITE(WorkCodes);

TEST_P(WorkCodes, ShortFormRoundTripAndDelete) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_SetWorkCode(h, 513, 0x7A6B5C4D), 1);
  EXPECT_EQ(lastSent(82), cat(le32(513), le32(0x7A6B5C4D)));
  int code = 0;
  ASSERT_EQ(X_GetWorkCode(h, 513, &code), 1);
  EXPECT_EQ(lastSent(83), (Bytes{0x01, 0x02}));
  EXPECT_EQ(code, 0x7A6B5C4D);
  EXPECT_EQ(X_GetWorkCode(h, 514, &code), -2);
  EXPECT_EQ(X_DeleteWorkCode(h, 513), 1);
  EXPECT_EQ(lastSent(84), (Bytes{0x01, 0x02}));
  EXPECT_EQ(X_DeleteWorkCode(h, 513), 0);
  sim.ackUnknown(84);
  EXPECT_EQ(X_DeleteWorkCode(h, 513), -2);
  sim.ackUnknown(84, false);

  const size_t before = sim.packets().size();
  EXPECT_EQ(X_SetWorkCode(h, 65536, 1), 4);
  EXPECT_EQ(X_SetWorkCode(h, -1, 1), 4);
  EXPECT_EQ(X_GetWorkCode(h, 65536, &code), 4);
  EXPECT_EQ(X_GetWorkCode(h, 1, nullptr), 4);
  EXPECT_EQ(X_DeleteWorkCode(h, 70000), 4);
  EXPECT_EQ(sim.packets().size(), before);
}

TEST_P(WorkCodes, TextFormRoundTripAndDelete) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const std::string name = "Maintenance shift work A";  // 24 bytes, no room for a zero
  ASSERT_EQ(name.size(), 24u);
  ASSERT_EQ(X_SSR_SetWorkCode(h, 987654321, name.c_str()), 1);
  Bytes record = {0, 0};
  text(record, "987654321", 9);
  text(record, name, 24);
  record.push_back(0);
  EXPECT_EQ(lastSent(82), record);
  char out[32];
  std::memset(out, '#', sizeof(out));
  ASSERT_EQ(X_SSR_GetWorkCode(h, 987654321, out), 1);
  Bytes read = {0};
  text(read, "987654321", 9);
  EXPECT_EQ(lastSent(83), read);
  EXPECT_EQ(std::string(out), name);
  EXPECT_EQ(out[25], '#');

  ASSERT_EQ(X_SSR_SetWorkCode(h, 42, "Site"), 1);
  ASSERT_EQ(X_SSR_GetWorkCode(h, 42, out), 1);
  EXPECT_STREQ(out, "Site");
  EXPECT_EQ(X_SSR_GetWorkCode(h, 43, out), -2);
  EXPECT_EQ(X_SSR_DeleteWorkCode(h, 42), 1);
  Bytes del;
  text(del, "42", 9);
  EXPECT_EQ(lastSent(84), del);
  EXPECT_EQ(X_SSR_DeleteWorkCode(h, 42), 0);
  // The short form is another table.
  EXPECT_EQ(X_DeleteWorkCode(h, 42), 0);

  const size_t before = sim.packets().size();
  EXPECT_EQ(X_SSR_SetWorkCode(h, 1, std::string(25, 'n').c_str()), 4);
  EXPECT_EQ(X_SSR_SetWorkCode(h, 1000000000, "x"), 4);
  EXPECT_EQ(X_SSR_SetWorkCode(h, -1, "x"), 4);
  EXPECT_EQ(X_SSR_GetWorkCode(h, 1, nullptr), 4);
  EXPECT_EQ(X_SSR_GetWorkCode(h, 1000000000, out), 4);
  EXPECT_EQ(X_SSR_DeleteWorkCode(h, 1000000000), 4);
  EXPECT_EQ(sim.packets().size(), before);
}

}  // namespace
}  // namespace ovx::test
