// Table reads (inline, chunked, LZO-compressed answers) while the panel drops,
// delays, corrupts, refuses and misplaces replies, closes the link mid-way or
// sends malformed answers and chunks. Every read ends with the panel's rows
// or an error code, in bounded time, and the handle keeps working. A read
// without faults, or with only lost and late replies that the retries make
// up for, ends with the rows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dorn/dorn_commands.h"
#include "faults_fixture.h"
#include "ovx/dorn_data.h"

namespace ovx::test {
namespace {

constexpr int kBufferSize = 256 * 1024;
constexpr char kCanary = '\x5C';

struct ReadStep {
  std::string expected;  // the panel's rows as the client must write them
  int records = 0;
  size_t answerBytes = 0;
  size_t chunk = 4096;
};

class TableReadFaults : public PanelFaultTest {
 protected:
  // Fills table user with fresh random rows; returns what a read must give.
  ReadStep loadRows(std::mt19937& rng) {
    ReadStep step;
    sim.clearRows("user");
    step.records = std::uniform_int_distribution<int>(0, 40)(rng);
    step.expected = "CardNo,Pin,Password,Name,Photo\r\n";
    const bool compressible = rng() % 2 == 0;
    for (int i = 0; i < step.records; ++i) {
      const uint32_t pin = rng();
      const std::string password = randomText(rng, rng() % 21, "abcdefghij0123456789");
      const std::string name = randomText(rng, rng() % 31, "ABCDEFGHIJKLMNOP qrstuvwxyz");
      const Bytes photo = randomBytes(rng, rng() % 201, compressible);
      const std::string photo64 = base64(photo);
      const std::string row = "CardNo=" + std::to_string(i + 1) + "\tPin=" + std::to_string(pin) +
                              "\tPassword=" + password + "\tName=" + name + "\tPhoto=" + photo64;
      EXPECT_TRUE(sim.addRow("user", row)) << row;
      step.expected += std::to_string(i + 1) + "," + std::to_string(pin) + "," + password + "," +
                       name + "," + photo64 + "\r\n";
      step.answerBytes += 2 + (i + 1 > 0xFF ? 2 : 1) + 5 + password.size() + 1 + name.size() + 1 +
                          photo.size() + 2;
    }
    // Frame limits that fit the client's frame buffer on the link.
    static const size_t kTcpLimits[] = {1024, 2048, 4096};
    static const size_t kUdpLimits[] = {512, 1024, 2000};
    step.chunk = link == sim::PanelLink::Udp ? kUdpLimits[rng() % 3] : kTcpLimits[rng() % 3];
    sim.setFrameLimit(link, step.chunk);
    static const size_t kThresholds[] = {1024, 4096, size_t{1} << 30};
    sim.setCompressThreshold(kThresholds[rng() % 3]);
    return step;
  }

  static size_t chunksOf(const ReadStep& s) {
    return s.answerBytes <= s.chunk ? 0 : (s.answerBytes + s.chunk - 5) / (s.chunk - 4);
  }

