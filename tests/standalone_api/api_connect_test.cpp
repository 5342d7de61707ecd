// Connecting over TCP and UDP to the terminal simulator: what goes out, the
// link's time-outs and block sizes, the terminal class from "~Platform",
// failed connects, close, and connects from several threads at once.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "api_fixture.h"
#include "standalone/api/api_state.h"
#include "runtime/handle_registry.h"
#include "standalone/engine/handle_header.h"

namespace ovx::test {
namespace {

TEST_P(ApiNetTest, ConnectReadsOnlyThePlatformAndKeepsThePresetVersion) {
  sim.setOption("~Platform", "PW6000");
  sim.setFirmwareVersion("Ver 6.60 Apr 28 2015");
  void* h = open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(X_LastError(), 0);
  const auto reads = received(11);
  ASSERT_EQ(reads.size(), 1u);
  // The name with its terminating zero.
  EXPECT_EQ(reads[0].data, std::vector<uint8_t>({'~', 'P', 'l', 'a', 't', 'f', 'o', 'r', 'm', 0}));
  EXPECT_TRUE(received(1100).empty());
  EXPECT_STREQ(api(h).firmwareVersion, "Ver 5.04");
  EXPECT_EQ(api(h).commandTimeoutMs, 4000u);
  EXPECT_EQ(api(h).dataTimeoutMs, 4000u);
  EXPECT_EQ(api(h).blockSize, GetParam() == Net::Tcp ? 0xFFC0u : 16384u);
  EXPECT_EQ(api(h).isTFT, 0);
  EXPECT_EQ(api(h).hasOS, 0);
}

// "~Platform" value -> isTFT, largeBlockDevice, wifiVariant; on TCP also
// the block size, data time-out and engine reply-buffer size.
struct PlatformCase {
  const char* platform;
  int tft, large, wifi;
  uint32_t tcpBlock, tcpDataTimeout;
  int32_t tcpReplyBuffer;
};

class PlatformTest : public ApiSimTest, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(PlatformTest, ModelWordsSetTheClassAndTheTcpSizes) {
  const PlatformCase& c = GetParam();
  sim.setOption("~Platform", c.platform);
  for (Net net : {Net::Tcp, Net::Udp}) {
    void* h = connect(net);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(api(h).isTFT, c.tft) << c.platform;
    EXPECT_EQ(api(h).largeBlockDevice, c.large) << c.platform;
    EXPECT_EQ(api(h).wifiVariant, c.wifi) << c.platform;
    if (net == Net::Tcp) {
      EXPECT_EQ(api(h).blockSize, c.tcpBlock) << c.platform;
      EXPECT_EQ(api(h).dataTimeoutMs, c.tcpDataTimeout) << c.platform;
      EXPECT_EQ(api(h).engine->replyBufferSize, c.tcpReplyBuffer) << c.platform;
    } else {
      EXPECT_EQ(api(h).blockSize, 16384u);
      EXPECT_EQ(api(h).dataTimeoutMs, 4000u);
    }
    EXPECT_EQ(X_Close(h), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, PlatformTest,
    ::testing::Values(PlatformCase{"PW6000", 0, 0, 0, 0xFFC0, 4000, 65536},
                      PlatformCase{"PW6000_TFT", 1, 0, 0, 0xFFC0, 4000, 65536},
                      PlatformCase{"RV5810", 0, 1, 0, 40880, 20000, 512},
                      PlatformCase{"RV5810_TFT", 1, 1, 0, 40880, 20000, 512},
                      // Both model words: the Wi-Fi sizes win, the data time-out stays.
                      PlatformCase{"RV5810WIFI", 0, 1, 1, 2032, 20000, 2032},
                      PlatformCase{"X5810WIFI", 0, 1, 1, 2032, 20000, 2032}));

TEST_P(ApiNetTest, AnUnreadablePlatformStillConnects) {
  // The simulator refuses reads of options it does not have.
  ASSERT_FALSE(sim.hasOption("~Platform"));
  void* h = open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(api(h).isTFT, 0);
  EXPECT_EQ(api(h).largeBlockDevice, 0);
}

TEST_P(ApiNetTest, AuthenticatesWithTheCommunicationPassword) {
  sim.setCommKey(123456);
  void* h = connect(GetParam(), 123456);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(received(1102).size(), 1u);
  EXPECT_EQ(X_Close(h), 1);
  EXPECT_EQ(connect(GetParam(), 654321), nullptr);
  EXPECT_EQ(X_LastError(), -6);
}

TEST(ApiConnectFailure, NothingListeningGivesNullAndTheEngineReason) {
  // A TCP port nobody listens on: the link does not open.
  sim::TerminalSim probe;
  sim::TerminalSimOptions o;
  std::string error;
  ASSERT_TRUE(probe.start(o, &error)) << error;
  const uint16_t port = probe.tcpPort();
  probe.stop();
  EXPECT_EQ(X_Connect_NETEX("127.0.0.1", port, ignoreEvent, 0, 0), nullptr);
  EXPECT_EQ(X_LastError(), -2);
  // No address at all: no link either, and no crash.
  EXPECT_EQ(X_Connect_NETEX(nullptr, port, ignoreEvent, 0, 0), nullptr);
  EXPECT_EQ(X_LastError(), -2);
  EXPECT_EQ(X_Connect_NET(nullptr, port, nullptr, 0, 0), nullptr);
}

TEST_P(ApiNetTest, ACallerWithoutEventCallbackStillConnects) {
  void* h = track(GetParam() == Net::Tcp
                      ? X_Connect_NETEX("127.0.0.1", sim.tcpPort(), nullptr, 0, 0)
                      : X_Connect_NET("127.0.0.1", sim.udpPort(), nullptr, 0, 0));
  ASSERT_NE(h, nullptr);
  int state = -1;
  EXPECT_EQ(X_GetDoorState(h, &state), 1);
  // Events are registered for and dropped.
  EXPECT_EQ(X_RegEvent(h, 0xFFFF), 1);
  sim.pushEvent(1, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(X_Close(h), 1);
}

TEST_P(ApiNetTest, SessionOptions) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(X_SetCommuTimeOut(h, 7), 1);
  EXPECT_EQ(api(h).commandTimeoutMs, 7000u);
  EXPECT_EQ(api(h).dataTimeoutMs, 7000u);
  EXPECT_EQ(X_SetCommuTimeOut(h, -1), 1);  // changes nothing
  EXPECT_EQ(api(h).commandTimeoutMs, 7000u);
  EXPECT_EQ(api(h).dataTimeoutMs, 7000u);
  EXPECT_EQ(X_SetCommuTimeOut(h, 0), 1);
  EXPECT_EQ(api(h).commandTimeoutMs, 0u);

  EXPECT_EQ(X_SetParameters(h, 1, 0), 1);
  EXPECT_EQ(api(h).rawPrivilege, 1);
  EXPECT_EQ(X_SetParameters(h, 2, 5), 1);  // ignored
  EXPECT_EQ(api(h).rawPrivilege, 1);
  EXPECT_EQ(X_SetParameters(h, 1, 3), 1);
  EXPECT_EQ(api(h).rawPrivilege, 0);

  EXPECT_EQ(X_SetDownloadProcessCallBack(h, nullptr), 4);
  EXPECT_EQ(api(h).engine->progressCallback, nullptr);
  auto progress = [](int, int) {};
  EXPECT_EQ(X_SetDownloadProcessCallBack(h, progress), 1);
  EXPECT_NE(api(h).engine->progressCallback, nullptr);
}

TEST_P(ApiNetTest, VersionsAndEventRegistration) {
  sim.setFirmwareVersion("Ver 6.39 Aug 19 2009");
  void* h = open();
  ASSERT_NE(h, nullptr);
  char version[50];
  std::memset(version, 'x', sizeof(version));
  EXPECT_EQ(X_GetFirmwareVersion(h, version), 1);
  EXPECT_STREQ(version, "Ver 6.39 Aug 19 2009");
  // The handle's version text is not read on network links.
  EXPECT_STREQ(api(h).firmwareVersion, "Ver 5.04");

  char sdk[16];
  EXPECT_EQ(X_GetSDKVersion(sdk), 1);
  EXPECT_STREQ(sdk, "6.2.5.12");

  EXPECT_EQ(X_RegEvent(h, 0x0102), 1);
  const auto reg = received(500);
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].data, std::vector<uint8_t>({0x02, 0x01, 0, 0}));
}

TEST_P(ApiNetTest, UnansweredCommandsGiveMinusTwoAndTheHandleStaysUsable) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  api(h).commandTimeoutMs = 300;
  sim.dropReplies(100, 1100);
  char version[50];
  EXPECT_EQ(X_GetFirmwareVersion(h, version), -2);
  sim.dropReplies(0, 1100);
  int state = 99;
  EXPECT_EQ(X_GetDoorState(h, &state), 1);
  EXPECT_EQ(state, 0);
}

TEST_P(ApiNetTest, CloseEndsTheHandleAndAnEnrolment) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  gIsEnroll.store(1);
  EXPECT_EQ(X_Close(h), 1);
  EXPECT_EQ(gIsEnroll.load(), 0);
  EXPECT_EQ(received(1001).size(), 1u);  // the exit command went out
  // Closed: every later call answers as for a null handle.
  EXPECT_EQ(X_Close(h), -1);
  EXPECT_EQ(X_SetCommuTimeOut(h, 1), -1);
  gIsEnroll.store(1);
  EXPECT_EQ(X_Close(nullptr), -1);
  EXPECT_EQ(gIsEnroll.load(), 1);  // a null handle does nothing
  gIsEnroll.store(0);
}

