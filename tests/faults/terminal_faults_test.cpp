// Terminal bulk reads (direct and buffered) and uploads while the simulated
// terminal drops, delays and repeats replies, sends stale ones, damages,
// skips and reorders blocks, answers wrong hashes or closes the link
// mid-stream. Every call ends with the terminal's data or a failure, in
// bounded time, and the connection keeps working (or is reopened after a
// closed link). A call without faults, or with only faults that the
// client's retries make up for, ends with the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "faults_fixture.h"
#include "ovx/xembpro.h"
#include "runtime/log.h"
#include "standalone/engine/cmd_codes.h"
#include "terminal/terminal_sim.h"

namespace ovx::test {
namespace {

constexpr uint16_t kReadFile = 1702;
constexpr uint16_t kApplyUpload = 110;
constexpr int kTimeout = 600;  // ms per call (a third of it per block of a direct read)
constexpr uint8_t kGuard = 0xEE;
constexpr int kPinWidth = 9;
const char kName[] = "set.bin";

void ignoreEvent(int, int, int, intptr_t) {}

// One fault: armed once the terminal received `afterPackets` packets.
// `owed`: the client's retries make up for it, so the call must still end
// with the right answer.
struct TermFault {
  size_t afterPackets = 0;
  std::string what;
  std::function<void(sim::TerminalSim&)> arm;
  bool owed = true;
};

bool owesAnswer(const std::vector<TermFault>& plan) {
  return std::all_of(plan.begin(), plan.end(), [](const TermFault& f) { return f.owed; });
}

std::string describe(const std::vector<TermFault>& plan) {
  std::string s = "[";
  for (size_t i = 0; i < plan.size(); ++i)
    s += (i ? ", " : "") + plan[i].what + " after " + std::to_string(plan[i].afterPackets) + " packets";
  return s + "]";
}

void quiet(sim::TerminalSim& t) {
  t.dropReplies(0);
  t.setReplyDelay(0);
  t.staleReplies(0);
  t.ackRetry(kReadFile, 0);
  t.ackRepeat(kReadFile, 0);
  // Every command a plan aims at: a knob the call did not use up must not
  // reach the next iteration.
  for (uint16_t c : {CMD_DATA, CMD_PREPARE_DATA, CMD_QUERY_DATA, CMD_READ_DATA, CMD_QUERY_DATA_HASH,
                     kApplyUpload}) {
    t.ackRetry(c, 0);
    t.ackRepeat(c, 0);
  }
  t.blocksOutOfOrder(0);
  t.damageBlock(-1, 0);
  t.skipBlock(-1, 0);
  t.wrongHash(0);
  t.disconnectMidTransfer(-1);
}

// Arms a plan while a call runs (faults due at 0 packets before it).
class TermInjector {
 public:
  TermInjector(sim::TerminalSim& t, std::vector<TermFault> plan) : t_(t), plan_(std::move(plan)) {
    for (const TermFault& f : plan_)
      if (f.afterPackets == 0) f.arm(t_);
    thread_ = std::thread([this] {
      for (const TermFault& f : plan_) {
        if (f.afterPackets == 0) continue;
        while (!stop_.load() && !t_.waitForPackets(f.afterPackets, 20)) {
        }
        if (stop_.load()) return;
        f.arm(t_);
      }
    });
  }
  ~TermInjector() { finish(); }
  void finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    quiet(t_);
  }

 private:
  sim::TerminalSim& t_;
  std::vector<TermFault> plan_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class TerminalFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    setLogLevel(LogLevel::Error);
    sim::TerminalSimOptions options;
    options.tcpPort = 0;
    std::string error;
    ASSERT_TRUE(terminal.start(options, &error)) << error;
    terminal.setPinWidth(kPinWidth);
    open();
  }
  void TearDown() override {
    XEMBPRO_CLOSE(h);
    terminal.stop();
  }
  void open() {
    quiet(terminal);
    h = XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", terminal.tcpPort(), 0, ignoreEvent, 7, 0);
    ASSERT_NE(h, nullptr) << XEMBPRO_LASTERROR();
  }
  // A single command after the call: the terminal's pin width, answered 2000.
  bool followUpWorks() {
    uint16_t code = CMD_GET_PINWIDTH;
    unsigned char width[8] = {};
    XEMBPRO_SENDCMD(h, &code, width, sizeof width, 0, kTimeout);
    return code == CMD_ACK_OK && width[0] == kPinWidth;
  }
  // Reopens when the connection stopped working, which only a closed link
  // may cause. True when reopened.
  bool checkOrReopen(bool linkClosed, const std::string& trace) {
    if (followUpWorks()) return false;
    EXPECT_TRUE(linkClosed) << "connection stopped working\n" << trace;
    XEMBPRO_CLOSE(h);
    h = nullptr;
    open();
    EXPECT_TRUE(h != nullptr && followUpWorks()) << "after reopening\n" << trace;
    return true;
  }

