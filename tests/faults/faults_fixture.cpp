#include "faults_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "dorn/dorn_handle.h"
#include "ovx/dorn.h"
#include "ovx/dorn_data.h"
#include "runtime/log.h"

namespace ovx::test {

const char kFaultTables[] =
    "user=1,CardNo=i1,Pin=i2,Password=s3,Name=s4,Photo=B5\n"
    "fileopt=1\n"
    "accessrtlog=9,Time=t1,Pin=s2,CardNo=i3,DoorId=i4,EventType=i5,InOut=i6,Verified=i7\n";

namespace {

// The switch has no default, so a compiler can warn when a new FaultKind lacks a name.
const char* kindName(FaultKind k) {
  switch (k) {
    case FaultKind::Drop: return "drop";
    case FaultKind::Delay: return "delay";
    case FaultKind::Corrupt: return "corrupt";
    case FaultKind::WrongOffset: return "wrong-offset";
    case FaultKind::RefuseChunk: return "refuse-chunk";
    case FaultKind::WrongHash: return "wrong-hash";
    case FaultKind::CloseLink: return "close-link";
    case FaultKind::Stale: return "stale";
    case FaultKind::Override: return "override";
  }
  return "?";
}

// Bounds how long a waiting injector thread takes to notice the stop flag, and so how long
// finish() may block in join().
constexpr int kWaitSliceMs = 20;

}  // namespace

std::string describe(const std::vector<PlannedFault>& plan) {
  std::ostringstream o;
  o << "[";
  for (size_t i = 0; i < plan.size(); ++i) {
    const PlannedFault& f = plan[i];
    // A plan of two faults reads, for example, "[drop 2 after 0 frames, delay 50 after 3 frames]".
    o << (i ? ", " : "") << kindName(f.kind) << " " << f.amount << " after " << f.afterFrames
      << " frames";
    if (f.kind == FaultKind::Override)
      o << " (cmd " << int(f.command) << " -> " << int(f.replyCommand) << ", " << f.data.size()
        << " bytes)";
  }
  o << "]";
  return o.str();
}

bool hasFault(const std::vector<PlannedFault>& plan, FaultKind kind) {
  return std::any_of(plan.begin(), plan.end(), [kind](const PlannedFault& f) { return f.kind == kind; });
}

bool owesAnswer(const std::vector<PlannedFault>& plan) {
  // An exchange makes 4 attempts: 3 lost replies are always made up for.
  constexpr int kLostRepliesMadeUp = 3;
  int lost = 0;
  for (const PlannedFault& f : plan) {
    switch (f.kind) {
      case FaultKind::Drop:
      case FaultKind::Corrupt: lost += f.amount; break;
      case FaultKind::Delay:
      case FaultKind::Stale: break;  // a late or an out-of-turn reply is never the answer
      default: return false;
    }
  }
  return lost <= kLostRepliesMadeUp;
}

void disarmAll(sim::PanelSim& sim) {
  sim.dropReplies(0);
  sim.setReplyDelay(0);
  sim.corruptCrc(0);
  sim.wrongChunkOffset(0);
  sim.refuseChunk(0);
  sim.wrongHash(0);
  // The quiet value is -1 here because 0 is a real setting: it closes the link at the first chunk
  // request.
  sim.closeMidTransfer(-1);
  sim.staleReplies(0);
}

FaultInjector::FaultInjector(sim::PanelSim& sim, std::vector<PlannedFault> plan)
    : sim_(sim), plan_(std::move(plan)) {
  // Armed in the order they fall due, whatever order the plan lists them in.
  std::stable_sort(plan_.begin(), plan_.end(), [](const PlannedFault& a, const PlannedFault& b) {
    return a.afterFrames < b.afterFrames;
  });
  // Faults due at once are armed before the operation starts, so that
  // they hit its first reply.
  for (const PlannedFault& f : plan_)
    if (f.afterFrames == 0) arm(f);
  thread_ = std::thread([this] { run(); });
}

FaultInjector::~FaultInjector() { finish(); }

// Can be called twice, as the destructor calls it again after an explicit finish(). The thread is
// joined before disarming; otherwise it could arm one more fault after the settings were cleared.
void FaultInjector::finish() {
  if (finished_) return;
  finished_ = true;
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  disarmAll(sim_);
}

void FaultInjector::arm(const PlannedFault& f) {
  switch (f.kind) {
    case FaultKind::Drop: sim_.dropReplies(f.amount); break;
    case FaultKind::Delay: sim_.setReplyDelay(f.amount); break;
    case FaultKind::Corrupt: sim_.corruptCrc(f.amount); break;
    case FaultKind::WrongOffset: sim_.wrongChunkOffset(f.amount); break;
    case FaultKind::RefuseChunk: sim_.refuseChunk(1, static_cast<int8_t>(f.amount)); break;
    case FaultKind::WrongHash: sim_.wrongHash(f.amount); break;
    case FaultKind::CloseLink: sim_.closeMidTransfer(f.amount); break;
    case FaultKind::Stale: sim_.staleReplies(f.amount); break;
    case FaultKind::Override:
      // The frame count is taken once the override is armed: a request
      // that slips in between must not pass for the one that took it (the
      // override would stay queued for a later iteration). One that took
      // it unseen only makes consumeOverrides() send a spare request.
      sim_.overrideNextReply(f.command, f.replyCommand, f.data);
      armedOverrides_.emplace_back(f.command, sim_.frames().size());
      break;
  }
}

// Waits, in slices that watch the stop flag, until the panel received
// `count` frames. False when stopped first.
static bool waitFrames(const sim::PanelSim& sim, size_t count, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    if (sim.waitForFrames(count, kWaitSliceMs)) return true;
  }
  return false;
}

