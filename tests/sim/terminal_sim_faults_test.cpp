// Fault knobs of the terminal simulator: dropped and delayed replies, stale
// replies, CMD_ACK_RETRY, CMD_ACK_REPEAT and CMD_ACK_UNKNOWN for chosen
// commands.
#include <chrono>
#include <memory>

#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

// Arms faults on the simulator and checks what a client sees and whether the command behind the
// reply took effect. Options serve as the evidence: after a dropped or repeated reply the write is
// in place, after a retry answer it is not. The last test sends 3000 pseudo-random requests on one
// link and then connects a second peer to see that the terminal still serves.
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
  // Command 69 gets its answer, so it does not use up the drop meant for 1100.
  EXPECT_EQ(p->exchange(69).cmd, kOk);
  EXPECT_FALSE(p->exchange(1100, {}, 300).got);
  EXPECT_EQ(p->exchange(1100).cmd, kOk);
}

TEST_F(Faults, DelayedReplies) {
  sim.setReplyDelay(150);
  const auto t0 = std::chrono::steady_clock::now();
  Pkt k = p->exchange(1100, {}, 3000);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_EQ(k.cmd, kOk);
  // Ten milliseconds of slack below the 150 set allow for timer rounding.
  EXPECT_GE(ms.count(), 140);
  sim.setReplyDelay(0);
}

TEST_F(Faults, AStaleReplyGoesFirst) {
  Pkt prev = p->exchange(69);  // reply id 1
  ASSERT_EQ(prev.cmd, kOk);
  sim.staleReplies(1);
  // send is used alone because two replies follow this one request. Connect took id 0 and command
  // 69 id 1, so this request is 2 and the stale packet carries 2 - 2 = 0.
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
  // This fault has no count: it holds until switched off.
  sim.ackUnknown(kOptionsRrq, false);
  EXPECT_EQ(p->exchange(kOptionsRrq, cstr("~SerialNumber")).cmd, kOk);
}

// Requests of every command the terminal knows, with random data (fixed
// seed): the terminal answers what it can and keeps serving.
TEST_F(Faults, RandomRequestsNeverBreakTheTerminal) {
  const uint16_t commands[] = {
      6,    7,    8,    9,    10,   11,   12,   13,   14,   15,   17,   18,   19,   20,  21,  22,
      23,   24,   25,   26,   27,   28,   29,   30,   31,   33,   34,   35,   50,   69,  70,  71,
      72,   73,   74,   75,   79,   80,   81,   82,   83,   84,   85,   86,   87,   88,  91,  92,
      110,  119,  120,  121,  132,  133,  134,  150,  151,  152,  201,  202,  300,  301, 500, 1002,
      1003, 1011, 1500, 1501, 1502, 1503, 1504, 1702, 2012, 2017, 2018, 2019, 2221, 4242};
  uint32_t seed = 12345;
  // The fixed seed gives the same sequence on each run, and the shift drops the generator's low
  // bits, which repeat in short cycles.
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  sim.setBlockSize(64);
  size_t answers = 0;
  for (int i = 0; i < 3000; ++i) {
    const uint16_t cmd = commands[next() % (sizeof commands / sizeof commands[0])];
    Bytes d(next() % 48);
    for (auto& b : d) b = static_cast<uint8_t>(next() % 4 == 0 ? 0 : next());
    // Fully random 32-bit offsets and sizes would nearly always be out of range; small values can
    // reach valid ranges too.
    if (cmd == 1500 || cmd == 1504 || cmd == 2018) d = cat(le32(next() % 64), le32(next() % 96));
    if (cmd == 1503) d = cat({1, static_cast<uint8_t>(commands[next() % 20]), 0}, Bytes(8, 0));
    // Writes through this command are kept to the names X0 to X9, so they cannot change an option
    // the terminal depends on.
    if (cmd == kOptionsWrq)
      d = cstr("X" + std::to_string(next() % 10) + "=" + std::to_string(next()));
    ASSERT_TRUE(p->send(cmd, d)) << i;
    // send leaves the counter alone, so the loop advances it by hand.
    ++p->counter;
    // Every fiftieth round waits up to 100 ms for an answer; the others take what has already
    // arrived, and the loop at the end collects the rest. The total counts packets, and one
    // request can bring several.
    for (Pkt k = p->receive(i % 50 == 0 ? 100 : 0); k.got; k = p->receive(0)) {
      EXPECT_TRUE(k.checksumOk);
      EXPECT_NE(k.cmd, kUnauth) << "the session stays open";
      ++answers;
    }
  }
  while (p->receive(300).got) ++answers;
  EXPECT_GT(answers, 2000u);
  TermPeer fresh(false, sim.tcpPort());
  EXPECT_EQ(fresh.connect().cmd, kOk);
  EXPECT_EQ(fresh.exchange(1100).cmd, kOk);
}

}  // namespace
}  // namespace ovx::test::term
