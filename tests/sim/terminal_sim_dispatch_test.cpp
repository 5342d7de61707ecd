// The terminal simulator's command table: every fault knob applies around
// the handler of any command group (device, clock, users, templates, keyed
// tables, uploads, events), and only to the command it names.
#include <functional>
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

// The blocks of a streamed reply, as they came.
struct Stream {
  bool prepared = false, closed = false;
  std::vector<Pkt> blocks;
};

Stream readStream(TermPeer& p, uint16_t command, const Bytes& data) {
  Stream st;
  const uint16_t rid = p.counter;
  Pkt first = p.exchange(command, data);
  st.prepared = first.got && first.cmd == kPrepare;
  if (!st.prepared) return st;
  for (Pkt k = p.receive(2000); k.got; k = p.receive(2000)) {
    if (k.rid != rid) continue;
    if (k.cmd == kOk) {
      st.closed = true;
      break;
    }
    if (k.cmd == kData) st.blocks.push_back(k);
  }
  return st;
}

// Block faults apply to every reply streamed in blocks: a direct read, a
// range of a buffered copy and a piece of the large-set read.
TEST_F(Dispatch, BlockFaultsWrapEveryStreamedReply) {
  sim.setBlockSize(16);
  sim.addTemplate({3, 2, 1, Bytes(40, 0x33)});
  struct Source {
    const char* name;
    std::function<Stream(TermPeer&)> read;
  } sources[] = {
      {"direct read", [](TermPeer& q) { return readStream(q, 9, {5}); }},
      {"buffered range",
       [](TermPeer& q) {
         Pkt r = q.exchange(kQuery, cat({1, 9, 0, 5}, Bytes(7, 0)));
         if (r.cmd != kOk || r.data.size() < 13) return Stream();
         return readStream(q, kRead, cat(le32(0), le32(rd32(&r.data[1]))));
       }},
      {"large piece",
       [](TermPeer& q) {
         Pkt b = q.exchange(2017);
         if (b.cmd != kOk || b.data.size() < 4) return Stream();
         return readStream(q, 2018, cat(le32(0), le32(rd32(b.data.data()))));
       }},
  };
  for (const Source& src : sources) {
    SCOPED_TRACE(src.name);
    const Stream clean = src.read(*p);
    ASSERT_TRUE(clean.prepared && clean.closed);
    const size_t n = clean.blocks.size();
    ASSERT_GE(n, 3u);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(clean.blocks[i].checksumOk);
      EXPECT_EQ(clean.blocks[i].sid, i);
    }

    sim.damageBlock(1);
    Stream s = src.read(*p);
    ASSERT_EQ(s.blocks.size(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(s.blocks[i].checksumOk, i != 1) << i;

    sim.skipBlock(0);
    s = src.read(*p);
    ASSERT_EQ(s.blocks.size(), n - 1);
    EXPECT_EQ(s.blocks[0].sid, 1);
    EXPECT_TRUE(s.closed);

    sim.blocksOutOfOrder(1);
    s = src.read(*p);
    ASSERT_EQ(s.blocks.size(), n);
    EXPECT_EQ(s.blocks.front().sid, n - 1);
    EXPECT_EQ(s.blocks.back().sid, 0);
    EXPECT_TRUE(s.closed) << "the closing CMD_ACK_OK stays last";

    s = src.read(*p);  // each knob used up
    ASSERT_EQ(s.blocks.size(), n);
    EXPECT_EQ(s.blocks.front().sid, 0);
    EXPECT_TRUE(s.blocks[1].checksumOk);
  }
}

TEST_F(Dispatch, WrongHashesInEveryAnswerThatCarriesOne) {
  // The buffered copy's hash.
  Pkt good = p->exchange(kQuery, cat({1, 9, 0, 5}, Bytes(7, 0)));
  ASSERT_EQ(good.data.size(), 13u);
  sim.wrongHash(1);
  Pkt bad = p->exchange(kQuery, cat({1, 9, 0, 5}, Bytes(7, 0)));
  ASSERT_EQ(bad.data.size(), 13u);
  EXPECT_EQ(rd32(&bad.data[9]), (rd32(&good.data[9]) + 1) % 0xFEFFFF);
  EXPECT_EQ(Bytes(bad.data.begin(), bad.data.begin() + 9),
            Bytes(good.data.begin(), good.data.begin() + 9));
  // The upload's hash.
  ASSERT_EQ(p->exchange(kPrepare, le32(3)).cmd, kOk);
  ASSERT_EQ(p->exchange(kData, {1, 2, 3}).cmd, kOk);
  sim.wrongHash(1);
  EXPECT_EQ(rd32(p->exchange(kHash).data.data()), (refHash({1, 2, 3}) + 1) % 0xFEFFFF);
  EXPECT_EQ(rd32(p->exchange(kHash).data.data()), refHash({1, 2, 3})) << "used up";
  // Answers without a hash leave the knob armed.
  sim.wrongHash(1);
  EXPECT_EQ(p->exchange(1100).cmd, kOk);
  EXPECT_EQ(rd32(p->exchange(kHash).data.data()), (refHash({1, 2, 3}) + 1) % 0xFEFFFF);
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
