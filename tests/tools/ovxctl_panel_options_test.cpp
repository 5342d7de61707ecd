// ovxctl's --send-delay against the simulated sample panel: the pause after
// each send, seen in the arrival times of the chunk requests of a large
// read, follows the option over the connection text's "senddelay".
#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "ovxctl_fixture.h"

namespace ovx::test {
namespace {

constexpr uint8_t kReadChunk = 14;  // the panel command that fetches one chunk

// Median gap in ms between the arrivals of consecutive chunk requests.
long long medianChunkGap(const std::vector<sim::PanelFrame>& frames, size_t* chunks) {
  std::vector<std::chrono::steady_clock::time_point> at;
  for (const auto& f : frames)
    if (f.command == kReadChunk) at.push_back(f.at);
  *chunks = at.size();
  std::vector<long long> gaps;
  for (size_t i = 1; i < at.size(); ++i)
    gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at[i] - at[i - 1]).count());
  if (gaps.empty()) return -1;
  std::sort(gaps.begin(), gaps.end());
  return gaps[gaps.size() / 2];
}

TEST_F(OvxctlPanelTest, SendDelayOptionSetsThePauseAfterEachSend) {
  for (int i = 100; i < 160; ++i)
    ASSERT_TRUE(sim.addRow("user", "Pin=" + std::to_string(i) + "\tCardNo=" + std::to_string(5000 + i) +
                                       "\tName=" + std::string(30, 'n')));
  sim.setFrameLimit(sim::PanelLink::Tcp, 256);
  sim.setCompressThreshold(SIZE_MAX);
  struct Case {
    std::vector<std::string> options;
    const char* extra;    // appended to the connection text
    long long minMedian;  // ms; the pause is a sleep, never shorter than asked
    long long maxMedian;  // ms; generous
  };
  const Case cases[] = {
      {{}, "", 45, LLONG_MAX},
      {{"--send-delay", "0"}, "", 0, 25},
      {{"--send-delay", "150"}, ",senddelay=0", 140, LLONG_MAX},
  };
  for (const Case& c : cases) {
    std::vector<std::string> verb = c.options;
    verb.insert(verb.end(), {"get", "user", "--json"});
    SCOPED_TRACE(verb.size() > 3 ? verb[1] : "default");
    sim.clearFrames();
    const ToolRun run = panel(verb, "", c.extra);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    size_t chunks = 0;
    const long long median = medianChunkGap(sim.frames(), &chunks);
    ASSERT_GE(chunks, 8u) << "the read was not fetched in chunks";
    EXPECT_GE(median, c.minMedian);
    EXPECT_LE(median, c.maxMedian);
  }
  const ToolRun refused = panel({"--send-delay", "5001", "get", "user"});
  EXPECT_EQ(refused.exitCode, 2);
}

}  // namespace
}  // namespace ovx::test
