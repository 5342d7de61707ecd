// Sessions of the simulated panel: handshakes with and without a session,
// the password, retries, several clients, and the UDP link.
#include <sys/socket.h>

#include "panel_link_fixture.h"

namespace ovx::test {
namespace {

using ovx::sim::PanelLink;

// Connects peers to the simulated panel and checks what a connect hands out and when later
// requests are refused. A session connect returns an identifier, and each new request then carries
// it with a counter one higher than the last; PanelPeer does this on its own. Where the header
// itself matters, tests send raw frames or alter the peer's public session fields. The panel
// records each frame it gets, so connects count in the expected totals and frames[1] is the first
// request after one.
class PanelSessionTest : public PanelSimTest {};

TEST_F(PanelSessionTest, SessionConnectAssignsIdAndRepliesEchoTheCounter) {
  PanelPeer peer(false, sim.tcpPort());
  ASSERT_TRUE(peer.connected());
  // Session connect from a fresh client: header {0, 1}, empty password.
  ASSERT_TRUE(peer.sendRaw(refFrame(118, {0x00, 0x00, 0x01, 0x00})));
  const RxFrame f = peer.receive(2000);
  ASSERT_TRUE(f.got);
  EXPECT_TRUE(f.crcOk);
  EXPECT_EQ(f.command, 200);
  ASSERT_EQ(f.payload.size(), 4u);
  const uint16_t sid = static_cast<uint16_t>(f.payload[0] | (f.payload[1] << 8));
  EXPECT_NE(sid, 0);
  // A panel without sessions refuses this connect with the lone byte 0xF3 (-13). An identifier
  // starting with that byte could be mistaken for the refusal.
  EXPECT_NE(f.payload[0], 0xF3);
  EXPECT_EQ(f.payload[2], 0x01);
  EXPECT_EQ(f.payload[3], 0x00);

  // Next request carries {sid, 2}; the reply echoes it.
  Bytes req = {f.payload[0], f.payload[1], 0x02, 0x00};
  const Bytes names = text("DeviceName");
  req.insert(req.end(), names.begin(), names.end());
  ASSERT_TRUE(peer.sendRaw(refFrame(4, req)));
  const RxFrame g = peer.receive(2000);
  ASSERT_TRUE(g.got);
  EXPECT_EQ(g.command, 200);
  ASSERT_GE(g.payload.size(), 4u);
  // The first four bytes of the reply are the identifier and the counter, exactly as sent.
  EXPECT_EQ(Bytes(g.payload.begin(), g.payload.begin() + 4), Bytes(req.begin(), req.begin() + 4));
  EXPECT_EQ(std::string(g.payload.begin() + 4, g.payload.end()), "DeviceName=TestPanel");

  const auto frames = sim.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].command, 4);
  EXPECT_TRUE(frames[1].hasSessionHeader);
  EXPECT_EQ(frames[1].sessionId, sid);
  EXPECT_EQ(frames[1].counter, 2);
  EXPECT_EQ(std::string(frames[1].data.begin(), frames[1].data.end()), "DeviceName");
}

TEST_F(PanelSessionTest, ForcedSessionStartIsHandedOutAndFollowed) {
  // The connect reply carries counter 7, so the next request must use 8. Its header, after the 5
  // leading frame bytes, reads 34 12 08 00, low bytes first.
  sim.forceSession(0x1234, 7);
  PanelPeer peer(false, sim.tcpPort());
  const PanelReply r = peer.connectEx("");
  ASSERT_EQ(r.command, 200);
  EXPECT_EQ(peer.sessionId, 0x1234);
  EXPECT_EQ(peer.counter, 7);
  EXPECT_EQ(peer.exchange(4, text("LockCount")).command, 200);
  const auto frames = sim.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Bytes(frames[1].bytes.begin() + 5, frames[1].bytes.begin() + 9), Bytes({0x34, 0x12, 0x08, 0x00}));
  // Only the next session gets it.
  PanelPeer other(false, sim.tcpPort());
  ASSERT_EQ(other.connectEx("").command, 200);
  EXPECT_NE(other.sessionId, 0x1234);
}