  void reads(bool direct, bool allFaults, uint32_t seed, int iterations);
  void uploads(uint32_t seed, int iterations);

  sim::TerminalSim terminal;
  void* h = nullptr;
};

// Faults of a bulk read, all on the next transfer.
// `all` false leaves out what a direct read cannot yet survive: a pass that
// completes the block map early (a skipped block, or damage in a reordered
// stream) leaves the rest of its stream on the link (see
// terminal_regression_test.cpp).
std::vector<TermFault> readPlan(std::mt19937& rng, size_t blocks, bool direct, bool all,
                                bool* closes) {
  std::vector<TermFault> plan;
  *closes = false;
  const int n = static_cast<int>(rng() % 3);
  for (int i = 0; i < n; ++i) {
    TermFault f;
    const int index = static_cast<int>(rng() % std::max<size_t>(blocks, 1));
    // Buffered reads fetch ranges with a 32 s wait for a silent link, so
    // only faults that the terminal reports at once are drawn for them.
    int kind = static_cast<int>(rng() % (direct ? 9 : 4));
    if (!all && direct && kind == 4) kind = 3;
    if (!all && direct && (kind == 0 || kind == 1) && !plan.empty() &&
        (plan[0].what == "out-of-order" || plan[0].what.rfind("damage", 0) == 0))
      continue;
    switch (kind) {
      case 0:
        f.what = "out-of-order";
        f.arm = [](sim::TerminalSim& t) { t.blocksOutOfOrder(1); };
        break;
      case 1:
        f.what = "damage block " + std::to_string(index);
        f.arm = [index](sim::TerminalSim& t) { t.damageBlock(index, 1); };
        break;
      case 2:
        f.what = direct ? "retry-ack" : "wrong hash";
        f.arm = [direct](sim::TerminalSim& t) {
          if (direct) t.ackRetry(kReadFile, 1); else t.wrongHash(1);
        };
        // A wrong announced hash stays wrong however often the copy is
        // fetched again.
        f.owed = direct;
        break;
      case 3:
        f.what = "delay";
        f.arm = [](sim::TerminalSim& t) { t.setReplyDelay(kTimeout / 6); };
        break;
      case 4:
        f.what = "skip block " + std::to_string(index);
        f.arm = [index](sim::TerminalSim& t) { t.skipBlock(index, 1); };
        break;
      case 5:
        f.what = "drop reply";
        f.arm = [](sim::TerminalSim& t) { t.dropReplies(1, kReadFile); };
        break;
      case 6:
        f.what = "stale reply";
        f.arm = [](sim::TerminalSim& t) { t.staleReplies(1); };
        break;
      case 7:
        f.what = "repeat-ack";
        f.arm = [](sim::TerminalSim& t) { t.ackRepeat(kReadFile, 1); };
        break;
      default:
        f.what = "close after " + std::to_string(index) + " blocks";
        f.arm = [index](sim::TerminalSim& t) { t.disconnectMidTransfer(index); };
        f.owed = false;
        *closes = true;
        break;
    }
    plan.push_back(std::move(f));
  }
  return plan;
}

