// Fault knobs of the terminal simulator: dropped and delayed replies, stale
// replies, CMD_ACK_RETRY, CMD_ACK_REPEAT and CMD_ACK_UNKNOWN for chosen
// commands.
#include <chrono>
#include <memory>

#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

class Faults : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    p = std::make_unique<TermPeer>(false, sim.tcpPort());
    ASSERT_EQ(p->connect().cmd, kOk);
  }
  std::unique_ptr<TermPeer> p;
};

TEST_F(Faults, DroppedRepliesAreDoneButNotAnswered) {
  sim.dropReplies(1);
  EXPECT_FALSE(p->exchange(kOptionsWrq, cstr("DeviceID=9"), 300).got);
  EXPECT_EQ(sim.option("DeviceID"), "9") << "the command itself was done";
  EXPECT_EQ(p->exchange(1100).cmd, kOk);

  sim.dropReplies(1, 1100);  // only that command's
  EXPECT_EQ(p->exchange(69).cmd, kOk);
  EXPECT_FALSE(p->exchange(1100, {}, 300).got);
  EXPECT_EQ(p->exchange(1100).cmd, kOk);
}

TEST_F(Faults, DelayedReplies) {
  sim.setReplyDelay(150);
  const auto t0 = std::chrono::steady_clock::now();
  Pkt k = p->exchange(1100, {}, 3000);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_EQ(k.cmd, kOk);
  EXPECT_GE(ms.count(), 140);
  sim.setReplyDelay(0);
}

TEST_F(Faults, AStaleReplyGoesFirst) {
  Pkt prev = p->exchange(69);  // reply id 1
  ASSERT_EQ(prev.cmd, kOk);
  sim.staleReplies(1);
  ASSERT_TRUE(p->send(1100));  // reply id 2
  Pkt stale = p->receive(2000);
  ASSERT_TRUE(stale.got);
  EXPECT_TRUE(stale.checksumOk);
  EXPECT_EQ(stale.rid, 0) << "two below the request's";
  EXPECT_EQ(stale.data, prev.data) << "the link's previous reply";
  Pkt real = p->receive(2000);
  EXPECT_EQ(real.rid, 2);
  EXPECT_EQ(real.text(), "Ver 6.60 Apr 28 2015");
}

TEST_F(Faults, RetryAnswersAreNotDone) {
  sim.ackRetry(kOptionsWrq, 2);
  EXPECT_EQ(p->exchange(kOptionsWrq, cstr("DeviceID=5")).cmd, kRetry);
  EXPECT_EQ(p->exchange(kOptionsWrq, cstr("DeviceID=5")).cmd, kRetry);
  EXPECT_FALSE(sim.hasOption("DeviceID"));
  EXPECT_EQ(p->exchange(kOptionsWrq, cstr("DeviceID=5")).cmd, kOk);
  EXPECT_EQ(sim.option("DeviceID"), "5");
}

TEST_F(Faults, RepeatAnswersAreDoneWithoutData) {
  sim.ackRepeat(kOptionsWrq, 1);
  Pkt w = p->exchange(kOptionsWrq, cstr("DeviceID=6"));
  EXPECT_EQ(w.cmd, kRepeat);
  EXPECT_EQ(sim.option("DeviceID"), "6");
  sim.ackRepeat(kOptionsRrq, 1);
  Pkt r = p->exchange(kOptionsRrq, cstr("DeviceID"));
  EXPECT_EQ(r.cmd, kRepeat);
  EXPECT_TRUE(r.data.empty());
  EXPECT_EQ(p->exchange(kOptionsRrq, cstr("DeviceID")).text(), "DeviceID=6");
}

TEST_F(Faults, UnknownCommands) {
  sim.ackUnknown(kOptionsRrq);
  EXPECT_EQ(p->exchange(kOptionsRrq, cstr("~SerialNumber")).cmd, kUnknown);
  sim.ackUnknown(kQuery);
  EXPECT_EQ(p->exchange(kQuery, {1, 9, 0, 5, 0, 0, 0, 0, 0, 0, 0}).cmd, kUnknown);
  sim.ackUnknown(kOptionsRrq, false);
  EXPECT_EQ(p->exchange(kOptionsRrq, cstr("~SerialNumber")).cmd, kOk);
}

}  // namespace
}  // namespace ovx::test::term