TEST_F(PanelSessionTest, PasswordIsChecked) {
  sim.setPassword("open-sesame");
  PanelPeer peer(false, sim.tcpPort());
  PanelReply r = peer.connectEx("wrong");
  ASSERT_TRUE(r.got);
  EXPECT_EQ(r.command, 201);
  EXPECT_EQ(r.code(), -14);
  // Identifier 0 in the reply means that no session was given.
  EXPECT_EQ(r.sessionId, 0);
  // Refused: nothing else is served on the link.
  peer.session = false;
  // With the flag cleared the request goes out without a session header. 205 means not connected,
  // as opposed to the 201 with -14 for the password itself.
  EXPECT_EQ(peer.exchange(4, text("DeviceName")).command, 205);
  EXPECT_EQ(peer.connectEx("open-sesame").command, 200);
  EXPECT_EQ(peer.exchange(4, text("DeviceName")).command, 200);
  // A refused connect ends the session the link had.
  EXPECT_EQ(peer.connectEx("wrong").code(), -14);
  peer.session = false;
  EXPECT_EQ(peer.exchange(4, text("DeviceName")).command, 205);
  // Without a session too.
  PanelPeer old(false, sim.tcpPort());
  // The connect without a session checks the same password, so it is no way round it.
  EXPECT_EQ(old.connectNew("wrong").code(), -14);
  EXPECT_EQ(old.connectNew("open-sesame").command, 200);
}

TEST_F(PanelSessionTest, PanelWithoutSessionsAnswersMinus13ThenTakesTheOldConnect) {
  sim.setSessions(false);
  {
    PanelPeer peer(false, sim.tcpPort());
    ASSERT_TRUE(peer.sendRaw(refFrame(118, {0x00, 0x00, 0x01, 0x00})));
    const RxFrame f = peer.receive(2000);
    ASSERT_TRUE(f.got);
    EXPECT_EQ(f.command, 201);
    EXPECT_EQ(f.payload, Bytes({0xF3}));  // no session header
  }
  // The old connect is tried on a new link, the first having closed with its block.
  PanelPeer peer(false, sim.tcpPort());
  const PanelReply r = peer.connectNew("");
  EXPECT_EQ(r.command, 200);
  // No identifier is handed out, and the requests that follow carry no session header.
  EXPECT_TRUE(r.data.empty());
  const PanelReply p = peer.exchange(4, text("LockCount"));
  EXPECT_EQ(p.command, 200);
  EXPECT_EQ(std::string(p.data.begin(), p.data.end()), "LockCount=4");
  const auto frames = sim.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_FALSE(frames.back().hasSessionHeader);
}

TEST_F(PanelSessionTest, RequestsBeforeConnectAndWithAStrangeSessionAreRefused) {
  PanelPeer peer(false, sim.tcpPort());
  PanelReply r = peer.exchange(6, {});
  EXPECT_EQ(r.command, 205);
  EXPECT_EQ(r.code(), -8);
  ASSERT_EQ(peer.connectEx("").command, 200);
  // The link does have a session here, but the identifier is off by one. The answer is the same
  // 205 with -8 as before any connect.
  peer.sessionId = static_cast<uint16_t>(peer.sessionId + 1);
  r = peer.exchange(4, text("LockCount"));
  EXPECT_EQ(r.command, 205);
  EXPECT_EQ(r.code(), -8);
}

TEST_F(PanelSessionTest, RetryOfALostReplyIsAnsweredAgainWithoutRunningTwice) {
  ovx::sim::RealtimeEvent e;
  e.number = 77;
  sim.pushEvent(e);
  // Connects before the drop is armed; otherwise the connect reply would be the one lost.
  PanelPeer& peer = tcpPeer();
  sim.dropReplies(1);
  PanelReply r = peer.exchange(11, {}, 300);
  EXPECT_FALSE(r.got);
  // Waits for the connect and the request, so that the queue is not looked at before the panel has
  // taken the request. An empty queue then shows that the command ran although its reply was lost.
  ASSERT_TRUE(sim.waitForFrames(2, 2000));
  EXPECT_EQ(sim.pendingEvents(), 0u);
  // Same header again (the counter did not advance): the same answer.
  r = peer.exchange(11, {});
  ASSERT_TRUE(r.got);
  EXPECT_EQ(r.command, 200);
  // The queue was already empty, so this record can only come from the reply the panel kept.
  // Running the command again would have given no data and lost the event.
  EXPECT_EQ(r.data.size(), 36u);
  EXPECT_EQ(r.data[0], 77);
  // A new exchange runs the command again: the queue is empty now.
  r = peer.exchange(11, {});
  EXPECT_EQ(r.command, 200);
  EXPECT_TRUE(r.data.empty());
}

TEST_F(PanelSessionTest, DisconnectEndsTheSession) {
  PanelPeer& peer = tcpPeer();
  EXPECT_EQ(peer.exchange(2, {}).command, 200);
  peer.session = false;
  // The TCP link stays open after the disconnect: the panel still answers, but only to say that
  // there is no session.
  EXPECT_EQ(peer.exchange(4, text("LockCount")).command, 205);
}

