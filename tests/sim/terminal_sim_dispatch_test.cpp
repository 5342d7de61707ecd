// The terminal simulator's command table: every fault knob applies around
// the handler of any command group (device, clock, users, templates, keyed
// tables, uploads, events), and only to the command it names.
#include <memory>

#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

class Dispatch : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    p = std::make_unique<TermPeer>(false, sim.tcpPort());
    ASSERT_EQ(p->connect().cmd, kOk);
  }
  std::unique_ptr<TermPeer> p;
};

// One request of each handler group that the fixture's terminal answers
// CMD_ACK_OK; `data` tells whether that answer carries reply data.
struct Probe {
  const char* group;
  uint16_t command;
  Bytes request;
  bool data;
};

std::vector<Probe> probes() {
  return {{"options", kOptionsRrq, cstr("~SerialNumber"), true},
          {"clock", 201, {}, true},
          {"pin width", 69, {0, 0}, true},
          {"users", 21, le32(1), true},
          {"templates", 88, {1, 0, 6}, true},
          {"tables", 82, cat(le32(5), le32(77)), false},
          {"uploads", kPrepare, le32(4), false},
          {"events", kRegEvent, le32(0), false}};
}

TEST_F(Dispatch, EveryGroupAnswersWithoutFaults) {
  for (const Probe& pr : probes()) {
    Pkt k = p->exchange(pr.command, pr.request);
    ASSERT_TRUE(k.got) << pr.group;
    EXPECT_EQ(k.cmd, kOk) << pr.group;
    EXPECT_EQ(!k.data.empty(), pr.data) << pr.group;
  }
}

TEST_F(Dispatch, FaultKnobsWrapEveryGroup) {
  struct Knob {
    const char* name;
    void (*arm)(ovx::sim::TerminalSim&, uint16_t);
    int code;  // -1: no answer
  } knobs[] = {
      {"error", [](ovx::sim::TerminalSim& s, uint16_t c) { s.ackError(c, 1); }, kError},
      {"unknown", [](ovx::sim::TerminalSim& s, uint16_t c) { s.ackUnknown(c); }, kUnknown},
      {"retry", [](ovx::sim::TerminalSim& s, uint16_t c) { s.ackRetry(c, 1); }, kRetry},
      {"repeat", [](ovx::sim::TerminalSim& s, uint16_t c) { s.ackRepeat(c, 1); }, kRepeat},
      {"drop", [](ovx::sim::TerminalSim& s, uint16_t c) { s.dropReplies(1, c); }, -1},
  };
  const auto all = probes();
  for (const Knob& kn : knobs) {
    for (size_t i = 0; i < all.size(); ++i) {
      const Probe& pr = all[i];
      const Probe& other = all[(i + 1) % all.size()];
      SCOPED_TRACE(std::string(kn.name) + " on " + pr.group);
      kn.arm(sim, pr.command);
      // Another group's command is not touched.
      EXPECT_EQ(p->exchange(other.command, other.request).cmd, kOk) << other.group;
      Pkt k = p->exchange(pr.command, pr.request, kn.code < 0 ? 300 : 2000);
      if (kn.code < 0) {
        EXPECT_FALSE(k.got);
        ++p->counter;  // the dropped exchange used up its reply id
      } else {
        ASSERT_TRUE(k.got);
        EXPECT_EQ(k.cmd, kn.code);
        EXPECT_TRUE(k.data.empty()) << "a fault answer carries no data";
      }
      if (kn.code == kUnknown) sim.ackUnknown(pr.command, false);
      // The knob is used up (or switched off): the next request is served.
      EXPECT_EQ(p->exchange(pr.command, pr.request).cmd, kOk);
    }
  }
}

TEST_F(Dispatch, RefusedAndBusyRequestsAreNotDoneRepeatedOnesAre) {
  struct Case {
    void (*arm)(ovx::sim::TerminalSim&);
    int code;
    bool done;
  } cases[] = {
      {[](ovx::sim::TerminalSim& s) { s.ackError(kOptionsWrq, 1); }, kError, false},
      {[](ovx::sim::TerminalSim& s) { s.ackRetry(kOptionsWrq, 1); }, kRetry, false},
      {[](ovx::sim::TerminalSim& s) { s.ackRepeat(kOptionsWrq, 1); }, kRepeat, true},
      {[](ovx::sim::TerminalSim& s) { s.dropReplies(1, kOptionsWrq); }, -1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string value = std::to_string(40 + n++);
    c.arm(sim);
    Pkt k = p->exchange(kOptionsWrq, cstr("DeviceID=" + value), c.code < 0 ? 300 : 2000);
    if (c.code < 0) {
      EXPECT_FALSE(k.got);
      ++p->counter;
    } else {
      EXPECT_EQ(k.cmd, c.code);
    }
    EXPECT_EQ(sim.option("DeviceID") == value, c.done) << value;
  }
}

TEST_F(Dispatch, UnknownCommandsNeedASessionToo) {
  TermPeer q(false, sim.tcpPort());
  EXPECT_EQ(q.exchange(4242).cmd, kUnauth) << "outside a session";
  EXPECT_EQ(p->exchange(4242).cmd, kUnknown) << "inside one";
  // The open commands are served outside a session; the others are not.
  EXPECT_EQ(q.exchange(kExit).cmd, kOk);
  EXPECT_EQ(q.exchange(kRegEvent, le32(1)).cmd, kUnauth);
  EXPECT_EQ(q.exchange(kPrepare, le32(4)).cmd, kUnauth);
}

}  // namespace
}  // namespace ovx::test::term