void FaultInjector::run() {
  // Works through the plan in order, so the plan must be sorted by afterFrames: a fault due at
  // frame 2 listed behind one due at frame 9 would be armed only after frame 9. Faults due at 0
  // were armed by the constructor and are not armed again, but a delay among them is still
  // switched off here.
  for (const PlannedFault& f : plan_) {
    if (!waitFrames(sim_, f.afterFrames, stop_)) return;
    if (f.afterFrames > 0) arm(f);
    if (f.kind == FaultKind::Delay) {
      // One late reply: the panel takes the delay when it builds the reply
      // to the next frame, so it ends once that frame is in.
      if (!waitFrames(sim_, f.afterFrames + 1, stop_)) return;
      // A delay planned after 3 frames ends once the fourth is in. If the injector is stopped
      // before that, disarmAll() resets the delay instead.
      sim_.setReplyDelay(0);
    }
  }
}

// Looks for each command among the frames logged since its override was armed. The stored
// positions index the simulator's frame log, so the log must not be cleared between arming and
// this call.
std::vector<uint8_t> FaultInjector::pendingOverrides() const {
  std::vector<uint8_t> out;
  const std::vector<sim::PanelFrame> frames = sim_.frames();
  for (const auto& [command, at] : armedOverrides_) {
    bool seen = false;
    for (size_t i = at; i < frames.size() && !seen; ++i) seen = frames[i].command == command;
    if (!seen) out.push_back(command);
  }
  return out;
}

uint32_t campaignSeed(uint32_t fallback) {
  const char* s = std::getenv("OVX_FAULT_SEED");
  // Base 0 accepts decimal as well as hexadecimal with 0x, so a seed can be given as 6782 or
  // 0x1A7E.
  return s != nullptr && *s != '\0' ? static_cast<uint32_t>(std::strtoul(s, nullptr, 0)) : fallback;
}

int campaignIterations(int fallback) {
  const char* s = std::getenv("OVX_FAULT_ITERATIONS");
  const int n = s != nullptr ? std::atoi(s) : 0;
  // An unset variable, text that is not a number, zero and negative counts all end in the
  // fallback.
  return n > 0 ? n : fallback;
}

void PanelFaultTest::SetUp() {
  // The frame dumps at debug level are not needed here and slow the
  // sanitizer builds down.
  setLogLevel(LogLevel::Error);
  std::string error;
  ASSERT_TRUE(sim.setTableStruct(kFaultTables, &error)) << error;
  sim.setParam("DeviceName", "Panel-Faults");
  sim::PanelSimOptions options;
  options.tcpPort = 0;
  options.udpPort = 0;
  ASSERT_TRUE(sim.start(options, &error)) << error;
  ensureConnected();
}

