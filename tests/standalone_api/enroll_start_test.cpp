// Enrolment and verification started on the terminal: the request forms
// by PIN width and terminal class, the terminal's reason when it refuses
// (an unknown user, a bad finger), and the process-wide enrolment mark
// that wide user numbers set and any close clears.
#include <functional>
#include <vector>

#include "api_fixture.h"
#include "standalone/api/api_state.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

class EnrollTest : public ApiSimTest {
 protected:
  void SetUp() override {
    ApiSimTest::SetUp();
    sim::TerminalUser u;
    u.pin = 7;
    u.pin2 = 123456;
    u.userId = "A-17";
    sim.addUser(u);
    gIsEnroll.store(0);
  }
  // A handle whose PIN width was read from a terminal of `width`.
  void* openWidth(int width, sim::TerminalKind kind = sim::TerminalKind::Mono) {
    sim.setTerminalClass(kind);
    sim.setPinWidth(width);
    void* h = connect(Net::Tcp);
    int got = 0;
    EXPECT_EQ(X_GetPINWidth(h, &got), 1);
    EXPECT_EQ(got, width);
    return h;
  }
};

struct EnrollCase {
  const char* name;
  int width;
  sim::TerminalKind kind;
  std::function<int(void*)> call;
  uint16_t command;
  Bytes data;
  int result;  // 1, or the terminal's reason
  int marked;  // gIsEnroll afterwards
};

TEST_F(EnrollTest, RequestFormsResultsAndTheEnrolmentMark) {
  using K = sim::TerminalKind;
  const EnrollCase cases[] = {
      {"narrow", 5, K::Mono, [](void* h) { return X_StartEnroll(h, 7, 3); }, 61, {7, 0, 3}, 1, 0},
      {"wide",
       9,
       K::Mono,
       [](void* h) { return X_StartEnroll(h, 123456, 3); },
       61,
       {0x40, 0xE2, 0x01, 0x00, 3},
       1,
       1},
      {"wide unknown user",
       9,
       K::Mono,
       [](void* h) { return X_StartEnroll(h, 99, 1); },
       61,
       {99, 0, 0, 0, 1},
       2,
       1},
      {"narrow bad finger",
       5,
       K::Mono,
       [](void* h) { return X_StartEnroll(h, 7, 12); },
       61,
       {7, 0, 12},
       4,
       0},
      {"Ex narrow",
       5,
       K::Mono,
       [](void* h) { return X_StartEnrollEx(h, "7", 2, 1); },
       61,
       {7, 0, 2, 1},
       1,
       0},
      {"Ex wide",
       9,
       K::Mono,
       [](void* h) { return X_StartEnrollEx(h, "123456", 2, 0); },
       61,
       {0x40, 0xE2, 0x01, 0x00, 2, 0},
       1,
       1},
      {"Ex TFT", 9, K::Tft, [](void* h) { return X_StartEnrollEx(h, "A-17", 4, 1); }, 61,
       [] {
         Bytes b(26, 0);
         b[0] = 'A', b[1] = '-', b[2] = '1', b[3] = '7', b[24] = 4, b[25] = 1;
         return b;
       }(),
       1, 0},
      {"Ex TFT id cut to its field", 9, K::Tft,
       [](void* h) { return X_StartEnrollEx(h, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4, 1); }, 61,
       [] {
         Bytes b(26, 0);
         for (int i = 0; i < 24; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>('A' + i);
         b[24] = 4, b[25] = 1;
         return b;
       }(),
       2, 0},
      {"verify", 5, K::Mono, [](void* h) { return X_StartVerify(h, 7, 6); }, 60, {7, 0, 6}, 1, 0},
      {"verify wide: the internal number from the user table",
       9,
       K::Mono,
       [](void* h) { return X_StartVerify(h, 123456, 6); },
       60,
       {7, 0, 6},
       1,
       0},
      {"verify unknown",
       5,
       K::Mono,
       [](void* h) { return X_StartVerify(h, 8, 6); },
       60,
       {8, 0, 6},
       2,
       0},
  };
  for (const EnrollCase& c : cases) {
    gIsEnroll.store(0);
    void* h = openWidth(c.width, c.kind);
    ASSERT_NE(h, nullptr) << c.name;
    sim.clearPackets();
    EXPECT_EQ(c.call(h), c.result) << c.name;
    const auto got = received(c.command);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].data, c.data) << c.name;
    EXPECT_EQ(gIsEnroll.load(), c.marked) << c.name;
    EXPECT_EQ(X_Close(h), 1);
    EXPECT_EQ(gIsEnroll.load(), 0) << c.name;
  }
}

TEST_F(EnrollTest, AnyCloseEndsTheEnrolmentOfAnotherHandle) {
  void* enrolling = openWidth(9);
  void* other = connect(Net::Udp);
  ASSERT_NE(enrolling, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(X_StartEnroll(enrolling, 123456, 0), 1);
  EXPECT_EQ(gIsEnroll.load(), 1);
  EXPECT_EQ(X_EnableDevice(other), 1);  // other calls leave it
  EXPECT_EQ(gIsEnroll.load(), 1);
  EXPECT_EQ(X_Close(other), 1);
  EXPECT_EQ(gIsEnroll.load(), 0);
  EXPECT_EQ(X_StartVerify(enrolling, 7, 0), 1);  // the enrolling handle stays usable
}

TEST_F(EnrollTest, NoReplyIsNeverSuccessAndBadArgumentsAreRefused) {
  void* h = openWidth(5);
  ASSERT_NE(h, nullptr);
  X_SetCommuTimeOut(h, 0);
  api(h).commandTimeoutMs = 300;
  sim.dropReplies(100, 61);
  // Never success: the exchange's result without a reply (0, or negative).
  EXPECT_LE(X_StartEnroll(h, 7, 0), 0);
  sim.dropReplies(0);
  EXPECT_EQ(X_StartEnrollEx(nullptr, "7", 0, 0), -1);
  EXPECT_EQ(X_StartEnrollEx(h, nullptr, 0, 0), 4);
}

}  // namespace
}  // namespace ovx::test