TEST_P(ApiNetTest, AFreshHandleIsSmallAndItsBigAreasComeOnFirstUse) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  TerminalApi& a = api(h);
  const size_t fresh = a.ownedBytes();
  EXPECT_LT(fresh, 256u * 1024u) << fresh;
  RecordProperty("fresh_handle_bytes", static_cast<int>(fresh));
  EXPECT_EQ(a.userCapacity(), 0u);
  ASSERT_NE(a.userBuffer(), nullptr);
  ASSERT_NE(a.quickTemplateIndex(), nullptr);
  EXPECT_EQ(a.userCapacity(), 0x600000u);
  EXPECT_GE(a.ownedBytes(), fresh + 0x600000u + 50003u * 10u * 4u);
  a.releaseCaches();
  EXPECT_EQ(a.ownedBytes(), fresh);
}

TEST_P(ApiNetTest, EightConnectsAtOnce) {
  sim.setOption("~Platform", "RV5810_TFT");
  constexpr int kThreads = 8;
  void* got[kThreads] = {};
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      got[i] = GetParam() == Net::Tcp
                   ? X_Connect_NETEX("127.0.0.1", sim.tcpPort(), ignoreEvent, i, 0)
                   : X_Connect_NET("127.0.0.1", sim.udpPort(), ignoreEvent, i, 0);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    track(got[i]);
    ASSERT_NE(got[i], nullptr) << i;
    // Each connect read its own reply: every handle got the whole class.
    EXPECT_EQ(api(got[i]).isTFT, 1) << i;
    EXPECT_EQ(api(got[i]).largeBlockDevice, 1) << i;
    for (int j = 0; j < i; ++j) EXPECT_NE(got[i], got[j]);
  }
  std::vector<std::thread> closers;
  int results[kThreads] = {};
  for (int i = 0; i < kThreads; ++i)
    closers.emplace_back([&, i] { results[i] = X_Close(got[i]); });
  for (auto& t : closers) t.join();
  for (int r : results) EXPECT_EQ(r, 1);
}