  // Malformed answers in place of the read's own (armed before it starts).
  static PlannedFault malformedAnswer(std::mt19937& rng) {
    PlannedFault f;
    f.kind = FaultKind::Override;
    f.command = CMD_GET_DATA;
    switch (rng() % 5) {
      case 0: {  // an answer cut at a random byte, or with random records
        f.replyCommand = CMD_ACK_OK_NEW;
        f.data = {1, 5, 1, 2, 3, 4, 5};
        const Bytes tail = randomBytes(rng, rng() % 300, false);
        f.data.insert(f.data.end(), tail.begin(), tail.end());
        f.data.resize(rng() % (f.data.size() + 1));
        break;
      }
      case 1: {  // an announcement with random lengths, chunk size and CRC
        f.replyCommand = CMD_PREPARE_DATA_NEW;
        static const uint32_t kValues[] = {0, 1, 4, 5, 17, 4096, 65535, 65536, 0x7FFFFFFF,
                                           0xFFFFFFFF};
        f.data.push_back(static_cast<uint8_t>(rng() % 2));
        for (int i = 0; i < 4; ++i) {
          const uint32_t v = rng() % 3 == 0 ? rng() : kValues[rng() % 10];
          for (int b = 0; b < 4; ++b) f.data.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
        break;
      }
      case 2:  // an announcement too short to read
        f.replyCommand = CMD_PREPARE_DATA_NEW;
        f.data = randomBytes(rng, rng() % 17, false);
        break;
      case 3:  // an error reply with or without its code
        f.replyCommand = CMD_ACK_ERROR_NEW;
        f.data = randomBytes(rng, rng() % 2, false);
        break;
      default:  // a reply command nobody expects
        f.replyCommand = static_cast<uint8_t>(rng());
        f.data = randomBytes(rng, rng() % 8, false);
        break;
    }
    return f;
  }

  void campaign(const char* name, uint32_t seed, int iterations);

  // A malformed chunk reply, armed at the first chunk request.
  static PlannedFault malformedChunk(std::mt19937& rng, size_t chunk) {
    PlannedFault f;
    f.kind = FaultKind::Override;
    f.command = CMD_READ_DATA_NEW;
    f.afterFrames = 1;
    f.replyCommand = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : uint8_t{CMD_ACK_OK_NEW};
    switch (rng() % 3) {
      case 0: f.data = randomBytes(rng, rng() % 4, false); break;          // no offset
      case 1: f.data = randomBytes(rng, chunk + rng() % 64, false); break;  // too long
      default:                                                              // offset 0, random length
        f.data = Bytes(4, 0);
        const Bytes body = randomBytes(rng, rng() % (chunk + 8), false);
        f.data.insert(f.data.end(), body.begin(), body.end());
        break;
    }
    return f;
  }
};

void TableReadFaults::campaign(const char* name, uint32_t seed, int iterations) {
  std::mt19937 rng(seed);
  CampaignTally tally;
  const std::vector<FaultKind> kinds = {FaultKind::Drop,        FaultKind::Corrupt,
                                        FaultKind::Delay,       FaultKind::WrongOffset,
                                        FaultKind::RefuseChunk, FaultKind::CloseLink};
  std::vector<char> buf(kBufferSize + 16);
  for (int it = 0; it < iterations && !HasFatalFailure(); ++it) {
    ensureConnected();
    const ReadStep step = loadRows(rng);
    const size_t chunks = chunksOf(step);
    // Delays stay at half the read's time-out, so that a loaded machine
    // does not make them late: a late reply is a fault of its own (see
    // panel_late_reply_test.cpp).
    std::vector<PlannedFault> plan =
        randomPlan(rng, kinds, chunks + 1, 2, kHandleTimeout * 5 / 4, static_cast<int>(chunks) + 1);
    const int malformed = rng() % 6;
    if (malformed == 0) plan.insert(plan.begin(), malformedAnswer(rng));
    if (malformed == 1 && chunks > 0) plan.push_back(malformedChunk(rng, step.chunk));
    const std::string trace = "seed=" + std::to_string(seed) + " iteration=" + std::to_string(it) +
                              " records=" + std::to_string(step.records) + " chunk=" +
                              std::to_string(step.chunk) + " plan=" + describe(plan);
    SCOPED_TRACE(trace);
    sim.clearFrames();

    std::memset(buf.data(), kCanary, buf.size());
    const Clock::time_point t0 = Clock::now();
    int rc;
    {
      FaultInjector injector(sim, plan);
      rc = DornSDKGetDeviceData(handle, buf.data(), kBufferSize, "user", "*", "", "");
      injector.finish();
      const std::vector<uint8_t> pending = injector.pendingOverrides();
      if (checkHandleOrReconnect(trace, hasFault(plan, FaultKind::CloseLink))) ++tally.reconnects;
      consumeOverrides(pending);
    }
    const int64_t ms = msSince(t0);
    tally.slowestMs = std::max(tally.slowestMs, ms);

    for (size_t i = kBufferSize; i < buf.size(); ++i)
      ASSERT_EQ(buf[i], kCanary) << "written past the buffer";
    const int64_t bound = 2000 + static_cast<int64_t>(chunks + 2) * 150 +
                          static_cast<int64_t>(plan.size()) * 2 * kExchangeWorstMs;
    EXPECT_LE(ms, bound) << "read took " << ms << " ms";
    const bool canned = hasFault(plan, FaultKind::Override);
    bool checked = false;
    if (plan.empty()) {
      EXPECT_GE(rc, 0) << "a read without faults failed";
    }
    if (rc >= 0) {
      ASSERT_NE(std::memchr(buf.data(), 0, kBufferSize), nullptr) << "text not terminated";
      if (!canned) {
        // Only faults of the link: the panel's rows, exactly.
        EXPECT_EQ(rc, step.records);
        EXPECT_EQ(std::string(buf.data()), step.expected);
        checked = rc == step.records && step.expected == buf.data();
      } else {
        ++tally.unchecked;
      }
    } else {
      ++tally.errors;
    }
    tally.count(checked, owesAnswer(plan), trace);
  }
  std::printf("%s\n", tally.summary(name, seed).c_str());
  tally.expectFloor(name, seed);
}

TEST_F(TableReadFaults, ReadsEndWithThePanelsRowsOrAnError) {
  campaign("table read (TCP)", campaignSeed(0x7AB1E), campaignIterations(50));
}

TEST_F(TableReadFaults, ReadsOverUdpEndWithThePanelsRowsOrAnError) {
  link = sim::PanelLink::Udp;
  reconnect();
  campaign("table read (UDP)", campaignSeed(0x0DB1E), campaignIterations(40));
}

}  // namespace
}  // namespace ovx::test
