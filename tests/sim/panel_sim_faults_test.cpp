// Each fault knob of the simulated panel, seen from a hand-built client.
#include "panel_link_fixture.h"

namespace ovx::test {
namespace {

// Arms fault knobs on a running simulator and checks what a hand-built peer receives. Several
// knobs take a count and wear off after it, so those tests follow the faulty exchange with a
// normal one. SetUp stores a 30000-byte file, too large for one reply, so command 23 announces it
// with command 13. Chunk tests on the fixture's peer call announce() first, to give command 14
// something to read from.
class PanelFaultsTest : public PanelSimTest {
 protected:
  void SetUp() override {
    PanelSimTest::SetUp();
    peer = &tcpPeer();
    Bytes blob(30000);
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 13 + i / 97);
    sim.setFile("big.bin", blob);
  }
  // Asks for the big file; returns the announcement.
  PanelReply announce() {
    const PanelReply a = peer->exchange(23, {7, 'b', 'i', 'g', '.', 'b', 'i', 'n'});
    EXPECT_EQ(a.command, 13);
    return a;
  }
  const Bytes lockCount = text("LockCount");
  PanelPeer* peer = nullptr;
};

TEST_F(PanelFaultsTest, DropsTheNextReplies) {
  sim.dropReplies(2);
  EXPECT_FALSE(peer->exchange(4, lockCount, 300).got);
  EXPECT_FALSE(peer->exchange(4, lockCount, 300).got);
  const PanelReply r = peer->exchange(4, lockCount);
  EXPECT_EQ(r.command, 200);
  // The connect made in SetUp plus three requests: a request whose reply is dropped is still
  // received and recorded.
  EXPECT_EQ(sim.frames().size(), 1u + 3u);
}

TEST_F(PanelFaultsTest, DelaysReplies) {
  sim.setReplyDelay(400);
  // Built by hand, since exchange() would send and wait in one step. The header is the session
  // identifier, low byte first, then the counter; 2 follows the connect's 1.
  ASSERT_TRUE(peer->sendRaw(refFrame(4, {static_cast<uint8_t>(peer->sessionId),
                                         static_cast<uint8_t>(peer->sessionId >> 8), 2, 0})));
  // 100 ms ends well inside the 400 ms delay, so silence is expected here and the reply comes in
  // the next wait.
  EXPECT_FALSE(peer->receive(100).got);
  EXPECT_TRUE(peer->receive(3000).got);
}

TEST_F(PanelFaultsTest, CorruptsTheCrcOfTheNextReply) {
  sim.corruptCrc(1);
  // Sent raw because receive() reports crcOk, which PanelReply does not carry.
  ASSERT_TRUE(peer->sendRaw(refFrame(4, {static_cast<uint8_t>(peer->sessionId),
                                         static_cast<uint8_t>(peer->sessionId >> 8), 2, 0})));
  const RxFrame f = peer->receive(2000);
  ASSERT_TRUE(f.got);
  EXPECT_FALSE(f.crcOk);
  EXPECT_EQ(peer->exchange(4, lockCount).command, 200);  // the next is sound
}

TEST_F(PanelFaultsTest, EchoesAWrongChunkOffset) {
  announce();
  sim.wrongChunkOffset(1);
  // A chunk reply starts with its offset as a 32-bit value. Offset 0 is asked for and 1 comes
  // back, once.
  PanelReply c = peer->exchange(14, u32le(0));
  ASSERT_EQ(c.command, 200);
  EXPECT_EQ(getU32le(c.data.data()), 1u);
  c = peer->exchange(14, u32le(0));
  EXPECT_EQ(getU32le(c.data.data()), 0u);
}

TEST_F(PanelFaultsTest, RefusesChunksInBothDirections) {
  announce();
  // The second argument is the code in the refusal, here 0; without it the panel answers -12, as
  // in the upload below.
  sim.refuseChunk(1, 0);
  PanelReply c = peer->exchange(14, u32le(0));
  EXPECT_EQ(c.command, 201);
  EXPECT_EQ(c.code(), 0);
  EXPECT_EQ(peer->exchange(14, u32le(0)).command, 200);

  // Announces an upload: total length 100, then package size 0x1400 = 5120, both low byte first.
  ASSERT_EQ(peer->exchange(13, Bytes({100, 0, 0, 0, 0, 0x14, 0, 0})).command, 200);
  sim.refuseChunk(1);
  Bytes chunk = u32le(0);
  // 4 offset bytes and 100 data bytes, so a single chunk holds the whole announced request.
  chunk.resize(104, 1);
  c = peer->exchange(17, chunk);
  EXPECT_EQ(c.command, 201);
  EXPECT_EQ(c.code(), -12);
  EXPECT_EQ(peer->exchange(17, chunk).command, 200);
}

TEST_F(PanelFaultsTest, AnswersAWrongHash) {
  Bytes req(6000, 0);
  req[0] = 1;  // a write of table user with no fields: refused when it runs
  sim.wrongHash(1);
  uint32_t hash = 0;
  // 6000 bytes do not fit one 5120-byte package, so the hash covers more than one chunk. The reply
  // is ignored, as the command is refused when it runs.
  peer->upload(7, req, 5120, &hash);
  EXPECT_NE(hash, refCrc32(req.data(), req.size()));
  peer->upload(7, req, 5120, &hash);
  EXPECT_EQ(hash, refCrc32(req.data(), req.size()));
}

TEST_F(PanelFaultsTest, ClosesTheLinkMidTransfer) {
  announce();
  // Lets one chunk through and closes the link at the next request.
  sim.closeMidTransfer(1);
  EXPECT_EQ(peer->exchange(14, u32le(0)).command, 200);
  EXPECT_FALSE(peer->exchange(14, u32le(4092), 1000).got);
  EXPECT_TRUE(peer->closedByPanel(2000));
  // Other clients are served on.
  PanelPeer& other = tcpPeer();
  EXPECT_EQ(other.exchange(4, lockCount).command, 200);
}

TEST_F(PanelFaultsTest, SendsAStaleReplyBeforeTheRightOne) {
  // There has to be an earlier answer for the panel to repeat.
  ASSERT_EQ(peer->exchange(4, text("DeviceName")).command, 200);
  sim.staleReplies(1);
  // The earlier answer, with its earlier counter, comes first.
  const PanelReply stale = peer->exchange(4, lockCount);
  EXPECT_EQ(std::string(stale.data.begin(), stale.data.end()), "DeviceName=TestPanel");
  const RxFrame right = peer->receive(2000);
  ASSERT_TRUE(right.got);
  // receive() leaves the 4-byte session header in the payload; the text starts after it, and byte
  // 2 is the counter's low byte.
  EXPECT_EQ(std::string(right.payload.begin() + 4, right.payload.end()), "LockCount=4");
  EXPECT_EQ(right.payload[2], static_cast<uint8_t>(stale.counter + 1));
}

TEST_F(PanelFaultsTest, OverriddenRepliesReplaceTheNextAnswers) {
  sim.overrideNextReply(11, 200, Bytes(35, 0x01));  // not a whole record
  // Overrides for the same command queue up and are used in order, after which real answers
  // return. 0xF4 is 244, or -12 as a signed byte.
  sim.overrideNextReply(11, 201, {0xF4});
  PanelReply r = peer->exchange(11, {});
  EXPECT_EQ(r.command, 200);
  EXPECT_EQ(r.data, Bytes(35, 0x01));
  r = peer->exchange(11, {});
  EXPECT_EQ(r.command, 201);
  EXPECT_EQ(r.code(), -12);
  r = peer->exchange(11, {});
  EXPECT_EQ(r.command, 200);
  EXPECT_TRUE(r.data.empty());
  // A large canned answer is chunked like any other.
  Bytes big(9000);
  // A period of 251 does not line up with power-of-two steps, so a misplaced chunk would not
  // match.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i % 251);
  sim.overrideNextReply(8, 200, big);
  Bytes got;
  std::string why;
  ASSERT_TRUE(peer->readAnswer(8, {0x01, 0x00, 0x00, 0x00}, &got, &why)) << why;
  EXPECT_EQ(got, big);
}

TEST_F(PanelFaultsTest, UdpPeerLosesItsStateInsteadOfALink) {
  PanelPeer udp(true, sim.udpPort());
  ASSERT_EQ(udp.connectEx("").command, 200);
  const PanelReply a = udp.exchange(23, {7, 'b', 'i', 'g', '.', 'b', 'i', 'n'});
  ASSERT_EQ(a.command, 13);
  EXPECT_EQ(getU32le(&a.data[13]), 1024u);  // UDP frames are smaller
  // Zero chunks are let through. UDP has no link to close, so the panel leaves the request
  // unanswered and forgets the peer, whose old session then gets 205.
  sim.closeMidTransfer(0);
  EXPECT_FALSE(udp.exchange(14, u32le(0), 300).got);
  // The peer has to connect again.
  EXPECT_EQ(udp.exchange(4, lockCount).command, 205);
}

}  // namespace
}  // namespace ovx::test
