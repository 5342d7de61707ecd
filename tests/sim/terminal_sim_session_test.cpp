// Sessions of the terminal simulator: connect, reply ids, authentication
// with the communication key, exit, several clients, options and device
// information, over hand-built packets.
#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

using Session = TerminalFixture;

// The packet carries no data and has session and reply id 0, so the checksum covers the single
// word 1000. Its complement is 65535 - 1000 = 64535, stored little-endian at offset 2 of the
// header.
TEST(TerminalPacketRef, ChecksumOfAnEmptyConnectIsTheComplementOf1000) {
  const Bytes p = refPacket(kConnect, 0, 0, {});
  EXPECT_EQ(rd16(&p[2]), 0xFFFF - 1000);
}

// Uses send() and receive() instead of connect(), so the raw reply to the connect can be compared
// field by field. The session id must be non-zero, and the reply id repeats the 0 the first
// request went out with.
TEST_F(Session, ConnectAssignsASessionAndEchoesTheReplyId) {
  TermPeer a(false, sim.tcpPort());
  ASSERT_TRUE(a.connected());
  ASSERT_TRUE(a.send(kConnect, cstr("client=phone")));
  Pkt k = a.receive(2000);
  ASSERT_TRUE(k.got);
  EXPECT_TRUE(k.checksumOk);
  EXPECT_EQ(k.cmd, kOk);
  EXPECT_EQ(k.rid, 0);
  EXPECT_NE(k.sid, 0);
  EXPECT_TRUE(k.data.empty());
  // The reply is byte for byte the packet built from its fields.
  EXPECT_EQ(k.raw, refPacket(kOk, k.sid, 0, {}));

  // The connect was not made through connect(), so the test copies the assigned session id by
  // hand. Counter 1 is the reply id of the next request, and the answer has to echo it.
  a.session = k.sid;
  a.counter = 1;
  Pkt v = a.exchange(1100);
  ASSERT_TRUE(v.got);
  EXPECT_EQ(v.cmd, kOk);
  EXPECT_EQ(v.rid, 1);
  EXPECT_EQ(v.text(), "Ver 6.60 Apr 28 2015");

  // The simulator records packets in arrival order, so the connect is at index 0 and the version
  // request at index 1. The size is asserted first because the lines below index into the list.
  const auto rec = sim.packets();
  ASSERT_GE(rec.size(), 2u);
  EXPECT_EQ(rec[0].command, kConnect);
  EXPECT_TRUE(rec[0].checksumOk);
  EXPECT_EQ(rec[1].command, 1100);
  EXPECT_EQ(rec[1].sessionId, k.sid);
}

// Covers two ways to be outside a session: a link that has not connected yet, and a connected link
// that sends a foreign session id. Both get the same refusal, and in both the request is answered,
// not dropped.
TEST_F(Session, RequestsOutsideASessionAreRefused) {
  TermPeer a(false, sim.tcpPort());
  Pkt k = a.exchange(1100);  // no connect
  ASSERT_TRUE(k.got);
  EXPECT_EQ(k.cmd, kUnauth);

  ASSERT_EQ(a.connect().cmd, kOk);
  // Flipping bits gives a value that differs from the assigned id whatever the simulator chose,
  // which a fixed number could not promise.
  a.session ^= 0x55;  // the wrong session id
  EXPECT_EQ(a.exchange(1100).cmd, kUnauth);
}

// Flips the lowest bit of the stored checksum. The simulator still records the packet, marked as
// damaged, but stays silent. The link remains usable: the second half connects on the same socket.
TEST_F(Session, ADamagedRequestIsNotAnswered) {
  TermPeer a(false, sim.tcpPort());
  Bytes p = refPacket(kConnect, 0, 0, {});
  p[2] ^= 1;
  ASSERT_TRUE(a.sendRaw(p));
  EXPECT_FALSE(a.receive(300).got);
  ASSERT_TRUE(sim.waitForPackets(1, 1000));
  EXPECT_FALSE(sim.packets()[0].checksumOk);
  // Bytes before an envelope are skipped up to its magic.
  Bytes junk = {1, 2, 3};
  // The envelope is built by hand: these four magic bytes, then the packet length as 32 bits
  // little-endian (8 for a connect without data), then the packet. The three junk bytes in front
  // must not shift that framing.
  Bytes env = {0x50, 0x50, 0x82, 0x7D};
  const Bytes good = refPacket(kConnect, 0, 0, {});
  ASSERT_TRUE(
      a.sendBytes(cat(cat(cat(junk, env), le32(static_cast<uint32_t>(good.size()))), good)));
  EXPECT_EQ(a.receive(2000).cmd, kOk);
}

