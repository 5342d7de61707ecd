// Parameters, door control, files, the realtime event queue in its four
// layouts, and the application identifier.
#include <cstring>

#include "panel_link_fixture.h"

namespace ovx::test {
namespace {

// Sends device commands over one session-mode TCP peer and compares the reply bytes with the state
// of the simulator object, which lives in the same process. The base SetUp has to run first,
// because the peer connects to the simulator it prepares. Events enter through pushEvent or a door
// opening and leave through command 11, which empties the queue, so a test gets one look at each
// batch.
class PanelDeviceTest : public PanelSimTest {
 protected:
  void SetUp() override {
    PanelSimTest::SetUp();
    peer = &tcpPeer();
  }
  // The check on the command is not fatal: after a refusal the code byte would come back as the
  // text and fail the caller's comparison too.
  std::string params(const std::string& names) {
    const PanelReply r = peer->exchange(4, text(names));
    EXPECT_EQ(r.command, 200);
    return std::string(r.data.begin(), r.data.end());
  }
  PanelPeer* peer = nullptr;
};

TEST_F(PanelDeviceTest, ParametersAreReadAndWrittenAsNameValueText) {
  EXPECT_EQ(params("DeviceName,LockCount"), "DeviceName=TestPanel,LockCount=4");
  // A read leaves out a name it does not know and still answers the rest, whereas a write with an
  // unknown name is refused as a whole.
  EXPECT_EQ(params("Unknown,LockCount"), "LockCount=4");
  EXPECT_EQ(params("ComPwd"), "");  // never read back
  EXPECT_EQ(peer->exchange(3, text("LockCount=2,DeviceName=Hall")).command, 200);
  EXPECT_EQ(sim.param("LockCount"), "2");
  EXPECT_EQ(sim.param("DeviceName"), "Hall");
  // All or nothing.
  EXPECT_EQ(peer->exchange(3, text("DeviceName=X,NoSuchThing=1")).code(), -11);
  EXPECT_EQ(peer->exchange(3, text("LockCount=0")).code(), -11);
  // DeviceName=X stood before the unknown name in the refused list, so finding Hall shows that the
  // leading pair was not applied either.
  EXPECT_EQ(sim.param("DeviceName"), "Hall");
  // A new password applies to the next connect.
  EXPECT_EQ(peer->exchange(3, text("ComPwd=n3w")).command, 200);
  // Needs a second link, since the fixture's peer is already connected and would not show which
  // password counts.
  PanelPeer other(false, sim.tcpPort());
  EXPECT_EQ(other.connectEx("").code(), -14);
  EXPECT_EQ(other.connectEx("n3w").command, 200);
}

TEST_F(PanelDeviceTest, DoorControlIsRecordedAndAnOpeningQueuesAnEvent) {
  // Pins the clock so that the event's time stamp, read back from offset 32, is known.
  sim.setClock(496750830);
  // Byte 0 is the operation, byte 1 the door, and byte 3 comes back as p3, here 5.
  EXPECT_EQ(peer->exchange(5, {0x01, 0x01, 0x01, 0x05, 0x00}).command, 200);
  const auto c = sim.controls();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].operation, 1);
  EXPECT_EQ(c[0].p1, 1);
  EXPECT_EQ(c[0].p3, 5);
  EXPECT_TRUE(sim.door(1).open);
  EXPECT_FALSE(sim.door(2).open);
  ASSERT_EQ(sim.pendingEvents(), 1u);
  const PanelReply log = peer->exchange(11, {});
  ASSERT_EQ(log.data.size(), 36u);
  EXPECT_EQ(log.data[28], ovx::sim::kVerifyRemote);
  EXPECT_EQ(log.data[29], 1);  // door
  EXPECT_EQ(log.data[30], ovx::sim::kEventRemoteOpen);
  EXPECT_EQ(getU32le(&log.data[32]), 496750830u);

