// Device-control commands against the terminal simulator: each function's
// command and parameter bytes as the terminal received them, its result
// when acknowledged and when refused, the restarts that close the handle,
// the erase kinds, the state query and the unsupported power functions.
#include <functional>
#include <string>
#include <vector>

#include "api_fixture.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct CommandCase {
  const char* name;
  std::function<int(void*)> call;
  uint16_t command;
  Bytes data;
  // Result when the terminal refuses: -2, or (kReason) the reply's session field.
  int refused;
  bool tcpOnly = false;  // larger than the UDP link's 1032-byte packets
};

constexpr int kReason = 1000;  // marker: the session field comes back

Bytes textBytes(const std::string& s, bool zero) {
  Bytes b(s.begin(), s.end());
  if (zero) b.push_back(0);
  return b;
}

Bytes lcdOf(const std::string& text, bool zero) {
  Bytes b = {1, 2, 0};
  const Bytes t = textBytes(text, zero);
  b.insert(b.end(), t.begin(), t.end());
  return b;
}

Bytes deviceDataBlock() {
  Bytes b = textBytes("TableName=user\r\nPIN=1\tName=A", false);
  b.resize(5120, 0);
  return b;
}

Bytes mcuLongest() {
  Bytes b = {9, 255, 0, 0};
  for (int i = 0; i < 255; ++i) b.push_back(static_cast<uint8_t>(i ^ 0x5A));
  return b;
}

std::vector<CommandCase> commandCases() {
  static const uint8_t mcu[2] = {0xAA, 0xBB};
  static const Bytes longest = mcuLongest();
  return {
      {"X_EnableDevice", [](void* h) { return X_EnableDevice(h); }, 1002, {}, -2},
      {"X_DisableDevice",
       [](void* h) { return X_DisableDevice(h, 0x01020304); },
       1003,
       {4, 3, 2, 1},
       -2},
      {"X_PowerOffDevice", [](void* h) { return X_PowerOffDevice(h); }, 1005, {}, -2},
      {"X_SleepDevice", [](void* h) { return X_SleepDevice(h); }, 1006, {}, -2},
      {"X_ResumeDevice", [](void* h) { return X_ResumeDevice(h); }, 1007, {}, -2},
      {"X_SuspendDevice", [](void* h) { return X_SuspendDevice(h); }, 1022, {}, -2},
      {"X_RefreshData", [](void* h) { return X_RefreshData(h); }, 1013, {}, -2},
      {"X_RefreshOptions", [](void* h) { return X_RefreshOptions(h); }, 1014, {}, -2},
      {"X_Unlock", [](void* h) { return X_Unlock(h, 300); }, 31, {0x2C, 1, 0, 0}, -2},
      {"X_ClearLCD", [](void* h) { return X_ClearLCD(h); }, 67, {}, -2},
      {"X_PlayVoice", [](void* h) { return X_PlayVoice(h, 3, 7); }, 1017, {3, 7}, -2},
      {"X_PlayVoiceByIndex", [](void* h) { return X_PlayVoiceByIndex(h, 9); }, 1017, {9}, -2},
      {"X_EnableClock", [](void* h) { return X_EnableClock(h, 1); }, 57, {1}, -2},
      {"X_StartIdentify", [](void* h) { return X_StartIdentify(h); }, 60, {}, kReason},
      {"X_CancelOperation", [](void* h) { return X_CancelOperation(h); }, 62, {}, kReason},
      {"X_SendBackgroundCMD",
       [](void* h) { return X_SendBackgroundCMD(h, 1017, 1, -2, 3); },
       1017,
       {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0},
       -2},
      {"X_Beep(100)", [](void* h) { return X_Beep(h, 100); }, 1020, {3, 1, 0, 0, 5}, -2},
      {"MCUCommand",
       [](void* h) { return MCUCommand(h, 7, mcu, 2); },
       1020,
       {7, 2, 0, 0, 0xAA, 0xBB},
       -2},
      {"X_WriteLCD", [](void* h) { return X_WriteLCD(h, 1, 2, "Hi"); }, 66, lcdOf("Hi", true), -2},
      {"X_WriteLCD(96)", [](void* h) { return X_WriteLCD(h, 1, 2, std::string(96, 'y').c_str()); },
       66, lcdOf(std::string(96, 'y'), true), -2},
      {"X_WriteLCD(200)",
       [](void* h) { return X_WriteLCD(h, 1, 2, std::string(200, 'x').c_str()); }, 66,
       lcdOf(std::string(97, 'x'), false), -2},
      {"X_SetDeviceData", [](void* h) { return X_SetDeviceData(h, "user", "PIN=1\tName=A"); }, 3001,
       deviceDataBlock(), -2, true},
      {"X_ClearData", [](void* h) { return X_ClearData(h); }, 14, {}, -2},
      {"X_ClearDataEx(1)", [](void* h) { return X_ClearDataEx(h, 1); }, 14, {1}, 1},
      {"X_ClearDataEx(5)", [](void* h) { return X_ClearDataEx(h, 5); }, 14, {5}, 1},
      {"X_ClearSMS", [](void* h) { return X_ClearSMS(h); }, 14, {6}, -2},
      {"X_ClearUData", [](void* h) { return X_ClearUData(h); }, 14, {7}, -2},
      {"X_ClearWorkCode", [](void* h) { return X_ClearWorkCode(h); }, 14, {9}, -2},
      {"X_SSR_ClearWorkCode", [](void* h) { return X_SSR_ClearWorkCode(h); }, 14, {17}, -2},
      {"X_MFEmpty", [](void* h) { return X_MFEmpty(h); }, 78, {}, -2},
  };
}

