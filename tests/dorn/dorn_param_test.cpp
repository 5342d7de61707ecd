// Parameters and control commands against the simulated panel, and the
// entry points that only answer "not supported".
#include <cstring>
#include <string>
#include <vector>

#include "dorn_fixture.h"
#include "ovx/dorn_data.h"

namespace ovx::test {
namespace {

using DornParamTest = DornHandleTest;

// Each integer argument is cut to its low byte, whatever its sign or size: 0x102 goes out as 2,
// and both 0x1FF and -1 go out as 0xFF. The options follow those five bytes without a terminating
// zero, so "ab" makes a request of seven bytes.
TEST_F(DornParamTest, ControlSendsFiveLowBytesThenOptions) {
  EXPECT_EQ(DornSDKControlDevice(handle, 1, 1, 1, 5, 0, ""), 0);
  EXPECT_EQ(lastRequest(CMD_CONTROL_DEVICE), (Bytes{1, 1, 1, 5, 0}));
  EXPECT_TRUE(sim.door(1).open);
  EXPECT_EQ(ControlDevice(handle, 0x102, 0x1FF, -1, 0, 7, "ab"), 0);
  EXPECT_EQ(lastRequest(CMD_CONTROL_DEVICE), (Bytes{2, 0xFF, 0xFF, 0, 7, 'a', 'b'}));
  // Null options add no bytes, just like the empty string in the first call.
  EXPECT_EQ(DornSDKControlDevice(handle, 3, 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(lastRequest(CMD_CONTROL_DEVICE).size(), 5u);
  // The panel's own refusal passes through.
  EXPECT_EQ(DornSDKControlDevice(handle, 9, 0, 0, 0, 0, ""), -11);
}

TEST_F(DornParamTest, ControlOptionsAreBoundedBy251Bytes) {
  // Five control bytes and 251 option bytes make 256 bytes of data, the longest request accepted.
  const std::string most(251, 'o');
  EXPECT_EQ(DornSDKControlDevice(handle, 2, 0, 0, 0, 0, most.c_str()), 0);
  EXPECT_EQ(lastRequest(CMD_CONTROL_DEVICE).size(), 256u);
  sim.clearFrames();
  // The code -11 is also what a refusal by the panel gives, so the missing frame is what shows
  // that this call was turned down before sending.
  EXPECT_EQ(DornSDKControlDevice(handle, 2, 0, 0, 0, 0, (most + "o").c_str()), -11);
  EXPECT_TRUE(received(CMD_CONTROL_DEVICE).empty());
}

TEST_F(DornParamTest, GetParamSendsNamesAndTerminatesTheReply) {
  char buf[128];
  // The '#' filling makes the later string comparison prove that the call wrote the zero byte
  // itself.
  std::memset(buf, '#', sizeof buf);
  const std::string expected = "DeviceName=Panel-Test,Note=none";
  EXPECT_EQ(DornSDKGetDeviceParam(handle, buf, sizeof buf, "DeviceName,Note"),
            static_cast<int>(expected.size()));
  EXPECT_EQ(lastRequest(CMD_GET_DEVICE_PARAM), textBytes("DeviceName,Note"));
  EXPECT_STREQ(buf, expected.c_str());

  // Without sessions a reply of exactly the buffer's size fits, with no
  // room for the zero byte.
  sim.setSessions(false);
  // The fixture's handle was connected while sessions were on, so this case needs a connection
  // made after the switch.
  void* plain = DornSDKConnect(connectionText(PanelLink::Tcp).c_str());
  ASSERT_NE(plain, nullptr);
  std::memset(buf, '#', sizeof buf);
  const int n = static_cast<int>(expected.size());
  // The text has 31 characters and the stated size is 31, although buf has room for 128. That
  // leaves buf[31] readable, to show that nothing was written past the stated size.
  EXPECT_EQ(GetDeviceParam(plain, buf, n, "DeviceName,Note"), n);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), expected);
  EXPECT_EQ(buf[n], '#');
  DornSDKDisconnect(plain);
}

TEST_F(DornParamTest, GetParamRefusesWhatDoesNotFit) {
  char buf[8];
  EXPECT_EQ(DornSDKGetDeviceParam(handle, nullptr, 8, "Note"), -3);
  // The buffer size limits the request as well: 15 characters of names do not go into 8 bytes, and
  // no frame is sent.
  EXPECT_EQ(DornSDKGetDeviceParam(handle, buf, 8, "DeviceName,Note"), -3);
  EXPECT_TRUE(received(CMD_GET_DEVICE_PARAM).empty());
  // The request fits, the answer does not: the session layer refuses it.
  EXPECT_LT(DornSDKGetDeviceParam(handle, buf, 8, "Note"), 0);
}

TEST_F(DornParamTest, SetParamWritesTheText) {
  EXPECT_EQ(DornSDKSetDeviceParam(handle, "Note=changed"), 0);
  EXPECT_EQ(lastRequest(CMD_SET_DEVICE_PARAM), textBytes("Note=changed"));
  EXPECT_EQ(sim.param("Note"), "changed");
  EXPECT_EQ(SetDeviceParam(handle, "Unknown=1"), -11) << "the panel's refusal";
  sim.clearFrames();
  // "Note=" and 32763 characters make 32768, one more than the longest text accepted.
  EXPECT_EQ(DornSDKSetDeviceParam(handle, ("Note=" + std::string(32763, 'x')).c_str()), -11);
  EXPECT_TRUE(received(CMD_SET_DEVICE_PARAM).empty());
}

// The communication password travels as parameter text in both directions;
// those exchanges are not dumped (every other one still is).
TEST_F(DornParamTest, CommPasswordParameterNeverReachesTheLog) {
  sim.setParam("ComPwd", "");
  LogCapture log;
  setLogLevel(LogLevel::Debug);
  EXPECT_EQ(DornSDKSetDeviceParam(handle, "ComPwd=Qz71Kp"), 0);
  char buf[128] = {};
  EXPECT_GT(DornSDKGetDeviceParam(handle, buf, sizeof buf, "DeviceName,comPWD"), 0);
  EXPECT_EQ(DornSDKGetDeviceParam(handle, buf, sizeof buf, "Note"), 9);
  setLogLevel(LogLevel::Info);
  EXPECT_EQ(sim.param("ComPwd"), "Qz71Kp");
  EXPECT_TRUE(log.contains("4e 6f 74 65")) << "the Note exchange is dumped";
  for (const char* secret : {"Qz71Kp", "51 7a 37 31", "ComPwd", "43 6f 6d 50"}) {
    SCOPED_TRACE(secret);
    EXPECT_FALSE(log.contains(secret));
  }
}

TEST_F(DornParamTest, SetParamTakesTheLongestTextInChunks) {
  const std::string text = "Note=" + std::string(32762, 'x');
  ASSERT_EQ(text.size(), 32767u);
  EXPECT_EQ(DornSDKSetDeviceParam(handle, text.c_str()), 0);
  EXPECT_FALSE(received(CMD_DATA_NEW).empty());
  EXPECT_EQ(sim.param("Note"), text.substr(5));
}

TEST_F(DornParamTest, BadHandlesAndUnsupportedCalls) {
  char buf[16];
  int fake[8] = {};
  EXPECT_EQ(DornSDKControlDevice(nullptr, 1, 1, 1, 5, 0, ""), -6);
  EXPECT_EQ(DornSDKControlDevice(fake, 1, 1, 1, 5, 0, ""), -6);
  EXPECT_EQ(DornSDKGetDeviceParam(fake, buf, 16, "Note"), -6);
  EXPECT_EQ(DornSDKSetDeviceParam(nullptr, "Note=1"), -6);
  EXPECT_EQ(DornSDKMobileAtt(handle, 1, "x", buf, nullptr), -401);
  EXPECT_EQ(DornSDKSetDownloadProcessCallBack(fake, nullptr), -6);
  EXPECT_EQ(DornSDKResetDeviceExt(handle, "x"), -401);
  EXPECT_EQ(DornSDKMobileAtt(), -401);
  EXPECT_TRUE(sim.frames().empty()) << "nothing reached the panel";
}

}  // namespace
}  // namespace ovx::test
