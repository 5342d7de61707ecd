// Each unified call on a panel handle and on a terminal handle, against the
// simulators (sim/): what the device received, and the result the call
// gives back.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/log_capture.h"
#include "transport/wire_bytes.h"
#include "unified_fixture.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Progress reports of the connection's downloads.
struct Progress {
  std::mutex mu;
  std::vector<std::pair<int, int>> calls;
};
Progress gProgress;

void recordProgress(int phase, int value) {
  std::lock_guard<std::mutex> lock(gProgress.mu);
  gProgress.calls.emplace_back(phase, value);
}

std::vector<std::pair<int, int>> progressCalls() {
  std::lock_guard<std::mutex> lock(gProgress.mu);
  return gProgress.calls;
}

void clearProgress() {
  std::lock_guard<std::mutex> lock(gProgress.mu);
  gProgress.calls.clear();
}

// A door-status event of the panel: the status word in the pin field,
// event 255.
sim::RealtimeEvent doorStatus(uint32_t word) {
  sim::RealtimeEvent e;
  e.text = std::to_string(word);
  e.event = 255;
  e.door = 1;
  return e;
}

// --- Panel ---

TEST_F(UnifiedTest, PanelLockStateDrivesTheLockOutput) {
  void* h = connectPanel();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OvxSetLockState(h, 2, 5), 0);
  const auto controls = panel.controls();
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].operation, 1);
  EXPECT_EQ(controls[0].p1, 2);
  EXPECT_EQ(controls[0].p2, 1);
  EXPECT_EQ(controls[0].p3, 5);
  EXPECT_EQ(controls[0].p4, 0);
  EXPECT_EQ(controls[0].options, "");
  EXPECT_TRUE(panel.door(2).open);
  // The panel's own refusal passes unchanged (lock 9 of 4).
  EXPECT_LT(OvxSetLockState(h, 9, 5), 0);
}

TEST_F(UnifiedTest, PanelLockCountFromItsParameter) {
  void* h = connectPanel();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OvxGetLockCount(h), 4);
  const auto asked = panelFrames(kPanelGetParam);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(textOf(asked[0].data), "LockCount");
  panel.setParam("LockCount", "2");
  EXPECT_EQ(OvxGetLockCount(h), 2);
  struct Case {
    const char* answer;
    int expected;
  };
  for (const Case& c : {Case{"LockCount", -11}, Case{"LockCount=", -1}, Case{"LockCount=x3", -1},
                        Case{"LockCount=16", 16}}) {
    panel.overrideNextReply(kPanelGetParam, kPanelAck, bytesOf(c.answer));
    EXPECT_EQ(OvxGetLockCount(h), c.expected) << c.answer;
  }
}

TEST_F(UnifiedTest, PanelLockStateIsTheLocksByteOfTheDoorStatusEvent) {
  void* h = connectPanel();
  ASSERT_NE(h, nullptr);
  struct Case {
    uint32_t word;
    int lock;
    int expected;
  };
  for (const Case& c : {Case{0x0000FF00, 2, 255}, Case{0x0000FF00, 1, 0},
                        Case{0x04030201, 3, 3}, Case{0x04030201, 4, 4},
                        Case{0x04030201, 0, 0x04030201}}) {
    // An access event before it does not count.
    sim::RealtimeEvent access;
    access.text = "7";
    access.number = 10203040;
    access.door = 1;
    panel.pushEvent(access);
    panel.pushEvent(doorStatus(c.word));
    EXPECT_EQ(OvxGetLockState(h, c.lock), c.expected) << c.word << " lock " << c.lock;
  }
}

TEST_F(UnifiedTest, PanelLockStateLimits) {
  void* h = connectPanel();
  ASSERT_NE(h, nullptr);
  {
    // A lock beyond LockCount: refused before the log is read.
    LogCapture log;
    EXPECT_EQ(OvxGetLockState(h, 5), -11);
    EXPECT_TRUE(log.contains("invalid lock_no[5],lockcount=4\n"));
    EXPECT_TRUE(panelFrames(kPanelRtLog).empty());
  }
  // No door-status event: the log is read 100 times, then -99.
  sim::RealtimeEvent access;
  access.text = "3";
  panel.pushEvent(access);
  EXPECT_EQ(OvxGetLockState(h, 1), -99);
  EXPECT_EQ(panelFrames(kPanelRtLog).size(), 100u);
  // A failing read ends the call with its code.
  panel.clearFrames();
  panel.dropRepliesTo(kPanelRtLog, 100);
  EXPECT_LT(OvxGetLockState(h, 1), 0);
  EXPECT_LT(panelFrames(kPanelRtLog).size(), 100u);
}

