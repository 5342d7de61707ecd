// Short messages in both record forms (72 bytes, TFT 332), their deletes,
// and the assignment of messages to users by number, second number and
// text id, against the terminal simulator (TerminalSim, its own threads).
#include "schedules_fixture.h"
#include "terminal_time.h"

namespace ovx::test {
namespace {

class Messages : public FamilyTest {
 protected:
  size_t textSize() const { return tft() ? 320 : 60; }
};
OVX_FAMILY_SUITE(Messages);

TEST_P(Messages, MessageRoundTripInTheFamilysRecord) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const std::string message = "Fire drill at ten";
  ASSERT_EQ(X_SetSMS(h, 0x1234, 253, 90, 2026, 11, 3, 9, 45, 30, message.c_str()), 1);
  Bytes record = {253, 0x34, 0x12, 90, 0, 0, 0};
  record = cat(record, le32(sim::term::encodeDeviceTime({2026, 11, 3, 9, 45, 30})));
  text(record, message, textSize());
  record.push_back(0);
  ASSERT_EQ(record.size(), tft() ? 332u : 72u);
  EXPECT_EQ(lastSent(70), record);

  int tag = 0, minutes = 0, y = 0, mo = 0, d = 0, hh = 0, mi = 0, s = 0;
  std::vector<char> out(textSize() + 8, '#');
  ASSERT_EQ(X_GetSMS(h, 0x1234, &tag, &minutes, &y, &mo, &d, &hh, &mi, &s, out.data()), 1);
  EXPECT_EQ(lastSent(71), (Bytes{0x34, 0x12}));
  EXPECT_EQ(std::vector<int>({tag, minutes, y, mo, d, hh, mi, s}),
            std::vector<int>({253, 90, 2026, 11, 3, 9, 45, 30}));
  EXPECT_EQ(std::string(out.data()), message);
  EXPECT_EQ(out[textSize()], '#');  // the field and nothing more

  // A text that fills the field exactly, and one byte more.
  const std::string full(textSize(), 'm');
  ASSERT_EQ(X_SetSMS(h, 2, 1, 1, 2026, 1, 1, 0, 0, 0, full.c_str()), 1);
  ASSERT_EQ(X_GetSMS(h, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, out.data()),
            1);
  EXPECT_EQ(std::string(out.data(), textSize()), full);
  const size_t before = sent(70).size();
  EXPECT_EQ(X_SetSMS(h, 3, 1, 1, 2026, 1, 1, 0, 0, 0, (full + "m").c_str()), 4);
  EXPECT_EQ(X_SetSMS(h, 3, 1, 1, 2026, 1, 1, 0, 0, 0, nullptr), 4);
  EXPECT_EQ(X_SetSMS(h, 65536, 1, 1, 2026, 1, 1, 0, 0, 0, "x"), 4);
  EXPECT_EQ(X_SetSMS(h, 3, 256, 1, 2026, 1, 1, 0, 0, 0, "x"), 4);
  EXPECT_EQ(X_SetSMS(h, 3, 1, 65536, 2026, 1, 1, 0, 0, 0, "x"), 4);
  EXPECT_EQ(sent(70).size(), before);

  EXPECT_EQ(X_DeleteSMS(h, 0x1234), 1);
  EXPECT_EQ(lastSent(72), (Bytes{0x34, 0x12}));
  EXPECT_EQ(X_DeleteSMS(h, 0x1234), 0);
  EXPECT_EQ(X_GetSMS(h, 0x1234, &tag, &minutes, &y, &mo, &d, &hh, &mi, &s, out.data()), -2);
  sim.ackUnknown(72);
  EXPECT_EQ(X_DeleteSMS(h, 2), -2);
}

TEST_P(Messages, UserDataByNumberAndSecondNumber) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_SetUData(h, 7, 0, 0x0102), 1);
  EXPECT_EQ(lastSent(73), (Bytes{7, 0, 0x02, 0x01}));
  EXPECT_EQ(X_DeleteUData(h, 7, 0, 0x0102), 1);
  EXPECT_EQ(lastSent(74), (Bytes{7, 0, 0x02, 0x01}));
  EXPECT_EQ(X_DeleteUData(h, 7, 0, 0x0102), 0);
  if (!tft()) {
    // pin 0: by the second number (user 8 is 12346).
    ASSERT_EQ(X_SetUData(h, 0, 12346, 3), 1);
    EXPECT_EQ(lastSent(73), (Bytes{8, 0, 3, 0}));
    EXPECT_EQ(X_DeleteUData(h, 0, 12346, 3), 1);
    EXPECT_EQ(lastSent(74), (Bytes{8, 0, 3, 0}));
    // An unknown second number sends nothing.
    const size_t before = sent(73).size();
    EXPECT_EQ(X_SetUData(h, 0, 54321, 3), 0);
    EXPECT_EQ(X_DeleteUData(h, 0, 54321, 3), 0);
    EXPECT_EQ(sent(73).size(), before);
  }
  const size_t before = sim.packets().size();
  EXPECT_EQ(X_SetUData(h, 7, 0, 65536), 4);
  EXPECT_EQ(X_SetUData(h, 70000, 0, 1), 4);
  EXPECT_EQ(X_DeleteUData(h, -1, 0, 1), 4);
  EXPECT_EQ(sim.packets().size(), before);
}

TEST_P(Messages, UserDataByTextId) {
  sim.setUserForm(sim::UserForm::Text72);
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_SetSsrUData(h, "8", 9), 1);
  EXPECT_EQ(lastSent(73), (Bytes{8, 0, 9, 0}));
  EXPECT_EQ(X_DelSsrUData(h, "8", 9), 1);
  EXPECT_EQ(lastSent(74), (Bytes{8, 0, 9, 0}));
  EXPECT_EQ(X_DelSsrUData(h, "8", 9), 0);
  const size_t sets = sent(73).size();
  EXPECT_EQ(X_SetSsrUData(h, "nobody", 9), 0);
  EXPECT_EQ(X_DelSsrUData(h, "nobody", 9), 0);
  EXPECT_EQ(X_SetSsrUData(h, std::string(25, '1').c_str(), 9), 4);
  EXPECT_EQ(X_SetSsrUData(h, nullptr, 9), 4);
  EXPECT_EQ(sent(73).size(), sets);
  EXPECT_TRUE(sent(74).size() == 2u);
}

}  // namespace
}  // namespace ovx::test