void PanelFaultTest::TearDown() {
  if (handle != nullptr) DornSDKDisconnect(handle);
  handle = nullptr;
  sim.stop();
}

std::string PanelFaultTest::connectionText() const {
  const bool udp = link == sim::PanelLink::Udp;
  return std::string("protocol=") + (udp ? "UDP" : "TCP") + ",address=127.0.0.1,port=" +
         std::to_string(udp ? sim.udpPort() : sim.tcpPort()) +
         ",timeout=" + std::to_string(kHandleTimeout);
}

void PanelFaultTest::ensureConnected() {
  if (handle != nullptr) return;
  // A fault left over from an earlier step would otherwise hit the connect itself.
  disarmAll(sim);
  handle = DornSDKConnect(connectionText().c_str());
  ASSERT_NE(handle, nullptr) << "connect failed: " << DornSDKLastError();
}

void PanelFaultTest::reconnect() {
  if (handle != nullptr) DornSDKDisconnect(handle);
  // Must be null before the next call, since ensureConnected() returns at once when a handle is
  // set.
  handle = nullptr;
  ensureConnected();
}

bool PanelFaultTest::followUpWorks(std::string* why) {
  const int count = DornSDKGetDeviceDataCount(handle, "user", "");
  const int want = static_cast<int>(sim.rowCount("user"));
  if (count != want) {
    *why = "record count " + std::to_string(count) + ", panel holds " + std::to_string(want);
    return false;
  }
  char buf[256] = {};
  const int rc = DornSDKGetDeviceParam(handle, buf, sizeof buf, "DeviceName");
  if (rc < 0 || std::strstr(buf, "DeviceName=Panel-Faults") == nullptr) {
    *why = "parameter read " + std::to_string(rc) + " \"" + std::string(buf) + "\"";
    return false;
  }
  return true;
}

bool PanelFaultTest::checkHandleOrReconnect(const std::string& trace, bool linkClosed) {
  std::string why;
  // The result says whether a reconnect was needed, not whether the check passed; failures are
  // reported through the EXPECTs.
  if (followUpWorks(&why)) return false;
  // Only a link the panel closed may leave the handle unusable.
  EXPECT_TRUE(linkClosed) << "handle stopped working: " << why << "\n" << trace;
  std::printf("reconnect: %s | %s\n", why.c_str(), trace.c_str());
  reconnect();
  EXPECT_NE(handle, nullptr) << trace;
  // Without a handle the second follow-up has nothing to ask, and the failure is already recorded.
  if (handle == nullptr) return true;
  EXPECT_TRUE(followUpWorks(&why)) << "after reconnect: " << why << "\n" << trace;
  return true;
}

void PanelFaultTest::consumeOverrides(const std::vector<uint8_t>& commands) {
  DornHandle* h = dornHandleFrom(handle);
  ASSERT_NE(h, nullptr);
  // Only the sending matters: the overridden reply may well be an error, so the result is ignored.
  // Command and length are passed by pointer and therefore set afresh for each request.
  for (uint8_t c : commands) {
    uint8_t area[64] = {};
    uint16_t command = c;
    int length = sizeof area;
    dornSendCmd(h->session, &command, area, &length, 4, kHandleTimeout);
  }
}

}  // namespace ovx::test

