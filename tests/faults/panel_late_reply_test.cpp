// Replies that come late (after the client gave up waiting and sent the
// request again) or out of turn (an earlier reply sent before the right
// one). The client must never take such a reply for the answer to a later
// request: every answer it returns is the one to the request it sent.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>
#include <string>

#include "faults_fixture.h"
#include "ovx/dorn_data.h"

namespace ovx::test {
namespace {

class LateReplyTest : public PanelFaultTest {
 protected:
  void SetUp() override {
    PanelFaultTest::SetUp();
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(sim.addRow("user", "CardNo=" + std::to_string(i) + "\tPin=" + std::to_string(i)));
  }
  std::string param(const char* name) {
    char buf[256] = {};
    const int rc = DornSDKGetDeviceParam(handle, buf, sizeof buf, name);
    return rc < 0 ? "error " + std::to_string(rc) : std::string(buf);
  }
};

// Once the exchange took whatever frame came next on the link, so one late
// or early reply shifted every later answer by one (a record count returned
// the bytes of a parameter answer). Now the link is drained before each
// attempt and a reply echoing another request's counter is dropped.
//
// The first attempt's reply arrives after the time-out; the retry gets its
// own reply as well. Neither may be taken for a later request's answer.
TEST_F(LateReplyTest, ReplyArrivingAfterTheRetryIsNotTheNextAnswer) {
  sim.setParam("Note", "first");
  sim.clearFrames();
  // Later than the first attempt waits, within the second one's wait.
  sim.delayNextReply(kHandleTimeout + 150);
  const std::string first = param("DeviceName");
  EXPECT_EQ(first, "DeviceName=Panel-Faults");
  EXPECT_EQ(DornSDKGetDeviceDataCount(handle, "user", ""), 3);
  EXPECT_EQ(param("Note"), "Note=first");
}

// The panel sends the previous exchange's reply ahead of this one's.
TEST_F(LateReplyTest, EarlierReplySentAheadIsNotTheAnswer) {
  sim.setParam("Note", "second");
  EXPECT_EQ(param("DeviceName"), "DeviceName=Panel-Faults");
  sim.staleReplies(1);
  const int count = DornSDKGetDeviceDataCount(handle, "user", "");
  EXPECT_TRUE(count == 3 || count < 0) << count;
  EXPECT_EQ(param("Note"), "Note=second");
  EXPECT_EQ(DornSDKGetDeviceDataCount(handle, "user", ""), 3);
}

// Reads and counts while replies come late or out of turn: every answer
// must be the one to its own request, and the handle must keep working.
TEST_F(LateReplyTest, AnswersUnderLateAndEarlyRepliesBelongToTheirRequests) {
  const uint32_t seed = campaignSeed(0x1A7E);
  const int iterations = campaignIterations(40);
  std::mt19937 rng(seed);
  CampaignTally tally;
  std::vector<char> buf(65536);
  for (int it = 0; it < iterations && !HasFatalFailure(); ++it) {
    ensureConnected();
    sim.clearRows("user");
    const int rows = 1 + static_cast<int>(rng() % 30);
    for (int i = 1; i <= rows; ++i)
      ASSERT_TRUE(sim.addRow("user", "CardNo=" + std::to_string(i) + "\tPin=" + std::to_string(it)));
    std::vector<PlannedFault> plan(1);
    plan[0].afterFrames = rng() % 2;
    if (rng() % 2) {
      plan[0].kind = FaultKind::Delay;
      plan[0].amount = kHandleTimeout * 5 / 2 + 60 + static_cast<int>(rng() % 200);
    } else {
      plan[0].kind = FaultKind::Stale;
    }
    const std::string trace = "seed=" + std::to_string(seed) + " iteration=" + std::to_string(it) +
                              " plan=" + describe(plan);
    SCOPED_TRACE(trace);
    sim.clearFrames();
    const Clock::time_point t0 = Clock::now();
    FaultInjector injector(sim, plan);
    const int count = DornSDKGetDeviceDataCount(handle, "user", "");
    const int read = DornSDKGetDeviceData(handle, buf.data(), static_cast<int>(buf.size()), "user",
                                          "CardNo", "", "");
    injector.finish();
    tally.slowestMs = std::max(tally.slowestMs, msSince(t0));
    EXPECT_TRUE(count == rows || count < 0) << "count " << count << " of " << rows;
    EXPECT_TRUE(read == rows || read < 0) << "read " << read << " of " << rows;
    if (count < 0 || read < 0) ++tally.errors;
    // The retries wait longer than the latest reply: the answers are owed.
    tally.count(count == rows && read == rows, owesAnswer(plan), trace);
    if (checkHandleOrReconnect(trace, false)) ++tally.reconnects;
  }
  std::printf("%s\n", tally.summary("late and early replies", seed).c_str());
  tally.expectFloor("late and early replies", seed);
}

}  // namespace
}  // namespace ovx::test