// If acknowledgement codes were answered, two ends could go on acknowledging each other without
// end. The closing version request shows that the four ignored codes have not ended the session.
TEST_F(Session, AcknowledgementsAreNotAnswered) {
  TermPeer a(false, sim.tcpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  for (uint16_t code : {kOk, kError, kUnauth, kUnknown}) {
    ASSERT_TRUE(a.send(code));
    EXPECT_FALSE(a.receive(150).got) << code;
  }
  EXPECT_EQ(a.exchange(1100).cmd, kOk);
}

// Two TCP clients and one UDP client are connected at once. A session id counts only together with
// the link it was given on, so knowing a valid id is not enough to use it elsewhere.
TEST_F(Session, SeveralClientsHaveTheirOwnSessions) {
  TermPeer a(false, sim.tcpPort()), b(false, sim.tcpPort()), u(true, sim.udpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  ASSERT_EQ(b.connect().cmd, kOk);
  ASSERT_EQ(u.connect().cmd, kOk);
  EXPECT_NE(a.session, b.session);
  EXPECT_NE(a.session, u.session);
  // Each answers on its own session; b's id is not valid on a's link.
  EXPECT_EQ(a.exchange(69).cmd, kOk);
  const uint16_t mine = a.session;
  a.session = b.session;
  EXPECT_EQ(a.exchange(69).cmd, kUnauth);
  a.session = mine;
  EXPECT_EQ(b.exchange(69).cmd, kOk);
  EXPECT_EQ(u.exchange(69).cmd, kOk);
}

// With a key set, connect is refused but still hands out a session id, because the key sent
// afterwards is scrambled with that id. Each case opens its own link, so an accepted key cannot
// help the next one. A wrong key leaves the session in place but locked.
TEST_F(Session, AuthenticationWithTheKey) {
  sim.setCommKey(123456);
  struct Case {
    uint32_t key;
    bool accepted;
  } cases[] = {{123456, true}, {123457, false}, {0, false}};
  for (const Case& c : cases) {
    TermPeer a(false, sim.tcpPort());
    Pkt k = a.connect();
    ASSERT_EQ(k.cmd, kUnauth) << c.key;
    EXPECT_NE(a.session, 0);
    EXPECT_EQ(a.exchange(1100).cmd, kUnauth) << "commands wait for the key";
    Pkt r = a.authenticate(c.key);
    ASSERT_TRUE(r.got);
    EXPECT_EQ(r.cmd, c.accepted ? kOk : kUnauth) << c.key;
    EXPECT_EQ(a.exchange(1100).cmd, c.accepted ? kOk : kUnauth) << c.key;
  }
  // Any tick byte is fine: the key carries it.
  TermPeer b(false, sim.tcpPort());
  ASSERT_EQ(b.connect().cmd, kUnauth);
  EXPECT_EQ(b.exchange(kAuth, refKey(123456, b.session, 0xE1)).cmd, kOk);
  // A short key is refused.
  TermPeer c(false, sim.tcpPort());
  ASSERT_EQ(c.connect().cmd, kUnauth);
  EXPECT_EQ(c.exchange(kAuth, {1, 2, 3}).cmd, kUnauth);
}

// The new key applies to connects made after it. Client a opened its session while no key was
// needed, so its read of COMKey fails with kError and not kUnauth, which shows it is still
// admitted. Client b has to authenticate with 777.
TEST_F(Session, TheKeyIsNotReadableAsAnOptionButCanBeChanged) {
  TermPeer a(false, sim.tcpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  EXPECT_EQ(a.exchange(kOptionsWrq, cstr("COMKey=777")).cmd, kOk);
  EXPECT_EQ(a.exchange(kOptionsRrq, cstr("COMKey")).cmd, kError);
  TermPeer b(false, sim.tcpPort());
  ASSERT_EQ(b.connect().cmd, kUnauth);
  EXPECT_EQ(b.authenticate(777).cmd, kOk);
}

// Exit closes the session, not the TCP link: the refusal and the second connect both travel over
// the same socket.
TEST_F(Session, ExitEndsTheSession) {
  TermPeer a(false, sim.tcpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  EXPECT_EQ(a.exchange(kExit).cmd, kOk);
  EXPECT_EQ(a.exchange(1100).cmd, kUnauth);
  ASSERT_EQ(a.connect().cmd, kOk);  // a new connect opens a new session
  EXPECT_EQ(a.exchange(1100).cmd, kOk);
}

TEST_F(Session, OptionsReadAndWritten) {
  TermPeer a(false, sim.tcpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  Pkt k = a.exchange(kOptionsRrq, cstr("~SerialNumber"));
  EXPECT_EQ(k.cmd, kOk);
  EXPECT_EQ(k.text(), "~SerialNumber=SN-TEST-7");
  // The answer ends in a zero byte on the wire, which the comparison of text() does not show.
  EXPECT_EQ(k.data.back(), 0);
  EXPECT_EQ(a.exchange(kOptionsRrq, cstr("NoSuchOption")).cmd, kError);
  EXPECT_EQ(a.exchange(kOptionsWrq, cstr("DeviceID=7")).cmd, kOk);
  EXPECT_EQ(a.exchange(kOptionsRrq, cstr("DeviceID")).text(), "DeviceID=7");
  // The written value is read back over the link and from the simulator itself, so an answer that
  // merely repeats the request would not pass.
  EXPECT_EQ(sim.option("DeviceID"), "7");
  EXPECT_EQ(a.exchange(kOptionsWrq, cstr("novalue")).cmd, kError);
}

// Setting ~OS to NONE selects the scrambled form for ~RFSLen. Each text character is the XOR of
// two neighbouring bytes, so n characters need n + 1 bytes: 3C 0D 3F gives 3C^0D = '1' and 0D^3F =
// '2'.
TEST_F(Session, ProtectedOptionsOfATerminalWithoutOsAreUnscrambled) {
  sim.setOption("~OS", "NONE");
  TermPeer a(false, sim.tcpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  // Seed 0x3C, then 0x3C ^ '1', then that ^ '2': the text "12".
  const uint8_t s0 = 0x3C, s1 = s0 ^ '1', s2 = s1 ^ '2';
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", s0, s1, s2);
  EXPECT_EQ(a.exchange(kOptionsWrq, cstr(std::string("~RFSLen=") + hex)).cmd, kOk);
  EXPECT_EQ(sim.option("~RFSLen"), "12");
  // Ordinary names are kept as sent.
  EXPECT_EQ(a.exchange(kOptionsWrq, cstr(std::string("DtFmt=") + hex)).cmd, kOk);
  EXPECT_EQ(sim.option("DtFmt"), hex);
}

TEST_F(Session, DeviceInformation) {
  TermPeer a(false, sim.tcpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  Pkt f = a.exchange(50);
  ASSERT_EQ(f.cmd, kOk);
  // 200 bytes are 50 counters of four bytes each. The indexes 4, 6 and 8 below are therefore
  // multiplied by 4 to get byte offsets.
  ASSERT_EQ(f.data.size(), 200u);
  EXPECT_EQ(rd32(&f.data[4 * 4]), 3u) << "users";
  EXPECT_EQ(rd32(&f.data[6 * 4]), 2u) << "templates";
  EXPECT_EQ(rd32(&f.data[8 * 4]), 3u) << "attendance records";
  Pkt one = a.exchange(50, le32(8));  // one counter by position
  ASSERT_EQ(one.data.size(), 4u);
  EXPECT_EQ(rd32(one.data.data()), 3u);

  Pkt w = a.exchange(69, {0, 0});
  ASSERT_EQ(w.cmd, kOk);
  ASSERT_FALSE(w.data.empty());
  EXPECT_EQ(w.data[0], 9);

  Pkt t = a.exchange(201);
  ASSERT_EQ(t.data.size(), 4u);
  // 2026-11-03 08:15:00 in the device encoding.
  const uint32_t want = ((26u * 12 + 10) * 31 + 2) * 86400 + 8 * 3600 + 15 * 60;
  EXPECT_EQ(rd32(t.data.data()), want);

  EXPECT_EQ(a.exchange(1003, le32(0)).cmd, kOk);
  EXPECT_FALSE(sim.deviceEnabled());
  EXPECT_EQ(a.exchange(1002).cmd, kOk);
  EXPECT_TRUE(sim.deviceEnabled());
  EXPECT_EQ(a.exchange(31, le32(5)).cmd, kOk);
  EXPECT_EQ(sim.unlockCount(), 1);
  // An unlisted command gets its own code, kUnknown, so a client can tell it from a refused
  // session or a failed command.
  EXPECT_EQ(a.exchange(4242).cmd, kUnknown);
}

}  // namespace
}  // namespace ovx::test::term