namespace ovx::test {

std::vector<PlannedFault> randomPlan(std::mt19937& rng, const std::vector<FaultKind>& kinds,
                                     size_t lastFrame, int maxFaults, int maxDelayMs,
                                     int maxChunks) {
  std::vector<PlannedFault> plan;
  // Zero is a possible draw, so some iterations run without any fault.
  const int n = std::uniform_int_distribution<int>(0, maxFaults)(rng);
  for (int i = 0; i < n; ++i) {
    PlannedFault f;
    f.kind = kinds[std::uniform_int_distribution<size_t>(0, kinds.size() - 1)(rng)];
    f.afterFrames = std::uniform_int_distribution<size_t>(0, lastFrame)(rng);
    switch (f.kind) {
      case FaultKind::Drop:
      case FaultKind::Corrupt: f.amount = std::uniform_int_distribution<int>(1, 2)(rng); break;
      case FaultKind::Delay:
        // The inner max keeps the range valid when maxDelayMs is below 5, as the distribution
        // needs its lower bound not to exceed the upper one.
        f.amount = std::uniform_int_distribution<int>(5, std::max(5, maxDelayMs))(rng);
        break;
      case FaultKind::RefuseChunk: {
        static const int kCodes[] = {-12, -11, -99, -9, 3};
        f.amount = kCodes[std::uniform_int_distribution<int>(0, 4)(rng)];
        break;
      }
      case FaultKind::CloseLink:
        // With maxChunks 3 the draw is 0, 1 or 2 chunks before the link closes. A maxChunks of 0
        // still gives the valid range 0 to 0.
        f.amount = std::uniform_int_distribution<int>(0, std::max(0, maxChunks - 1))(rng);
        break;
      default: f.amount = 1; break;
    }
    plan.push_back(f);
  }
  // FaultInjector::run() relies on this order. Faults due at the same frame may end up in either
  // order.
  std::sort(plan.begin(), plan.end(),
            [](const PlannedFault& a, const PlannedFault& b) { return a.afterFrames < b.afterFrames; });
  return plan;
}

Bytes randomBytes(std::mt19937& rng, size_t n, bool compressible) {
  Bytes out(n);
  std::uniform_int_distribution<int> byte(0, 255);
  // Gives a pattern of 1 to 7 bytes: a drawn 20 makes 20 % 7 + 1 = 7. The first period bytes are
  // then random and each later one copies the byte one period back, so with period 3 index 3
  // repeats index 0.
  const size_t period = compressible ? 1 + static_cast<size_t>(byte(rng) % 7) : 0;
  for (size_t i = 0; i < n; ++i)
    out[i] = compressible && i >= period ? out[i - period] : static_cast<uint8_t>(byte(rng));
  return out;
}

std::string randomText(std::mt19937& rng, size_t n, const char* alphabet) {
  // The alphabet must hold at least one character, since k - 1 would wrap around for an empty one.
  const size_t k = std::strlen(alphabet);
  std::string s(n, ' ');
  for (char& c : s) c = alphabet[std::uniform_int_distribution<size_t>(0, k - 1)(rng)];
  return s;
}

std::string base64(const Bytes& b) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Three bytes become four characters of 6 bits, highest first: 4D 61 6E gives the indices 19,
  // 22, 5, 46, that is "TWFu". Comparing i + 2 with the size, not i with size - 2, keeps the
  // unsigned arithmetic right for inputs shorter than two bytes.
  for (; i + 2 < b.size(); i += 3) {
    const uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8) | b[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One byte is left over. Its 8 bits fill two characters, with zero bits at the end, and two '='
  // complete the group: 4D alone gives "TQ==".
  if (i + 1 == b.size()) {
    const uint32_t v = uint32_t{b[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == b.size()) {
    const uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

void CampaignTally::count(bool checked, bool owing, const std::string& trace) {
  if (checked) ++right;
  if (!owing) return;
  ++owed;
  if (checked)
    ++owedRight;
  else
    missed += "\n  " + trace;
}

std::string CampaignTally::summary(const char* name, uint32_t seed) const {
  return std::string(name) + " seed=" + std::to_string(seed) + ": " + std::to_string(right) +
         " right (" + std::to_string(owedRight) + " of " + std::to_string(owed) + " owed), " +
         std::to_string(errors) + " errors, " +
         std::to_string(unchecked) + " unchecked, " + std::to_string(reconnects) +
         " reconnects, slowest " + std::to_string(slowestMs) + " ms";
}

void CampaignTally::expectFloor(const char* name, uint32_t seed) const {
  EXPECT_EQ(owedRight, owed) << summary(name, seed)
                             << "\nowed plans that ended without the right answer:" << missed;
}

}  // namespace ovx::test
