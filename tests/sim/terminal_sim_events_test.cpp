// Realtime events of the terminal simulator and its UDP link.
#include <memory>

#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

using Events = TerminalFixture;

// Checks the events the terminal sends unasked, over TCP and then UDP. An event pushed on the sim
// goes to the sessions whose registered mask lets it through; its sid field carries the event code
// and its reply id a counter that each session has for itself. nextEvent waits for one packet and
// gives back an empty Pkt if nothing or another command arrives, so the checks after it do not
// mistake an ordinary reply for an event.
Pkt nextEvent(TermPeer& p, int timeoutMs = 2000) {
  Pkt k = p.receive(timeoutMs);
  return k.got && k.cmd == kRegEvent ? k : Pkt();
}

TEST_F(Events, SentAfterRegistrationWithTheTerminalsCounter) {
  TermPeer a(false, sim.tcpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  sim.pushEvent(1, {9, 9});  // nobody registered: kept
  EXPECT_EQ(sim.pendingEvents(), 1u);
  // The silent 200 ms show that the kept event waits for the registration and does not go out to a
  // merely connected peer.
  EXPECT_FALSE(a.receive(200).got);
  ASSERT_EQ(a.exchange(kRegEvent, le32(0xFFFF)).cmd, kOk);
  Pkt e1 = nextEvent(a);
  ASSERT_TRUE(e1.got);
  EXPECT_TRUE(e1.checksumOk);
  EXPECT_EQ(e1.sid, 1) << "the event code";
  EXPECT_EQ(e1.rid, 1) << "the terminal's own counter";
  EXPECT_EQ(e1.data, (Bytes{9, 9}));
  EXPECT_EQ(e1.raw, refPacket(kRegEvent, 1, 1, {9, 9}));

  sim.pushEvent(8, {1, 2, 3});
  Pkt e2 = nextEvent(a);
  EXPECT_EQ(e2.sid, 8);
  EXPECT_EQ(e2.rid, 2);
  EXPECT_EQ(a.exchange(1100).cmd, kOk) << "requests go on between events";
}

TEST_F(Events, MaskAndSessions) {
  TermPeer a(false, sim.tcpPort()), b(false, sim.tcpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  ASSERT_EQ(b.connect().cmd, kOk);
  ASSERT_EQ(a.exchange(kRegEvent, le32(0x0002)).cmd, kOk);
  ASSERT_EQ(b.exchange(kRegEvent, le32(0xFFFF)).cmd, kOk);
  sim.pushEvent(1, {});
  sim.pushEvent(2, {});
  Pkt ea = nextEvent(a);
  EXPECT_EQ(ea.sid, 2) << "a's mask leaves out code 1";
  // The event with code 1 was masked out and not counted, so a's first event has number 1 while
  // b's second has 2.
  EXPECT_EQ(ea.rid, 1);
  Pkt eb1 = nextEvent(b), eb2 = nextEvent(b);
  EXPECT_EQ(eb1.sid, 1);
  EXPECT_EQ(eb2.sid, 2);
  EXPECT_EQ(eb2.rid, 2);
  // After exit nothing more comes.
  EXPECT_EQ(b.exchange(kExit).cmd, kOk);
  sim.pushEvent(2, {});
  // Reading a's event first shows that the push was delivered, so silence on b comes from its
  // exit.
  EXPECT_EQ(nextEvent(a).sid, 2);
  EXPECT_FALSE(b.receive(200).got);
}

TEST_F(Events, AttendancePunch) {
  TermPeer a(false, sim.tcpPort());
  ASSERT_EQ(a.connect().cmd, kOk);
  ASSERT_EQ(a.exchange(kRegEvent, le32(0xFFFF)).cmd, kOk);
  const size_t logs = sim.attLogs().size();
  sim.pushAttendanceEvent(sim.users()[1], 1, 0);
  Pkt e = nextEvent(a);
  ASSERT_EQ(e.sid, ovx::sim::kEventAttendance);
  ASSERT_EQ(e.data.size(), 32u);
  EXPECT_EQ(std::string(e.data.begin(), e.data.begin() + 4), "1002");
  EXPECT_EQ(e.data[4], 0);
  EXPECT_EQ(e.data[24], 1);
  EXPECT_EQ(e.data[25], 0);
  // The time is six bytes with the year counted from 2000: 26, 11, 3, then 8:15:00.
  const Bytes when(e.data.begin() + 26, e.data.end());
  EXPECT_EQ(when, (Bytes{26, 11, 3, 8, 15, 0}));
  EXPECT_EQ(sim.attLogs().size(), logs + 1);
}

TEST_F(Events, UdpDatagrams) {
  TermPeer u(true, sim.udpPort());
  ASSERT_TRUE(u.connected());
  Pkt c = u.connect();
  ASSERT_EQ(c.cmd, kOk);
  EXPECT_EQ(c.raw, refPacket(kOk, c.sid, 0, {})) << "one packet per datagram, no envelope";
  EXPECT_EQ(u.exchange(kOptionsRrq, cstr("~Platform")).text(), "~Platform=PW6000");
  BlockRead r = u.readBlocks(9, {5});
  EXPECT_TRUE(r.allBlocks);
  EXPECT_EQ(r.total, 88u);
  ASSERT_EQ(u.exchange(kRegEvent, le32(0xFFFF)).cmd, kOk);
  sim.pushEvent(4, {7});
  Pkt e = nextEvent(u);
  EXPECT_EQ(e.sid, 4);
  EXPECT_EQ(e.data, Bytes{7});
  EXPECT_EQ(u.exchange(kExit).cmd, kOk);
  const auto rec = sim.packets();
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(rec.back().link, ovx::sim::TerminalLink::Udp);
  EXPECT_EQ(rec.back().command, kExit);
}

}  // namespace
}  // namespace ovx::test::term