  // In byte 3, 0xFF holds the door open and 0 closes it again, where 5 above opened it. What
  // follows the fifth byte is kept as options text.
  EXPECT_EQ(peer->exchange(5, {0x01, 0x03, 0x01, 0xFF, 0x00, 'x'}).command, 200);
  EXPECT_TRUE(sim.door(3).normallyOpen);
  EXPECT_EQ(sim.controls().back().options, "x");
  EXPECT_EQ(peer->exchange(5, {0x01, 0x03, 0x01, 0x00, 0x00}).command, 200);
  EXPECT_FALSE(sim.door(3).open);
  EXPECT_EQ(peer->exchange(5, {0x01, 0x05, 0x01, 0x05, 0x00}).code(), -11);  // door 5 of 4
  EXPECT_EQ(peer->exchange(5, {0x09, 0x01, 0x01, 0x05, 0x00}).code(), -11);  // no operation 9
  // Two bytes are too few for the five fixed ones. A wrong length gives -10, a bad value in a full
  // request -11.
  EXPECT_EQ(peer->exchange(5, {0x01, 0x01}).code(), -10);
  EXPECT_EQ(peer->exchange(5, {0x02, 0x00, 0x00, 0x00, 0x00}).command, 200);  // cancel alarm
}

TEST_F(PanelDeviceTest, FilesAreStoredAndReadBack) {
  // The request is a length byte, the name, then the content. With a 5-letter name the content
  // starts at 1 + 5 = 6, the offset used in the comparison below.
  Bytes put = {5, 'a', '.', 't', 'x', 't'};
  for (int i = 0; i < 100; ++i) put.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(peer->exchange(22, put).command, 200);
  Bytes stored;
  ASSERT_TRUE(sim.file("a.txt", &stored));
  EXPECT_EQ(stored, Bytes(put.begin() + 6, put.end()));
  Bytes got;
  std::string why;
  ASSERT_TRUE(peer->readAnswer(23, {5, 'a', '.', 't', 'x', 't'}, &got, &why)) << why;
  EXPECT_EQ(got, stored);
  EXPECT_EQ(peer->exchange(23, {5, 'b', '.', 't', 'x', 't'}).code(), -17);
  // The length byte promises 9 letters but one follows, so this is a malformed request (-10), not
  // a missing file (-17).
  EXPECT_EQ(peer->exchange(23, {9, 'a'}).code(), -10);

  // A large file comes in chunks; options after the name are taken along.
  Bytes big(20000);
  // i * 7 alone repeats every 256 bytes; the i / 300 term shifts the pattern, so that swapped or
  // repeated chunks do not compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 300);
  sim.setFile("user.dat", big);
  ASSERT_TRUE(peer->readAnswer(23, {8, 'u', 's', 'e', 'r', '.', 'd', 'a', 't', 'o', 'p', 't'}, &got, &why)) << why;
  EXPECT_EQ(got, big);
}

// `line` is the structure line that selects the record layout, with an empty one selecting the
// 16-byte form. `size` is the length of one record, and bytes that no entry of `fields` covers go
// unchecked.
struct LayoutCase {
  const char* line;
  size_t size;
  std::vector<std::pair<size_t, Bytes>> fields;  // offset, expected bytes
};