void TerminalFaults::reads(bool direct, bool allFaults, uint32_t seed, int iterations) {
  std::mt19937 rng(seed);
  CampaignTally tally;
  for (int it = 0; it < iterations && !HasFatalFailure(); ++it) {
    const size_t size = 1 + rng() % 30000;
    const Bytes data = randomBytes(rng, size, rng() % 2 == 0);
    terminal.setFile(kName, data);
    static const size_t kBlocks[] = {512, 1024, 4096};
    const size_t block = kBlocks[rng() % 3];
    terminal.setBlockSize(block);
    bool closes = false;
    const std::vector<TermFault> plan = readPlan(rng, (size + block - 1) / block, direct, allFaults, &closes);
    const std::string trace = std::string(direct ? "direct" : "buffered") + " seed=" +
                              std::to_string(seed) + " iteration=" + std::to_string(it) +
                              " size=" + std::to_string(size) + " block=" + std::to_string(block) +
                              " plan=" + describe(plan);
    SCOPED_TRACE(trace);
    terminal.clearPackets();
    const int capacity = 32768;
    Bytes out(capacity + 64, kGuard);
    std::memcpy(out.data(), kName, sizeof kName);
    uint16_t code = kReadFile;
    const Clock::time_point t0 = Clock::now();
    int rc;
    {
      TermInjector injector(terminal, plan);
      rc = direct ? XEMBPRO_READDATA1(h, &code, out.data(), capacity, sizeof kName, 1, kTimeout)
                  : XEMBPRO_READDATA2(h, &code, out.data(), capacity, sizeof kName, 8192, kTimeout);
      injector.finish();
    }
    const int64_t ms = msSince(t0);
    tally.slowestMs = std::max(tally.slowestMs, ms);
    for (size_t i = capacity; i < out.size(); ++i)
      ASSERT_EQ(out[i], kGuard) << "written past the buffer";
    if (plan.empty()) {
      EXPECT_TRUE(rc > 0 && code == CMD_ACK_OK)
          << "a read without faults ended " << rc << ", code " << code;
    }
    bool checked = false;
    if (rc > 0 && code == CMD_ACK_OK) {
      EXPECT_EQ(rc, static_cast<int>(size));
      EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << "data differs";
      checked = rc == static_cast<int>(size) && std::equal(data.begin(), data.end(), out.begin());
    } else {
      EXPECT_LE(rc, 0) << "code " << code;
      ++tally.errors;
    }
    tally.count(checked, owesAnswer(plan), trace);
    // Up to six passes, each with its exchange and its block waits.
    EXPECT_LE(ms, 6 * 4 * (kTimeout + 200) + 3000) << "read took " << ms << " ms";
    if (checkOrReopen(closes, trace)) ++tally.reconnects;
  }
  const char* name = direct ? "terminal direct read" : "terminal buffered read";
  std::printf("%s\n", tally.summary(name, seed).c_str());
  tally.expectFloor(name, seed);
}

TEST_F(TerminalFaults, DirectReadsEndWithTheDataOrAFailure) {
  reads(true, false, campaignSeed(0xD1EC7), campaignIterations(40));
}

// With skipped blocks and damage in reordered streams too: a direct read
// drains the pass it leaves early.
TEST_F(TerminalFaults, DirectReadsUnderEveryFaultEndWithTheDataOrAFailure) {
  reads(true, true, campaignSeed(0xD1EC8), campaignIterations(40));
}

TEST_F(TerminalFaults, BufferedReadsEndWithTheDataOrAFailure) {
  reads(false, false, campaignSeed(0xB0FF), campaignIterations(40));
}