class ControlTest : public ApiNetTest {};

TEST_P(ControlTest, EachCommandSendsItsBytesAndMapsTheAnswer) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  for (const CommandCase& c : commandCases()) {
    sim.clearPackets();
    if (c.tcpOnly && GetParam() == Net::Udp) {
      EXPECT_EQ(c.call(h), -2) << c.name;  // refused by the link, nothing sent
      EXPECT_TRUE(received(c.command).empty()) << c.name;
      continue;
    }
    EXPECT_EQ(c.call(h), 1) << c.name;
    const auto got = received(c.command);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].data, c.data) << c.name;

    sim.clearPackets();
    sim.ackError(c.command, 4);  // every try of the exchange is refused
    const int refused = c.call(h);
    const auto again = received(c.command);
    ASSERT_FALSE(again.empty()) << c.name;
    EXPECT_EQ(refused, c.refused == kReason ? again[0].sessionId : c.refused) << c.name;
    sim.ackError(c.command, 0);
  }
}

TEST_P(ControlTest, RestartsCloseTheHandleOnlyWhenAcknowledged) {
  struct Restart {
    const char* text;  // null: X_RebootDevice
    Bytes data;
  };
  const Restart cases[] = {
      {nullptr, {}},
      {"", {}},
      {"module=fp,mode=1", textBytes("module=fp,mode=1", true)},
      {"(long)", textBytes("module=" + std::string(1016, 'z'), true)},
  };
  const std::string longText = "module=" + std::string(1100, 'z');
  for (size_t i = 0; i < std::size(cases); ++i) {
    const char* text = i == 3 ? longText.c_str() : cases[i].text;
    auto call = [&](void* h) { return i == 0 ? X_RebootDevice(h) : X_ReSetDeviceExt(h, text); };
    void* h = open();
    ASSERT_NE(h, nullptr);
    sim.ackError(1004, 4);
    EXPECT_EQ(call(h), -2) << i;
    sim.ackError(1004, 0);
    EXPECT_EQ(X_EnableDevice(h), 1) << i;  // still usable
    sim.clearPackets();
    EXPECT_EQ(call(h), 1) << i;
    const auto got = received(1004);
    ASSERT_EQ(got.size(), 1u) << i;
    EXPECT_EQ(got[0].data, cases[i].data) << i;
    EXPECT_EQ(X_EnableDevice(h), -1) << i;  // closed
  }
}