TEST_F(UnifiedTest, PanelComPwdIsTheParametersValue) {
  void* h = connectPanel();
  ASSERT_NE(h, nullptr);
  char buffer[64];
  std::memset(buffer, '#', sizeof(buffer));
  int length = 32;
  panel.overrideNextReply(kPanelGetParam, kPanelAck, bytesOf("ComPwd=1234"));
  EXPECT_EQ(OvxGetComPwd(h, buffer, &length), 0);
  EXPECT_EQ(length, 4);
  EXPECT_STREQ(buffer, "1234");
  EXPECT_EQ(buffer[32], '#');
  const auto asked = panelFrames(kPanelGetParam);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(textOf(asked[0].data), "ComPwd");
  // The simulated panel never reads its password back: no "=" in the answer.
  length = 32;
  EXPECT_EQ(OvxGetComPwd(h, buffer, &length), -11);
  // A buffer that cannot even hold the request.
  length = 3;
  EXPECT_EQ(OvxGetComPwd(h, buffer, &length), -3);
  EXPECT_EQ(OvxGetComPwd(h, buffer, nullptr), -11);
}

TEST_F(UnifiedTest, PanelParametersGoToThePanel) {
  void* h = connectPanel();
  ASSERT_NE(h, nullptr);
  char buffer[256] = {};
  const int r = OvxGetDeviceParam(h, buffer, sizeof(buffer), "DeviceName,LockCount");
  EXPECT_GT(r, 0);
  EXPECT_NE(std::string(buffer).find("DeviceName=Panel-4D"), std::string::npos) << buffer;
  EXPECT_NE(std::string(buffer).find("LockCount=4"), std::string::npos) << buffer;
  EXPECT_EQ(OvxSetDeviceParam(h, "Door1Drivertime=7"), 0);
  EXPECT_EQ(panel.param("Door1Drivertime"), "7");
  const auto written = panelFrames(kPanelSetParam);
  EXPECT_FALSE(written.empty());
}

TEST_F(UnifiedTest, PanelsOfferNoMobileAttendanceNorRestartWithParameters) {
  void* h = connectPanel();
  ASSERT_NE(h, nullptr);
  panel.clearFrames();
  char buffer[32] = {};
  int length = sizeof(buffer);
  EXPECT_EQ(OvxMobileAtt(h, 1, "x", buffer, &length), -401);
  EXPECT_EQ(OvxResetDeviceExt(h, "module=1"), -401);
  EXPECT_TRUE(panel.frames().empty());
  // The handle stays.
  EXPECT_EQ(OvxGetLockCount(h), 4);
}

// The realtime log behind a lock state is a download: larger than a frame,
// it is announced and fetched in chunks, and the progress reaches the
// callback installed through the unified handle.
TEST_F(UnifiedTest, PanelDownloadProgressReachesTheCallback) {
  void* h = connectPanel();
  ASSERT_NE(h, nullptr);
  auto queueEvents = [&] {
    for (int i = 0; i < 300; ++i) {
      sim::RealtimeEvent access;
      access.text = std::to_string(1000 + i);
      access.number = 20000000u + static_cast<uint32_t>(i) * 7919u;
      access.door = static_cast<uint8_t>(1 + i % 4);
      access.time = 800000000u + static_cast<uint32_t>(i) * 61u;
      panel.pushEvent(access);
    }
    panel.pushEvent(doorStatus(0x00000100));
  };
  clearProgress();
  EXPECT_EQ(OvxSetDownloadProcessCallBack(h, recordProgress), 0);
  queueEvents();
  EXPECT_EQ(OvxGetLockState(h, 2), 1);
  const auto calls = progressCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front().first, 0);
  EXPECT_GT(calls.front().second, 4096);
  EXPECT_EQ(calls.back(), std::make_pair(1, calls.front().second));
  // Removed: the next download reports nothing.
  EXPECT_EQ(OvxSetDownloadProcessCallBack(h, nullptr), 0);
  clearProgress();
  queueEvents();
  EXPECT_EQ(OvxGetLockState(h, 2), 1);
  EXPECT_TRUE(progressCalls().empty());
}

// --- Terminal ---

TEST_F(UnifiedTest, TerminalLockStateBecomesAnUnlockDuration) {
  void* h = connectTerminal();
  ASSERT_NE(h, nullptr);
  struct Case {
    int state;
    uint32_t seconds;
  };
  const Case cases[] = {{5, 150}, {1, 30}, {8, 240}, {9, 240}, {100, 240}, {254, 240},
                        {255, 255}, {300, 255}, {0, 0}, {-4, 0}};
  for (const Case& c : cases) EXPECT_EQ(OvxSetLockState(h, 3, c.state), 1) << c.state;
  const auto sent = terminalPackets(kTermUnlock);
  ASSERT_EQ(sent.size(), std::size(cases));
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(sent[i].data.size(), 4u);
    EXPECT_EQ(getU32le(sent[i].data.data()), cases[i].seconds) << "state " << cases[i].state;
  }
  EXPECT_EQ(terminal.unlockCount(), static_cast<int>(std::size(cases)));
}

