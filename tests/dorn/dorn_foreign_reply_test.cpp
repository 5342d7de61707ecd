// Replies that belong to another request: one the panel sends ahead of the
// right one, and one that comes after its attempt gave up. An exchange never
// returns such a reply as its answer, and the request frames on the wire
// stay as they were (one per attempt, the same session header in each).
#include <chrono>
#include <thread>

#include "dorn_fixture.h"

namespace ovx::test {
namespace {

std::string linkName(const ::testing::TestParamInfo<PanelLink>& p) {
  return p.param == PanelLink::Udp ? "Udp" : "Tcp";
}

class DornForeignReplyTest : public DornPanelTest,
                             public ::testing::WithParamInterface<PanelLink> {
 protected:
  void open() {
    session = openSession(GetParam());
    ASSERT_NE(session, nullptr) << COMMDORN_LASTERROR();
    sim.setParam("Note", "mine");
    sim.clearFrames();
  }
  void TearDown() override {
    sim.setReplyDelay(0);
    sim.staleReplies(0);
    COMMDORN_CLOSE(session);
    DornPanelTest::TearDown();
  }
  std::string param(const char* name) {
    std::string reply;
    const int rc = exchange(session, CMD_GET_DEVICE_PARAM, name, &reply);
    return rc < 0 ? "error " + std::to_string(rc) : reply;
  }
  // The reply to the first attempt arrives while the second one waits; the
  // second attempt's own reply follows it.
  std::string paramWithLateFirstReply(const char* name) {
    sim.delayNextReply(kRequestTimeout + 150);
    return param(name);
  }
  DornSession* session = nullptr;
};

TEST_P(DornForeignReplyTest, ReplySentAheadWithTheLastCounterIsDropped) {
  open();
  ASSERT_EQ(param("DeviceName"), "DeviceName=Panel-Test");
  const uint16_t id = session->sessionId;
  const uint16_t counter = session->replyCounter;
  sim.clearFrames();
  LogCapture log;
  sim.staleReplies(1);
  EXPECT_EQ(param("Note"), "Note=mine");
  EXPECT_TRUE(log.contains("reply with counter " + std::to_string(counter) + " dropped"));
  // One attempt, its header unchanged: the identifier and the next counter.
  const auto frames = received(CMD_GET_DEVICE_PARAM);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].sessionId, id);
  EXPECT_EQ(frames[0].counter, static_cast<uint16_t>(counter + 1));
  EXPECT_EQ(session->replyCounter, static_cast<uint16_t>(counter + 1));
  EXPECT_EQ(param("DeviceName"), "DeviceName=Panel-Test");
}

TEST_P(DornForeignReplyTest, SecondReplyToARetriedRequestIsNotTheNextAnswer) {
  open();
  EXPECT_EQ(paramWithLateFirstReply("DeviceName"), "DeviceName=Panel-Test");
  // The late first reply answers the second attempt (the same frame), so the
  // exchange can end before the panel has even read that attempt.
  EXPECT_TRUE(sim.waitForFrames(2, 2000));
  const auto frames = received(CMD_GET_DEVICE_PARAM);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes, frames[1].bytes) << "an attempt sends the same frame again";
  EXPECT_EQ(param("Note"), "Note=mine");
  EXPECT_EQ(param("DeviceName"), "DeviceName=Panel-Test");
}

// Without sessions a reply carries no counter: the bytes waiting on the link
// when an attempt starts are what can be dropped.
TEST_P(DornForeignReplyTest, WithoutSessionsALeftoverReplyIsDrainedBeforeTheNextRequest) {
  sim.setSessions(false);
  open();
  ASSERT_EQ(session->sessionMode, 0);
  EXPECT_EQ(paramWithLateFirstReply("DeviceName"), "DeviceName=Panel-Test");
  // Let the second attempt's reply reach the link before the next request.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(param("Note"), "Note=mine");
  EXPECT_EQ(param("DeviceName"), "DeviceName=Panel-Test");
  for (const PanelFrame& f : sim.frames()) EXPECT_FALSE(f.hasSessionHeader);
}

INSTANTIATE_TEST_SUITE_P(Links, DornForeignReplyTest,
                         ::testing::Values(PanelLink::Tcp, PanelLink::Udp), linkName);

}  // namespace
}  // namespace ovx::test
