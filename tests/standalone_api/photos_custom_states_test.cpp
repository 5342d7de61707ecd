// Customised attendance states and voices against the terminal simulator:
// the records as received, round trips into the terminal's tables, and
// the range, option and file-name checks that send nothing.
#include <string>
#include <vector>

#include "api_fixture.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

class CustomTest : public ApiSimTest {
 protected:
  // Network links do not read "~ExtendFmt" while connecting (serial and USB
  // links do): the handle is given the value such a link reads.
  void* openExtended() {
    sim.setOption("~ExtendFmt", "1");
    void* h = connect(Net::Tcp);
    if (h != nullptr) api(h).extendFormat = 1;
    return h;
  }
};

TEST_F(CustomTest, StateRecordsAndRoundTrip) {
  void* h = openExtended();
  ASSERT_NE(h, nullptr);
  sim.clearPackets();
  ASSERT_EQ(X_SetCustomizeAttState(h, 3, 127), 1);
  ASSERT_EQ(X_EnableCustomizeAttState(h, 3, 1), 1);
  ASSERT_EQ(X_SetCustomizeAttState(h, 7, 0), 1);
  EXPECT_EQ(received(1703)[0].data, (Bytes{3, 0, 127, 0, 1, 0}));
  EXPECT_EQ(received(1705)[0].data, (Bytes{3, 0, 1, 0}));
  auto states = sim.customStates();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[3].value, 127);
  EXPECT_TRUE(states[3].enabled);
  EXPECT_FALSE(states[7].enabled);
  ASSERT_EQ(X_EnableCustomizeAttState(h, 3, 5), 1);  // any non-zero turns it on
  EXPECT_EQ(received(1705)[1].data, (Bytes{3, 0, 1, 0}));
  ASSERT_EQ(X_EnableCustomizeAttState(h, 3, 0), 1);
  EXPECT_FALSE(sim.customStates()[3].enabled);
  ASSERT_EQ(X_DelCustomizeAttState(h, 3), 1);
  EXPECT_EQ(received(1707)[0].data, (Bytes{3, 0, 0, 0}));
  EXPECT_EQ(sim.customStates().count(3), 0u);
  EXPECT_EQ(X_DelCustomizeAttState(h, 3), -2);  // the terminal has none
}

TEST_F(CustomTest, VoiceRecordsAndRoundTrip) {
  void* h = openExtended();
  ASSERT_NE(h, nullptr);
  sim.clearPackets();
  const std::string file = "welcome-back-01.wav";  // 19 characters
  ASSERT_EQ(X_SetCustomizeVoice(h, 20, file.c_str()), 1);
  Bytes record(32, 0);
  record[0] = 20;
  std::copy(file.begin(), file.end(), record.begin() + 10);
  record[30] = 1;
  EXPECT_EQ(received(1704)[0].data, record);
  ASSERT_EQ(X_EnableCustomizeVoice(h, 20, 1), 1);
  EXPECT_EQ(received(1706)[0].data, (Bytes{20, 0, 1, 0, 0, 0}));
  auto voices = sim.customVoices();
  EXPECT_EQ(voices[20].file, file);
  EXPECT_TRUE(voices[20].enabled);
  ASSERT_EQ(X_DelCustomizeVoice(h, 20), 1);
  EXPECT_EQ(received(1708)[0].data, (Bytes{20, 0, 0, 0}));
  EXPECT_TRUE(sim.customVoices().empty());
}

TEST_F(CustomTest, ChecksSendNothing) {
  void* plain = connect(Net::Tcp);  // extendFormat 0 (a network link)
  sim.setOption("~ExtendFmt", "1");
  void* absent = connect(Net::Tcp);  // the option is not read on network links
  void* h = openExtended();
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(absent, nullptr);
  ASSERT_NE(h, nullptr);
  sim.clearPackets();
  for (void* without : {plain, absent}) {
    EXPECT_EQ(X_SetCustomizeAttState(without, 1, 1), 4);
    EXPECT_EQ(X_EnableCustomizeAttState(without, 1, 1), 4);
    EXPECT_EQ(X_DelCustomizeAttState(without, 1), 4);
  }
  for (int index : {-1, 8}) {
    EXPECT_EQ(X_SetCustomizeAttState(h, index, 1), 4) << index;
    EXPECT_EQ(X_EnableCustomizeAttState(h, index, 1), 4) << index;
    EXPECT_EQ(X_DelCustomizeAttState(h, index), 4) << index;
  }
  EXPECT_EQ(X_SetCustomizeAttState(h, 1, 128), 4);
  EXPECT_EQ(X_SetCustomizeAttState(h, 1, -1), 4);
  for (int index : {-1, 21}) {
    EXPECT_EQ(X_SetCustomizeVoice(h, index, "a.wav"), 4) << index;
    EXPECT_EQ(X_EnableCustomizeVoice(h, index, 1), 4) << index;
    EXPECT_EQ(X_DelCustomizeVoice(h, index), 4) << index;
  }
  for (const char* bad :
       std::vector<const char*>{"", "beep.wav", "dir\\a.wav", "twenty-characters.wa", nullptr})
    EXPECT_EQ(X_SetCustomizeVoice(h, 3, bad), 4) << (bad ? bad : "(null)");
  EXPECT_TRUE(sim.packets().empty());
  EXPECT_EQ(X_SetCustomizeVoice(h, 3, "beep2.wav"), 1);
  EXPECT_EQ(X_SetCustomizeVoice(plain, 3, "beep2.wav"), 1);  // voices need no extended format
}

}  // namespace
}  // namespace ovx::test