TEST_F(UnifiedTest, TerminalLockStateAndCount) {
  void* h = connectTerminal();
  ASSERT_NE(h, nullptr);
  terminal.clearPackets();
  EXPECT_EQ(OvxGetLockCount(h), 1);
  EXPECT_TRUE(terminal.packets().empty());
  struct Case {
    int8_t door;
    int expected;
  };
  LogCapture log;
  for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{-1, 1}}) {
    terminal.setDoorState(c.door);
    EXPECT_EQ(OvxGetLockState(h, 7), c.expected) << int(c.door);
  }
  EXPECT_EQ(terminalPackets(kTermDoorState).size(), 3u);
  EXPECT_TRUE(log.contains("X_ERROR_OK returned"));
  // A refused request passes the terminal API's result.
  terminal.ackError(kTermDoorState, 1);
  EXPECT_EQ(OvxGetLockState(h, 1), -2);
}

TEST_F(UnifiedTest, TerminalParameterIsOneOption) {
  void* h = connectTerminal();
  ASSERT_NE(h, nullptr);
  terminal.setOption("Volume", "67");
  char buffer[40];
  std::memset(buffer, '#', sizeof(buffer));
  EXPECT_EQ(OvxGetDeviceParam(h, buffer, 32, "Volume"), 1);
  EXPECT_STREQ(buffer, "Volume=67");
  EXPECT_EQ(textOf(terminalPackets(kTermOptionRead).back().data), "Volume");
  // An answer that does not fit the size: nothing past it is written.
  std::memset(buffer, '#', sizeof(buffer));
  EXPECT_EQ(OvxGetDeviceParam(h, buffer, 9, "Volume"), 4);
  for (size_t i = 9; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], '#') << i;
  // An unknown option: the terminal API's refusal.
  EXPECT_EQ(OvxGetDeviceParam(h, buffer, 32, "NoSuchOption"), -2);

  const char text[] = "Volume=80";
  EXPECT_EQ(OvxSetDeviceParam(h, text), 1);
  EXPECT_EQ(terminal.option("Volume"), "80");
  EXPECT_STREQ(text, "Volume=80");
  terminal.clearPackets();
  EXPECT_EQ(OvxSetDeviceParam(h, "Volume"), 4);
  EXPECT_TRUE(terminalPackets(kTermOptionWrite).empty());
}

TEST_F(UnifiedTest, TerminalComPwdReadsTheKeyOption) {
  void* h = connectTerminal();
  ASSERT_NE(h, nullptr);
  char buffer[32] = {};
  int length = sizeof(buffer);
  // The simulated terminal never reads its key back: the refusal passes.
  EXPECT_EQ(OvxGetComPwd(h, buffer, &length), -2);
  EXPECT_EQ(textOf(terminalPackets(kTermOptionRead).back().data), "COMKey");
  EXPECT_EQ(OvxGetComPwd(h, nullptr, &length), 4);
}

TEST_F(UnifiedTest, TerminalMobileAttendance) {
  void* h = connectTerminal();
  ASSERT_NE(h, nullptr);
  terminal.setMobileAnswer(3003, {'o', 'k', 0});
  char buffer[32] = {};
  int length = sizeof(buffer);
  EXPECT_EQ(OvxMobileAtt(h, 1, "req", buffer, &length), 1);
  EXPECT_STREQ(buffer, "ok");
  const auto asked = terminal.packetsOf(3003);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(textOf(asked[0].data), "req");
  EXPECT_EQ(OvxMobileAtt(h, 7, "req", buffer, &length), -100);
}

TEST_F(UnifiedTest, TerminalRestartWithParametersReleasesTheHandle) {
  void* h = connectTerminal();
  ASSERT_NE(h, nullptr);
  // Refused by the terminal API (no "module="): the handle stays.
  EXPECT_EQ(OvxResetDeviceExt(h, "reboot"), 4);
  EXPECT_EQ(OvxGetLockCount(h), 1);
  EXPECT_EQ(OvxResetDeviceExt(h, "module=2"), 1);
  const auto sent = terminalPackets(kTermRestart);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(textOf(sent[0].data), "module=2");
  EXPECT_EQ(OvxGetLockCount(h), OVX_ERR_BAD_HANDLE);
  EXPECT_EQ(OvxDisconnect(h), OVX_ERR_BAD_HANDLE);
}

TEST_F(UnifiedTest, TerminalDownloadCallbackGoesToTheTerminalApi) {
  void* h = connectTerminal();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OvxSetDownloadProcessCallBack(h, recordProgress), 1);
  // The terminal API keeps its callback when given none.
  EXPECT_EQ(OvxSetDownloadProcessCallBack(h, nullptr), 4);
}

TEST_F(UnifiedTest, DisconnectClosesTheDevicesConnection) {
  void* p = connectPanel();
  void* t = connectTerminal();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(OvxDisconnect(p), 0);
  EXPECT_EQ(OvxDisconnect(t), 1);
  EXPECT_TRUE(panel.waitForFrames(1, 1000));
  // The panel got its disconnect command, the terminal its exit command.
  const auto frames = panel.frames();
  EXPECT_EQ(frames.back().command, 2);
  EXPECT_FALSE(terminal.packetsOf(1001).empty());
  EXPECT_EQ(OvxDisconnect(p), OVX_ERR_BAD_HANDLE);
  EXPECT_EQ(OvxDisconnect(t), OVX_ERR_BAD_HANDLE);
}

}  // namespace
}  // namespace ovx::test