// Faults of an upload: blocks, hash and the command, at random packets.
std::vector<TermFault> uploadPlan(std::mt19937& rng, size_t blocks) {
  std::vector<TermFault> plan;
  const int n = static_cast<int>(rng() % 3);
  // Packets: announcement, blocks, hash, command, free.
  const size_t last = blocks + 2;
  for (int i = 0; i < n; ++i) {
    TermFault f;
    f.afterPackets = rng() % (last + 1);
    static const uint16_t kTargets[] = {CMD_PREPARE_DATA, CMD_DATA, CMD_QUERY_DATA_HASH,
                                        kApplyUpload};
    const uint16_t target = kTargets[rng() % 4];
    // Owed: a block is sent again whatever its reply, a repeat-ack says
    // done, and a late reply stays within the time-out. A lost or busy
    // reply to the announcement, the hash or the command ends the upload.
    switch (rng() % 5) {
      case 0:
        f.what = "drop reply to " + std::to_string(target);
        f.arm = [target](sim::TerminalSim& t) { t.dropReplies(1, target); };
        f.owed = target == CMD_DATA;
        break;
      case 1:
        f.what = "delay";
        f.arm = [](sim::TerminalSim& t) { t.setReplyDelay(kTimeout / 4); };
        break;
      case 2:
        f.what = "retry-ack " + std::to_string(target);
        f.arm = [target](sim::TerminalSim& t) { t.ackRetry(target, 1); };
        f.owed = target == CMD_DATA;
        break;
      case 3:
        f.what = "repeat-ack " + std::to_string(target);
        f.arm = [target](sim::TerminalSim& t) { t.ackRepeat(target, 1); };
        f.owed = target != CMD_PREPARE_DATA;
        break;
      default:
        f.what = "wrong hash";
        f.arm = [](sim::TerminalSim& t) { t.wrongHash(1); };
        f.owed = false;
        break;
    }
    plan.push_back(std::move(f));
  }
  std::sort(plan.begin(), plan.end(),
            [](const TermFault& a, const TermFault& b) { return a.afterPackets < b.afterPackets; });
  return plan;
}

void TerminalFaults::uploads(uint32_t seed, int iterations) {
  std::mt19937 rng(seed);
  CampaignTally tally;
  for (int it = 0; it < iterations && !HasFatalFailure(); ++it) {
    const size_t size = 1 + rng() % 20000;
    const Bytes data = randomBytes(rng, size, rng() % 2 == 0);
    static const int kBuffers[] = {520, 1032, 4104};
    const int buffer = kBuffers[rng() % 3];
    SetBuffLen(h, buffer);
    const size_t blocks = (size + buffer - 9) / static_cast<size_t>(buffer - 8);
    const std::vector<TermFault> plan = uploadPlan(rng, blocks);
    const std::string name = "up" + std::to_string(it) + ".bin";
    const std::string trace = "upload seed=" + std::to_string(seed) + " iteration=" +
                              std::to_string(it) + " size=" + std::to_string(size) +
                              " buffer=" + std::to_string(buffer) + " plan=" + describe(plan);
    SCOPED_TRACE(trace);
    terminal.clearPackets();
    // Kind 2, then the file name the terminal stores the data under.
    unsigned char params[16] = {2, 0, 0, 0};
    std::memcpy(params + 4, name.c_str(), name.size());
    uint16_t code = kApplyUpload;
    const Clock::time_point t0 = Clock::now();
    {
      TermInjector injector(terminal, plan);
      XEMBPRO_SENDCMDDATA(h, &code, data.data(), static_cast<int>(size), params, sizeof params,
                          kTimeout);
      injector.finish();
    }
    const int64_t ms = msSince(t0);
    tally.slowestMs = std::max(tally.slowestMs, ms);
    Bytes stored;
    const bool have = terminal.file(name, &stored);
    const bool done = code == CMD_ACK_OK || code == CMD_ACK_REPEAT;
    if (plan.empty()) {
      EXPECT_TRUE(done) << "an upload without faults ended with code " << code;
    }
    if (done) {
      // Reported done: the terminal holds exactly the data.
      EXPECT_TRUE(have) << "code " << code;
      EXPECT_TRUE(stored == data) << "stored " << stored.size() << " bytes of " << size;
    } else {
      // Not done, or done with its answer lost: never a part of the data.
      EXPECT_TRUE(!have || stored == data) << "code " << code << ", stored " << stored.size();
      ++tally.errors;
    }
    tally.count(done && have && stored == data, owesAnswer(plan), trace);
    EXPECT_LE(ms, static_cast<int64_t>(blocks + 4) * 4 * (kTimeout + 250) + 3000)
        << "upload took " << ms << " ms";
    if (checkOrReopen(false, trace)) ++tally.reconnects;
  }
  SetBuffLen(h, 65536);
  std::printf("%s\n", tally.summary("terminal upload", seed).c_str());
  tally.expectFloor("terminal upload", seed);
}

TEST_F(TerminalFaults, UploadsLandWholeOrReportAFailure) {
  uploads(campaignSeed(0x5E4D), campaignIterations(40));
}

}  // namespace
}  // namespace ovx::test
