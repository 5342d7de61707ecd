// Fault campaigns against the simulated panel: a seeded plan of faults armed
// at chosen points of an operation (after the panel received so many
// frames), run by a small injector thread while the client works, and a
// fixture holding the panel, a connection and the campaign's bookkeeping.
// A seed (printed with every failure, set with OVX_FAULT_SEED) gives the
// same data and plans; a fault armed in mid-operation may land a frame
// later when the client is quicker than the injector.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "panel_sim.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

enum class FaultKind {
  Drop,         // the next `amount` replies are not sent
  Delay,        // the next reply comes `amount` ms late
  Corrupt,      // the next `amount` replies carry a wrong CRC
  WrongOffset,  // the next chunk reply echoes a wrong offset
  RefuseChunk,  // the next chunk request is answered 201 with code `amount`
  WrongHash,    // the next hash reply carries a wrong CRC-32
  CloseLink,    // the link closes at the chunk request after `amount` chunks
  Stale,        // the next reply is preceded by the link's previous one
  Override,     // the next request `command` gets reply `replyCommand` + `data`
};

struct PlannedFault {
  size_t afterFrames = 0;  // armed once the panel received this many frames
  FaultKind kind = FaultKind::Drop;
  int amount = 1;
  uint8_t command = 0;
  uint8_t replyCommand = 0;
  Bytes data;
};

std::string describe(const std::vector<PlannedFault>& plan);
bool hasFault(const std::vector<PlannedFault>& plan, FaultKind kind);
// Whether the client owes the right answer under this plan: only replies
// that are lost (dropped or damaged), late or out of turn, and no more
// lost in all than
// the retries of one exchange make up for, even if every one of them hits
// the same exchange.
bool owesAnswer(const std::vector<PlannedFault>& plan);

// Arms a plan on the simulator while an operation runs. Faults due after 0
// frames are armed by the constructor, before the operation starts; the
// others by a thread that waits for the panel's frame count. finish() stops
// the thread and disarms every knob (overrides not consumed stay queued:
// see pendingOverrides()).
class FaultInjector {
 public:
  FaultInjector(sim::PanelSim& sim, std::vector<PlannedFault> plan);
  ~FaultInjector();
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;
  void finish();
  // Overrides armed whose command the panel did not receive after arming.
  std::vector<uint8_t> pendingOverrides() const;

 private:
  void arm(const PlannedFault& f);
  void run();

  sim::PanelSim& sim_;
  std::vector<PlannedFault> plan_;
  std::vector<std::pair<uint8_t, size_t>> armedOverrides_;  // command, frames at arming
  std::atomic<bool> stop_{false};
  std::thread thread_;
  bool finished_ = false;
};

// Puts every fault knob back to its quiet value.
void disarmAll(sim::PanelSim& sim);

// Seed and iteration count of a campaign: the defaults, or
// OVX_FAULT_SEED / OVX_FAULT_ITERATIONS from the environment.
uint32_t campaignSeed(uint32_t fallback);
int campaignIterations(int fallback);

using Clock = std::chrono::steady_clock;
inline int64_t msSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Table structure of the campaigns' panel (accessrtlog: 36-byte events).
extern const char kFaultTables[];
constexpr int kHandleTimeout = 200;  // ms: the connection's "timeout"
// What one failed exchange costs at most: 4 attempts of the read time-out
// (2.5 x the handle's for table reads) with the pause after each send.
constexpr int kExchangeWorstMs = 4 * (kHandleTimeout * 5 / 2 + 60);

class PanelFaultTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string connectionText() const;
  // Connects (again) when there is no handle; fails the test if it cannot.
  void ensureConnected();
  void reconnect();
  // A small request after a campaign step: a record count and a parameter
  // read that must match the panel. False when either fails or is wrong.
  bool followUpWorks(std::string* why);
  // The follow-up, reconnecting once when the handle no longer works
  // (allowed only when the plan closed the link). True when a reconnect
  // was needed.
  bool checkHandleOrReconnect(const std::string& trace, bool linkClosed);
  // Sends one request for each pending override so that none leaks into
  // the next iteration.
  void consumeOverrides(const std::vector<uint8_t>& commands);

  sim::PanelSim sim;
  sim::PanelLink link = sim::PanelLink::Tcp;  // the link ensureConnected() opens
  void* handle = nullptr;
};

}  // namespace ovx::test

namespace ovx::test {

// Draws 0..maxFaults faults of the given kinds at points 0..lastFrame.
// Delays stay below `maxDelayMs`; close-link counts below `maxChunks`.
// Overrides are not drawn here (each campaign builds its own).
std::vector<PlannedFault> randomPlan(std::mt19937& rng, const std::vector<FaultKind>& kinds,
                                     size_t lastFrame, int maxFaults, int maxDelayMs,
                                     int maxChunks);

// Random bytes, or (compressible) a short pattern repeated.
Bytes randomBytes(std::mt19937& rng, size_t n, bool compressible);
std::string randomText(std::mt19937& rng, size_t n, const char* alphabet);
std::string base64(const Bytes& b);

// Counts of how campaign iterations ended, printed once at the end.
// `right` counts only answers checked against the device's data; `owed`
// the iterations whose plan the client must come through with the right
// answer (owesAnswer()), `owedRight` those of them that did and `missed`
// the others. Right answers under other plans make up for none of them.
struct CampaignTally {
  int right = 0, errors = 0, unchecked = 0, reconnects = 0;
  int owed = 0, owedRight = 0;
  std::string missed;
  int64_t slowestMs = 0;
  // One iteration: `checked` is a verified right answer, `owing` whether
  // the plan owed one.
  void count(bool checked, bool owing, const std::string& trace);
  std::string summary(const char* name, uint32_t seed) const;
  // The campaign's floor: a right answer for every plan that owed one
  // (fails the test otherwise, listing the plans that missed).
  void expectFloor(const char* name, uint32_t seed) const;
};

}  // namespace ovx::test