TEST_F(PanelDeviceTest, RealtimeLogUsesTheAnnouncedLayout) {
  ovx::sim::RealtimeEvent e;
  e.number = 1000;
  e.number2 = 7;
  e.text = "1234";
  e.verified = 4;
  e.door = 1;
  e.event = 2;
  e.inOut = 3;
  e.time = 496750830;
  e.extraByte = 9;
  // Goes out as a 32-bit two's complement value: -2 is 0xFFFFFFFE, bytes FE FF FF FF.
  e.extraNumber = -2;
  e.extraText = "note";
  e.extraByte2 = 6;
  const Bytes time = u32le(496750830);
  const Bytes four = {4, 1, 2, 3};
  const LayoutCase cases[] = {
      {"", 16, {{0, u32le(1000)}, {4, u32le(7)}, {8, four}, {12, time}}},
      {"realtimelog=1,x=i1", 72,
       {{0, u32le(1000)}, {4, text("1234")}, {8, Bytes(20, 0)}, {28, four}, {32, time}, {36, {9, 0, 0, 0}},
        {40, u32le(0xFFFFFFFEu)}, {44, text("note")}, {69, {6, 0, 0}}}},
      {"accessrtlog=1,x=i1", 36, {{0, u32le(1000)}, {4, text("1234")}, {28, four}, {32, time}}},
      {"accessrtlog2=1,x=i1", 36, {{0, text("1234")}, {4, Bytes(20, 0)}, {24, u32le(1000)}, {28, four}, {32, time}}},
  };
  for (const LayoutCase& c : cases) {
    std::string error;
    ASSERT_TRUE(sim.setTableStruct(std::string("user=1,Pin=i1\r\n") + c.line, &error)) << error;
    // Two equal events are queued and the second record is the one compared, which tests the
    // record stride as well. In a 36-byte layout the field at offset 4 is read at 36 + 4 = 40.
    sim.pushEvent(e);
    sim.pushEvent(e);
    const PanelReply r = peer->exchange(11, {});
    ASSERT_EQ(r.command, 200) << c.line;
    ASSERT_EQ(r.data.size(), 2 * c.size) << c.line;
    for (const auto& f : c.fields)
      EXPECT_EQ(Bytes(r.data.begin() + static_cast<long>(c.size + f.first),
                      r.data.begin() + static_cast<long>(c.size + f.first + f.second.size())),
                f.second)
          << c.line << " offset " << f.first;
  }
  // A text filling its field is cut there; the queue is empty after a read.
  e.text = std::string(30, 'z');
  // The last layout of the loop is still in force: text in bytes 0 to 23, number at 24. 30 letters
  // are cut to 24, and the number after them must stay intact.
  sim.pushEvent(e);
  const PanelReply r = peer->exchange(11, {});
  ASSERT_EQ(r.data.size(), 36u);
  EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 24), std::string(24, 'z'));
  EXPECT_EQ(getU32le(&r.data[24]), 1000u);
  EXPECT_TRUE(peer->exchange(11, {}).data.empty());
}

TEST_F(PanelDeviceTest, ManyEventsComeAsAChunkedAnswer) {
  sim.setClock(496750830);
  // 300 records of 36 bytes make 10800, too much for one reply. Numbering them by index shows that
  // the last one, at 299 * 36 = 10764, arrives in its place. No time is set on them, so the stamp
  // comes from the clock above.
  for (int i = 0; i < 300; ++i) {
    ovx::sim::RealtimeEvent e;
    e.number = static_cast<uint32_t>(i);
    sim.pushEvent(e);
  }
  Bytes got;
  std::string why;
  ASSERT_TRUE(peer->readAnswer(11, {}, &got, &why)) << why;
  ASSERT_EQ(got.size(), 300u * 36);
  EXPECT_EQ(getU32le(&got[299 * 36]), 299u);
  EXPECT_EQ(getU32le(&got[299 * 36 + 32]), 496750830u);
}

TEST_F(PanelDeviceTest, ApplicationIdAndUnknownCommands) {
  EXPECT_EQ(peer->exchange(28, text("app-7")).command, 200);
  EXPECT_EQ(sim.appId(), "app-7");
  EXPECT_EQ(peer->exchange(28, {}).code(), -11);
  // Unknown commands: 201 with -13, or 209 when the knob says so.
  PanelReply r = peer->exchange(99, {});
  EXPECT_EQ(r.command, 201);
  EXPECT_EQ(r.code(), -13);
  sim.setUnknownAck(true);
  r = peer->exchange(99, {});
  EXPECT_EQ(r.command, 209);
  EXPECT_EQ(r.code(), -99);
  // A disabled command is answered just like an unknown one, hence 209 while the knob is on, and
  // it must not run: the identifier stays app-7.
  sim.disableCommand(28);
  EXPECT_EQ(peer->exchange(28, text("app-8")).command, 209);
  EXPECT_EQ(sim.appId(), "app-7");
}

}  // namespace
}  // namespace ovx::test