std::atomic<void*> gCloseOnEvent{nullptr};
std::atomic<int> gCloseOnEventResult{0};
// The first event closes the handle; later ones find it closed (-1).
void closeOnEvent(int, int, int, intptr_t) {
  const int r = X_Close(gCloseOnEvent.load());
  int none = 0;
  gCloseOnEventResult.compare_exchange_strong(none, r);
}

TEST_P(ApiNetTest, CloseFromTheEventCallbackFinishesAfterTheCallInFlight) {
  void* h = GetParam() == Net::Tcp
                ? X_Connect_NETEX("127.0.0.1", sim.tcpPort(), closeOnEvent, 3, 0)
                : X_Connect_NET("127.0.0.1", sim.udpPort(), closeOnEvent, 3, 0);
  ASSERT_NE(h, nullptr);
  gCloseOnEvent = h;
  gCloseOnEventResult = 0;
  ASSERT_EQ(X_RegEvent(h, 0xFFFF), 1);
  // Two events: the engine drops an event whose reply id repeats the last
  // one it delivered on any connection, so one of the two always comes.
  sim.pushEvent(1, std::vector<uint8_t>(32, 0));
  sim.pushEvent(1, std::vector<uint8_t>(32, 1));
  // Wait (bounded) until the terminal has sent both.
  size_t sent = 0;
  for (int i = 0; i < 500 && sent < 2; ++i) {
    sent = 0;
    for (const auto& p : sim.sentPackets()) sent += p.command == 500 ? 1 : 0;
    if (sent < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sent, 2u);
  // The event comes in during this call; the close it asks for waits until
  // the call has ended. (What the call itself answers when an event comes
  // between request and reply is the engine's exchange.)
  int state = -5;
  X_GetDoorState(h, &state);
  if (gCloseOnEventResult.load() == 0) X_GetDoorState(h, &state);  // the second event
  EXPECT_TRUE(awaitClosingThreads(10000));
  EXPECT_EQ(gCloseOnEventResult.load(), 1);
  EXPECT_EQ(X_Close(h), -1);  // already closed
  EXPECT_EQ(received(1001).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Links, ApiNetTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
