// Large writes (DornSDKSetDeviceData above one frame: announcement, chunks,
// hash, free) while the panel drops, delays, corrupts and refuses replies,
// answers a wrong hash, closes the link mid-upload or sends canned replies.
// A write that reports success left exactly its rows on the panel; one that
// failed left the table as it was or fully written, never half of it. A
// write without faults, or with only lost and late replies that the
// retries make up for, succeeds.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dorn/dorn_commands.h"
#include "faults_fixture.h"
#include "ovx/dorn_data.h"

namespace ovx::test {
namespace {

constexpr size_t kChunkData = 5120 - 16;  // PackageSize - 16 on TCP

// Bytes of an integer in row data: its length byte and the fewest value
// bytes that hold it (none for 0).
size_t intBytes(uint32_t v) {
  return 1 + (v > 0xFFFFFF ? 4 : v > 0xFFFF ? 3 : v > 0xFF ? 2 : v > 0 ? 1 : 0);
}

struct Upload {
  std::string rows;                 // the write's text
  std::vector<std::string> stored;  // the table as the panel keeps it afterwards
  size_t requestBytes = 0;
};

class UploadFaults : public PanelFaultTest {
 protected:
  // Rows that replace the table's content; large enough to need chunks.
  Upload makeUpload(std::mt19937& rng, int iteration) {
    Upload u;
    const int n = std::uniform_int_distribution<int>(12, 120)(rng);
    const size_t minBytes = 5120;  // above one frame: always chunked
    sim::PanelSim model;  // the panel's row text for the same rows
    std::string error;
    EXPECT_TRUE(model.setTableStruct(kFaultTables, &error)) << error;
    u.requestBytes = 2 + 5;  // table part
    for (int i = 0; i < n || u.requestBytes < minBytes; ++i) {
      const std::string password = randomText(rng, rng() % 30, "abcdefghij0123456789");
      const std::string name = "it" + std::to_string(iteration) + "-" + std::to_string(i);
      const Bytes photo = randomBytes(rng, 60 + rng() % 240, rng() % 2 == 0);
      const uint32_t pin = rng();
      const std::string row = "CardNo=" + std::to_string(i + 1) + "\tPin=" + std::to_string(pin) +
                              "\tPassword=" + password + "\tName=" + name + "\tPhoto=" + base64(photo);
      EXPECT_TRUE(model.addRow("user", row)) << row;
      u.rows += row + "\n";
      u.requestBytes += intBytes(static_cast<uint32_t>(i + 1)) + intBytes(pin) + 1 + password.size() +
                        1 + name.size() + 2 + photo.size();
    }
    u.stored = model.rows("user");
    return u;
  }
};

TEST_F(UploadFaults, WritesLandWholeOrReportAnError) {
  const uint32_t seed = campaignSeed(0x0B10AD);
  const int iterations = campaignIterations(40);
  std::mt19937 rng(seed);
  CampaignTally tally;
  const std::vector<FaultKind> kinds = {FaultKind::Drop,        FaultKind::Corrupt,
                                        FaultKind::Delay,       FaultKind::RefuseChunk,
                                        FaultKind::WrongHash,   FaultKind::CloseLink};
  for (int it = 0; it < iterations && !HasFatalFailure(); ++it) {
    ensureConnected();
    sim.clearRows("user");
    const Upload u = makeUpload(rng, it);
    const size_t chunks = (u.requestBytes + kChunkData - 1) / kChunkData;
    const int transferTimeout = kHandleTimeout + static_cast<int>(u.requestBytes / 500);
    // Frames: announcement, chunks, hash, free. Faults are armed at the
    // hash request at the latest: the free that ends an upload waits 300 s
    // for its reply (see the report on that time-out).
    std::vector<PlannedFault> plan = randomPlan(rng, kinds, chunks + 1, 2, transferTimeout / 2,
                                                static_cast<int>(chunks));
    if (rng() % 6 == 0) {
      PlannedFault f;
      f.kind = FaultKind::Override;
      static const uint8_t kTargets[] = {CMD_PREPARE_DATA_NEW, CMD_DATA_NEW, CMD_HASH_DATA};
      f.command = kTargets[rng() % 3];
      f.afterFrames = 0;
      f.replyCommand = rng() % 2 ? uint8_t{CMD_ACK_ERROR_NEW} : static_cast<uint8_t>(rng());
      f.data = randomBytes(rng, rng() % 6, false);
      plan.insert(plan.begin(), f);
    }
    const std::string trace = "seed=" + std::to_string(seed) + " iteration=" + std::to_string(it) +
                              " bytes=" + std::to_string(u.requestBytes) + " plan=" + describe(plan);
    SCOPED_TRACE(trace);
    sim.clearFrames();

    const Clock::time_point t0 = Clock::now();
    int rc;
    {
      FaultInjector injector(sim, plan);
      rc = DornSDKSetDeviceData(handle, "user", u.rows.c_str());
      injector.finish();
      const std::vector<uint8_t> pending = injector.pendingOverrides();
      if (plan.empty()) {
        // The frame count the plans rely on: announcement, chunks, hash, free.
        EXPECT_EQ(sim.frames().size(), chunks + 3);
      }
      const std::vector<std::string> after = sim.rows("user");
      const bool canned = hasFault(plan, FaultKind::Override);
      if (plan.empty()) {
        EXPECT_GE(rc, 0) << "a write without faults failed";
      }
      bool checked = false;
      if (rc >= 0 && !canned) {
        EXPECT_EQ(after, u.stored) << "write reported " << rc;
        checked = after == u.stored;
      } else {
        // Not written, or written whole (the panel ran it, the answer was lost).
        EXPECT_TRUE(after.empty() || after == u.stored)
            << "rc " << rc << ": " << after.size() << " rows of " << u.stored.size();
        if (rc >= 0) ++tally.unchecked; else ++tally.errors;
      }
      tally.count(checked, owesAnswer(plan), trace);
      if (checkHandleOrReconnect(trace, hasFault(plan, FaultKind::CloseLink))) ++tally.reconnects;
      consumeOverrides(pending);
    }
    const int64_t ms = msSince(t0);
    tally.slowestMs = std::max(tally.slowestMs, ms);
    const int64_t bound = 2000 + static_cast<int64_t>(chunks + 3) * 150 +
                          static_cast<int64_t>(plan.size()) * 2 * 4 * (transferTimeout + 60);
    EXPECT_LE(ms, bound) << "write took " << ms << " ms";
  }
  std::printf("%s\n", tally.summary("upload", seed).c_str());
  tally.expectFloor("upload", seed);
}

}  // namespace
}  // namespace ovx::test