TEST_F(PanelSessionTest, SeveralClientsHoldTheirOwnSessions) {
  PanelPeer& a = tcpPeer();
  PanelPeer& b = tcpPeer();
  EXPECT_NE(a.sessionId, b.sessionId);
  // The requests alternate, so the two counters advance side by side without disturbing each
  // other.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.exchange(4, text("LockCount")).command, 200);
    EXPECT_EQ(b.exchange(4, text("DeviceName")).command, 200);
  }
  // Each link checks its own identifier.
  std::swap(a.sessionId, b.sessionId);
  // The identifier now sent by a is valid, but on b's link.
  EXPECT_EQ(a.exchange(4, text("LockCount")).command, 205);
}

TEST_F(PanelSessionTest, DamagedFramesAreDroppedAndTheStreamResynchronises) {
  PanelPeer& peer = tcpPeer();
  Bytes bad = refFrame(4, {0, 0, 0, 0});
  // The last byte closes the frame and the one before it is the CRC's high byte, so only the CRC
  // is damaged.
  bad[bad.size() - 2] ^= 0xFF;
  ASSERT_TRUE(peer.sendRaw(bad));
  EXPECT_FALSE(peer.receive(300).got);
  // The damaged frame gets no answer but is still recorded, marked by its crcOk.
  EXPECT_FALSE(sim.frames().back().crcOk);

  // Noise before a frame, and a frame split over two sends.
  Bytes hdr = {static_cast<uint8_t>(peer.sessionId), static_cast<uint8_t>(peer.sessionId >> 8), 9, 0};
  const Bytes names = text("LockCount");
  hdr.insert(hdr.end(), names.begin(), names.end());
  // Counter 9 skips well past the peer's own count, and the panel answers all the same.
  const Bytes good = refFrame(4, hdr);
  Bytes first = {0x00, 0x13, 0x55};
  // Six bytes are the 5 leading frame bytes and one of the payload. The panel has to skip the
  // noise, keep this part and wait for the rest.
  first.insert(first.end(), good.begin(), good.begin() + 6);
  ASSERT_TRUE(peer.sendRaw(first));
  ASSERT_TRUE(peer.sendRaw(Bytes(good.begin() + 6, good.end())));
  const RxFrame f = peer.receive(2000);
  ASSERT_TRUE(f.got);
  EXPECT_EQ(f.command, 200);
  EXPECT_EQ(std::string(f.payload.begin() + 4, f.payload.end()), "LockCount=4");
}

TEST_F(PanelSessionTest, UdpLinkSpeaksTheSameFramesOneDatagramEach) {
  PanelPeer peer(true, sim.udpPort());
  ASSERT_TRUE(peer.connected());
  ASSERT_EQ(peer.connectEx("").command, 200);
  Bytes structure;
  std::string why;
  ASSERT_TRUE(peer.readAnswer(6, {}, &structure, &why)) << why;
  EXPECT_EQ(std::string(structure.begin(), structure.end()), sim.tableStruct());
  const auto frames = sim.frames();
  // The connect and one request: the structure came back in the first reply, with no chunks
  // fetched.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].link, PanelLink::Udp);
  EXPECT_TRUE(frames[1].hasSessionHeader);

  // A datagram that is not one whole frame is recorded, never answered.
  Bytes cut = refFrame(4, {0, 0, 0, 0});
  // On TCP a cut frame could be completed by the next send. A datagram has to hold the whole
  // frame, so this one is dropped at once.
  cut.pop_back();
  ASSERT_TRUE(peer.sendRaw(cut));
  EXPECT_FALSE(peer.receive(300).got);
  EXPECT_FALSE(sim.frames().back().crcOk);

  // Two UDP clients, two sessions.
  PanelPeer other(true, sim.udpPort());
  ASSERT_EQ(other.connectEx("").command, 200);
  EXPECT_NE(other.sessionId, peer.sessionId);
  // The first peer's session must survive the second peer's connect on the same port.
  EXPECT_EQ(peer.exchange(4, text("LockCount")).command, 200);
}

TEST_F(PanelSessionTest, StopEndsConnectedClientsAndStartWorksAgain) {
  PanelPeer& peer = tcpPeer();
  sim.stop();
  EXPECT_FALSE(sim.running());
  EXPECT_TRUE(peer.closedByPanel(2000));
  std::string error;
  ovx::sim::PanelSimOptions opts;
  ASSERT_TRUE(sim.start(opts, &error)) << error;
  // The port is asked for again, since the new start may have been given another one.
  PanelPeer again(false, sim.tcpPort());
  EXPECT_EQ(again.connectEx("").command, 200);
}

TEST_F(PanelSessionTest, RefusesToBindOutsideLoopback) {
  ovx::sim::PanelSim other;
  ovx::sim::PanelSimOptions opts;
  opts.address = "0.0.0.0";
  std::string error;
  EXPECT_FALSE(other.start(opts, &error));
  EXPECT_NE(error.find("loopback"), std::string::npos);
}

}  // namespace
}  // namespace ovx::test
