// The realtime log (inline and chunked answers) while the panel drops,
// delays, corrupts, refuses and misplaces replies, closes the link mid-way
// or sends malformed answers. A fetch returns exactly the queued events, or
// an error code after which the events are either gone (the panel handed
// them over) or all still there, never a part or a copy of them. A fetch
// without faults, or with only lost and late replies that the retries make
// up for, returns the events.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dorn/dorn_commands.h"
#include "faults_fixture.h"
#include "ovx/dorn_rtlog.h"

namespace ovx::test {
namespace {

// The seconds count from 2000 with twelve months of 31 days: ((15 * 12 + 5) * 31 + 14) * 86400 +
// 37230 = 496750830. It must change together with kTimeText.
constexpr uint32_t kTime = 496750830;  // 2015-06-15 10:20:30
constexpr const char* kTimeText = "2015-06-15 10:20:30";
constexpr size_t kRecord = 36;         // accessrtlog records
constexpr char kCanary = '\x5C';

struct Queued {
  std::string lines;
  int count = 0;
  size_t chunk = 4096;
};

class RtLogFaults : public PanelFaultTest {
 protected:
  // Pushes each event to the panel and builds the line a fetch must return for it, in queue order.
  // It also draws the frame limit and the compression threshold for this iteration.
  Queued queueEvents(std::mt19937& rng) {
    Queued q;
    // A line takes at most 72 bytes, so 250 events make 18000 bytes and fit even the smaller
    // output size of 20000.
    q.count = std::uniform_int_distribution<int>(0, 250)(rng);
    for (int i = 0; i < q.count; ++i) {
      sim::RealtimeEvent e;
      e.number = rng();
      e.text = randomText(rng, 1 + rng() % 23, "0123456789");
      e.verified = static_cast<uint8_t>(rng());
      e.door = static_cast<uint8_t>(rng());
      e.event = static_cast<uint8_t>(rng());
      e.inOut = static_cast<uint8_t>(rng());
      e.time = kTime;
      sim.pushEvent(e);
      // time,pin,card,door,event,inout,verified
      q.lines += std::string(kTimeText) + "," + e.text + "," + std::to_string(e.number) + "," +
                 std::to_string(e.door) + "," + std::to_string(e.event) + "," +
                 std::to_string(e.inOut) + "," + std::to_string(e.verified) + "\r\n";
    }
    static const size_t kLimits[] = {1024, 2048, 4096};
    q.chunk = kLimits[rng() % 3];
    sim.setFrameLimit(sim::PanelLink::Tcp, q.chunk);
    static const size_t kThresholds[] = {1024, 4096, size_t{1} << 30};
    // The largest answer is 250 * 36 = 9000 bytes, so the last threshold is never reached.
    sim.setCompressThreshold(kThresholds[rng() % 3]);
    return q;
  }

  // size must not exceed buf.size(); the bytes beyond it act as the guard area. The terminator is
  // expected after a failed call too, so an error must also leave valid text.
  int fetch(std::vector<char>& buf, int size, std::string* text) {
    std::fill(buf.begin(), buf.end(), kCanary);
    const int rc = DornSDKGetRTLog(handle, buf.data(), size);
    for (size_t i = static_cast<size_t>(size); i < buf.size(); ++i)
      if (buf[i] != kCanary) {
        ADD_FAILURE() << "written past the buffer at " << i;
        break;
      }
    const char* end = static_cast<const char*>(std::memchr(buf.data(), 0, static_cast<size_t>(size)));
    EXPECT_NE(end, nullptr) << "text not terminated";
    text->assign(buf.data(), end != nullptr ? static_cast<size_t>(end - buf.data()) : 0);
    return rc;
  }

