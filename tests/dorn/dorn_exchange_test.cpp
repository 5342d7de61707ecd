// Command exchanges against the simulated panel: session header bytes,
// attempts and time-outs, damaged replies, device error codes, reply
// capacity, and several threads sharing one session.
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "dorn_fixture.h"

namespace ovx::test {
namespace {

std::string linkName(const ::testing::TestParamInfo<PanelLink>& p) {
  return p.param == PanelLink::Udp ? "Udp" : "Tcp";
}

// Runs each test on an open session, over TCP and UDP in turn. It works below the handle
// functions, so no table structure is read and the session's fields can be changed directly.
class DornExchangeTest : public DornPanelTest, public ::testing::WithParamInterface<PanelLink> {
 protected:
  void SetUp() override {
    // The base class starts the panel, whose ports openSession needs.
    DornPanelTest::SetUp();
    session = openSession(GetParam());
    ASSERT_NE(session, nullptr) << COMMDORN_LASTERROR();
    // Frame counts in the tests start at zero, without the connect.
    sim.clearFrames();
  }
  void TearDown() override {
    // Replies are switched back on before the close. A test that silenced the panel would
    // otherwise make the disconnect wait through its own attempts.
    sim.dropReplies(0);
    COMMDORN_CLOSE(session);
    DornPanelTest::TearDown();
  }
  DornSession* session = nullptr;
};

TEST_P(DornExchangeTest, AcknowledgedReplyGivesItsPayload) {
  std::string reply;
  uint16_t cmd = 0;
  // The result is the payload length: "DeviceName", "=" and "Panel-Test" make 10 + 1 + 10 = 21.
  EXPECT_EQ(exchange(session, CMD_GET_DEVICE_PARAM, "DeviceName", &reply, 1024,
                     kRequestTimeout, &cmd),
            21);
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  EXPECT_EQ(reply, "DeviceName=Panel-Test");
}

TEST_P(DornExchangeTest, SessionHeaderCarriesIdentifierAndNextCounter) {
  // Overwrites what the connect negotiated. The next request carries this identifier and the
  // stored counter plus one, so 7 becomes 8, and both go out low byte first as 34 12 08 00.
  session->sessionId = 0x1234;
  session->replyCounter = 7;
  uint16_t cmd = 0;
  // The panel does not know this session and says so.
  EXPECT_EQ(exchange(session, CMD_GET_DEVICE_PARAM, "DeviceName", nullptr, 1024,
                     kRequestTimeout, &cmd),
            ERR_CMD_UNAUTH);
  EXPECT_EQ(cmd, CMD_ACK_UNAUTH_NEW);
  const auto frames = received(CMD_GET_DEVICE_PARAM);
  // An unauthorised answer is final and is not tried again.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Bytes(frames[0].bytes.begin() + 5, frames[0].bytes.begin() + 9),
            (Bytes{0x34, 0x12, 0x08, 0x00}));
}

TEST_P(DornExchangeTest, SilentPanelGetsFourAttemptsThenNoResponse) {
  // Far more replies than the test can ask for, so the panel stays silent throughout.
  sim.dropReplies(1000);
  LogCapture log;
  EXPECT_EQ(exchange(session, CMD_GET_DEVICE_PARAM, "DeviceName", nullptr, 1024, 100),
            ERR_NORESPOSE);
  auto frames = received(CMD_GET_DEVICE_PARAM);
  ASSERT_EQ(frames.size(), 4u);
  // A repeated attempt keeps its counter, so the four frames are identical byte for byte.
  for (const PanelFrame& f : frames) EXPECT_EQ(f.bytes, frames[0].bytes) << "same header each time";
  EXPECT_TRUE(log.contains("Connection timeout"));
  EXPECT_TRUE(log.contains("send command error[ERR_NORESPOSE:-2]"));

  sim.clearFrames();
  EXPECT_EQ(exchange(session, CMD_GET_DEVICE_PARAM, "DeviceName", nullptr, 1024, 0),
            ERR_NORESPOSE);
  EXPECT_EQ(received(CMD_GET_DEVICE_PARAM).size(), 1u) << "time-out 0 makes one attempt";
}

TEST_P(DornExchangeTest, DamagedReplyIsAskedForAgain) {
  // Damages a single reply; the second attempt is answered correctly.
  sim.corruptCrc(1);
  std::string reply;
  EXPECT_EQ(exchange(session, CMD_GET_DEVICE_PARAM, "DeviceName", &reply), 21);
  EXPECT_EQ(reply, "DeviceName=Panel-Test");
  const auto frames = received(CMD_GET_DEVICE_PARAM);
  ASSERT_EQ(frames.size(), 2u);
  // The request is repeated unchanged, with the same counter.
  EXPECT_EQ(frames[1].bytes, frames[0].bytes);
  // The session carries on with the next counter.
  EXPECT_EQ(exchange(session, CMD_GET_DEVICE_PARAM, "Note", &reply), 9);
  EXPECT_EQ(reply, "Note=none");
}

// An error reply from the panel is a complete answer, so it ends the exchange after one frame,
// unlike silence or a damaged reply.
TEST_P(DornExchangeTest, DeviceErrorCodeIsReturnedWithoutRetry) {
  uint16_t cmd = 0;
  // A control request shorter than its five fixed bytes.
  EXPECT_EQ(exchange(session, CMD_CONTROL_DEVICE, "\x01\x01", nullptr, 64, kRequestTimeout, &cmd),
            ERR_CMD_DATA_API_ERROR);
  EXPECT_EQ(cmd, CMD_ACK_ERROR_NEW);
  EXPECT_EQ(received(CMD_CONTROL_DEVICE).size(), 1u);
}

// The reply has 21 bytes and the capacity is 12. Asking again would give the same reply, so the
// exchange stops after one request.
TEST_P(DornExchangeTest, ReplyLargerThanCapacityIsReportedOnce) {
  LogCapture log;
  EXPECT_EQ(exchange(session, CMD_GET_DEVICE_PARAM, "DeviceName", nullptr, 12), -112);
  EXPECT_EQ(received(CMD_GET_DEVICE_PARAM).size(), 1u);
  EXPECT_TRUE(log.contains("command rev success,but memory copy error"));
}

TEST_P(DornExchangeTest, ExchangeWithoutBuffers) {
  // The variable passes the request code in and receives the reply code, which is why it has to be
  // set again before the second call.
  unsigned short cmd = CMD_ALARM_CANCEL;
  EXPECT_EQ(COMMDORN_SENDCMD2(session, &cmd, nullptr, nullptr, 0, kRequestTimeout, 0, 0), 0);
  EXPECT_EQ(cmd, CMD_ACK_OK_NEW);
  cmd = CMD_ALARM_CANCEL;
  int length = 0;
  EXPECT_EQ(COMMDORN_SENDCMD(session, &cmd, nullptr, &length, 0, kRequestTimeout), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(received(CMD_ALARM_CANCEL).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Links, DornExchangeTest,
                         ::testing::Values(PanelLink::Tcp, PanelLink::Udp), linkName);

using DornSharedHandleTest = DornPanelTest;

// Each thread asks for a parameter of its own with a distinct value, so a reply delivered to the
// wrong thread shows up as a mismatch.
TEST_F(DornSharedHandleTest, ThreadsSharingOneHandleNeverMixReplies) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 8;
  for (int t = 0; t < kThreads; ++t)
    sim.setParam("P" + std::to_string(t), "value-" + std::to_string(t * 1111));
  void* h = DornSDKConnect(connectionText(PanelLink::Tcp, "", 2000).c_str());
  ASSERT_NE(h, nullptr);
  DornSession* s = dornHandleFrom(h)->session;
  sim.clearFrames();

  // The threads only count; the checks run on the main thread after the joins.
  std::atomic<int> mismatches{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "P" + std::to_string(t);
      const std::string want = name + "=value-" + std::to_string(t * 1111);
      for (int i = 0; i < kRounds; ++i) {
        std::string reply;
        const int rc = exchange(s, CMD_GET_DEVICE_PARAM, name, &reply, 256, 2000);
        if (rc < 0) ++failures;
        else if (reply != want) ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mismatches.load(), 0);

  // One frame per exchange, each with its own counter: no exchange was
  // interleaved with another or sent twice.
  const auto frames = received(CMD_GET_DEVICE_PARAM);
  // 6 threads times 8 rounds make 48 frames, so a single repeated request would already break the
  // count.
  EXPECT_EQ(frames.size(), static_cast<size_t>(kThreads * kRounds));
  std::set<uint16_t> counters;
  for (const PanelFrame& f : frames) counters.insert(f.counter);
  // A set drops duplicates, so equal sizes mean that no counter was used twice.
  EXPECT_EQ(counters.size(), frames.size());
  DornSDKDisconnect(h);
}

}  // namespace
}  // namespace ovx::test