TEST_P(ControlTest, BadKindsAndTextsAreRefusedWithoutTraffic) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  sim.clearPackets();
  for (int kind : {0, 6, 17, -1}) {
    EXPECT_EQ(X_ClearDataEx(h, kind), 4) << kind;
    EXPECT_EQ(X_ClearDataEx(nullptr, kind), 4) << kind;
  }
  EXPECT_EQ(X_ReSetDeviceExt(h, "mode=1"), 4);
  EXPECT_EQ(MCUCommand(h, 1, nullptr, 2), 4);
  EXPECT_EQ(MCUCommand(h, 1, "x", 256), 4);
  EXPECT_EQ(MCUCommand(h, 1, "x", -1), 4);
  EXPECT_EQ(X_WriteLCD(h, 0, 0, nullptr), 4);
  EXPECT_EQ(X_SetDeviceData(h, nullptr, "x"), 4);
  EXPECT_EQ(X_QueryState(h, nullptr), 4);
  EXPECT_TRUE(sim.packets().empty());
  EXPECT_EQ(X_AutoPowerOff(h, 5), -100);
  EXPECT_EQ(X_PowerOffTime(h, 1, 2, 3, 4, 5), -100);
  EXPECT_EQ(X_EnableDevice(h), 1);  // still usable
}

TEST_P(ControlTest, StateComesFromTheReplysSessionField) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  for (uint16_t state : {0, 3, 0x1234}) {
    sim.setDeviceState(state);
    int got = -7;
    EXPECT_EQ(X_QueryState(h, &got), 1);
    EXPECT_EQ(got, state);
  }
  sim.ackError(64, 4);
  int untouched = -7;
  EXPECT_EQ(X_QueryState(h, &untouched), -2);
  EXPECT_EQ(untouched, -7);
}

TEST_P(ControlTest, DisableAndEnableReachTheTerminal) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_DisableDevice(h, 0), 1);
  EXPECT_FALSE(sim.deviceEnabled());
  ASSERT_EQ(X_EnableDevice(h), 1);
  EXPECT_TRUE(sim.deviceEnabled());
  const int before = sim.unlockCount();
  ASSERT_EQ(X_Unlock(h, 5), 1);
  EXPECT_EQ(sim.unlockCount(), before + 1);
}

// What each erase drops from the handle's caches: nothing when refused.
TEST_P(ControlTest, ErasesDropTheCachesTheyEmpty) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  TerminalApi& a = api(h);
  auto fill = [&] {
    a.bulkBuffer.assign(100000, 1);
    a.templateDataLength = a.attLogDataLength = 500;
    a.quickIndexState = 1;
    ASSERT_NE(a.userBuffer(), nullptr);
    a.userDataLength = 280;
  };
  struct Case {
    const char* name;
    std::function<int(void*)> call;
    bool refused;
    bool bulkKept, usersKept;
  };
  const Case cases[] = {
      {"X_ClearData refused", [](void* x) { return X_ClearData(x); }, true, true, true},
      {"X_ClearData", [](void* x) { return X_ClearData(x); }, false, false, false},
      {"X_ClearDataEx(2)", [](void* x) { return X_ClearDataEx(x, 2); }, false, false, true},
      {"X_ClearDataEx(2) refused", [](void* x) { return X_ClearDataEx(x, 2); }, true, false, true},
      {"X_ClearDataEx(5)", [](void* x) { return X_ClearDataEx(x, 5); }, false, false, false},
      {"X_ClearSMS", [](void* x) { return X_ClearSMS(x); }, false, true, true},
  };
  for (const Case& c : cases) {
    fill();
    if (c.refused) sim.ackError(14, 4);
    c.call(h);
    sim.ackError(14, 0);
    EXPECT_EQ(!a.bulkBuffer.empty(), c.bulkKept) << c.name;
    EXPECT_EQ(a.templateDataLength != 0, c.bulkKept) << c.name;
    EXPECT_EQ(a.quickIndexState == 1, c.bulkKept) << c.name;
    EXPECT_EQ(a.userCapacity() != 0 && a.userDataLength == 280, c.usersKept) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Links, ControlTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