  static PlannedFault malformedAnswer(std::mt19937& rng) {
    PlannedFault f;
    f.kind = FaultKind::Override;
    f.command = CMD_GET_REALTIME_LOG;
    switch (rng() % 3) {
      case 0:  // records cut at a random length
        f.replyCommand = CMD_ACK_OK_NEW;
        // Yields 0 to 179 bytes; a multiple of 36 still forms whole records, so this answer may
        // legitimately succeed.
        f.data = randomBytes(rng, rng() % (kRecord * 5), false);
        break;
      case 1: {  // an announcement with random lengths
        f.replyCommand = CMD_PREPARE_DATA_NEW;
        f.data.push_back(static_cast<uint8_t>(rng() % 2));
        for (int i = 0; i < 16; ++i) f.data.push_back(static_cast<uint8_t>(rng() % 4 ? rng() : 0));
        break;
      }
      default:
        f.replyCommand = static_cast<uint8_t>(rng());
        f.data = randomBytes(rng, rng() % 3, false);
        break;
    }
    return f;
  }
};

TEST_F(RtLogFaults, FetchesGiveTheQueuedEventsOrAnError) {
  const uint32_t seed = campaignSeed(0x57106);
  const int iterations = campaignIterations(50);
  std::mt19937 rng(seed);
  CampaignTally tally;
  const std::vector<FaultKind> kinds = {FaultKind::Drop,        FaultKind::Corrupt,
                                        FaultKind::Delay,       FaultKind::WrongOffset,
                                        FaultKind::RefuseChunk, FaultKind::CloseLink};
  std::vector<char> buf(40000 + 16);
  for (int it = 0; it < iterations && !HasFatalFailure(); ++it) {
    ensureConnected();
    const Queued q = queueEvents(rng);
    const size_t bytes = kRecord * static_cast<size_t>(q.count);
    const size_t chunks = bytes <= q.chunk ? 0 : (bytes + q.chunk - 5) / (q.chunk - 4);
    // Shared 32768-byte output area or a buffer of the caller's size.
    const int size = rng() % 2 ? 20000 : 40000;
    std::vector<PlannedFault> plan = randomPlan(rng, kinds, chunks + 1, 2, kHandleTimeout / 2,
                                                static_cast<int>(chunks) + 1);
    if (rng() % 6 == 0) plan.insert(plan.begin(), malformedAnswer(rng));
    const std::string trace = "seed=" + std::to_string(seed) + " iteration=" + std::to_string(it) +
                              " events=" + std::to_string(q.count) + " chunk=" +
                              std::to_string(q.chunk) + " plan=" + describe(plan);
    SCOPED_TRACE(trace);
    sim.clearFrames();

    const Clock::time_point t0 = Clock::now();
    std::string text;
    int rc;
    {
      FaultInjector injector(sim, plan);
      rc = fetch(buf, size, &text);
      injector.finish();
      const std::vector<uint8_t> pending = injector.pendingOverrides();
      const bool canned = hasFault(plan, FaultKind::Override);
      if (plan.empty()) {
        EXPECT_GE(rc, 0) << "a fetch without faults failed";
      }
      bool checked = false;
      if (rc >= 0 && !canned) {
        EXPECT_EQ(rc, q.count);
        EXPECT_EQ(text, q.lines);
        checked = rc == q.count && text == q.lines;
      } else if (rc < 0) {
        ++tally.errors;
      } else {
        ++tally.unchecked;
      }
      tally.count(checked, owesAnswer(plan), trace);
      if (checkHandleOrReconnect(trace, hasFault(plan, FaultKind::CloseLink))) ++tally.reconnects;
      consumeOverrides(pending);
      if (rc < 0 && !canned) {
        // The panel handed the events over or kept them all.
        std::string rest;
        const int again = fetch(buf, size, &rest);
        EXPECT_TRUE(again == 0 || (again == q.count && rest == q.lines)) << again;
      }
      // Nothing left over for the next iteration.
      if (sim.pendingEvents() > 0) {
        std::string rest;
        EXPECT_GE(fetch(buf, size, &rest), 0);
      }
    }
    const int64_t ms = msSince(t0);
    tally.slowestMs = std::max(tally.slowestMs, ms);
    const int64_t bound = 2000 + static_cast<int64_t>(chunks + 2) * 2 * 150 +
                          static_cast<int64_t>(plan.size()) * 2 * 4 * (kHandleTimeout + 60);
    EXPECT_LE(ms, bound) << "fetch took " << ms << " ms";
  }
  std::printf("%s\n", tally.summary("realtime log", seed).c_str());
  tally.expectFloor("realtime log", seed);
}

}  // namespace
}  // namespace ovx::test
