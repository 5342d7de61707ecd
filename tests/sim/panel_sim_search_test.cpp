// Device search and network settings change on 127.255.255.255:65535, with
// two simulated panels sharing the port.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "panel_link_fixture.h"
#include "search_peer_fixture.h"

namespace ovx::test {
namespace {

// Search requests as frames; the answers checked frame by frame.
class SearchClient {
 public:
  // Search requests carry no session header; the text is the whole payload.
  bool broadcast(uint8_t command, const Bytes& data) { return peer_.broadcast(refFrame(command, data)); }
  // Replies (command, text) that arrive until `ms` of silence.
  std::vector<std::pair<uint8_t, std::string>> collect(int ms) {
    std::vector<std::pair<uint8_t, std::string>> out;
    for (const Bytes& d : peer_.collect(ms)) {
      // A frame without text is 8 bytes: the command is at 2, the length at 3 and 4, the text
      // starts at 5, and two CRC bytes and a closing byte follow.
      if (d.size() < 8) continue;
      const size_t l = d[3] | (d[4] << 8);
      EXPECT_EQ(l + 8, d.size());
      // The expectation above only records a failure and goes on, so this check is what keeps the
      // CRC and text reads inside the datagram.
      if (l + 8 > d.size()) continue;
      // The CRC leaves out the first byte and covers the next l + 4, up to the end of the text. It
      // is stored low byte first.
      EXPECT_EQ(refCrc16(d.data() + 1, l + 4), static_cast<uint16_t>(d[5 + l] | (d[6 + l] << 8)));
      out.emplace_back(d[2], std::string(d.begin() + 5, d.begin() + 5 + static_cast<long>(l)));
    }
    return out;
  }

 private:
  SearchPeer peer_;
};

// Two panels start from the same data, and only b is given another MAC and serial number, so a
// request can name one of them. Searching is off unless asked for, hence the option set before
// each start.
class PanelSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    for (ovx::sim::PanelSim* s : {&a, &b}) {
      ASSERT_TRUE(s->loadData(kTestPanelData, &error)) << error;
      ovx::sim::PanelSimOptions opts;
      opts.search = true;
      ASSERT_TRUE(s->start(opts, &error)) << error;
    }
    b.setParam("MAC", "02:00:00:00:00:02");
    b.setParam("SerialNumber", "SN-TEST-2");
  }
  ovx::sim::PanelSim a, b;
};

TEST_F(PanelSearchTest, BothPanelsAnswerTheSearchWithTheirDescriptions) {
  b.setSearchDescription("MAC=02:00:00:00:00:02,Device=custom");
  b.setSearchRepeats(2);
  SearchClient client;
  ASSERT_TRUE(client.broadcast(20, text("CallSecurityDevice")));
  auto replies = client.collect(500);
  // The order in which the two panels answer is not fixed. Sorted, the MAC ending in 01 comes
  // first, followed by b's two equal replies: 1 + 2 = 3.
  std::sort(replies.begin(), replies.end());
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[2], replies[1]);
  EXPECT_EQ(replies[0].first, 200);
  EXPECT_EQ(replies[0].second,
            "MAC=02:00:00:00:00:01,IPAddress=192.168.1.10,NetMask=255.255.255.0,GATEIPAddress=192.168.1.1,"
            "SerialNumber=SN-TEST-1,DeviceName=TestPanel");
  EXPECT_EQ(replies[1].second, "MAC=02:00:00:00:00:02,Device=custom");
  ASSERT_FALSE(a.frames().empty());
  EXPECT_EQ(a.frames().back().link, ovx::sim::PanelLink::Search);

  // Anything but the search text goes unanswered.
  ASSERT_TRUE(client.broadcast(20, text("Hello")));
  EXPECT_TRUE(client.collect(300).empty());
}

TEST_F(PanelSearchTest, IpChangeIsTakenOnlyByThePanelItNames) {
  SearchClient client;
  ASSERT_TRUE(client.broadcast(21, text("MAC=02:00:00:00:00:02,IPAddress=10.0.0.7,NetMask=255.0.0.0")));
  const auto replies = client.collect(500);
  // Both panels hear the broadcast, so a single reply shows that the one not named keeps silent
  // instead of refusing.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].first, 200);
  EXPECT_EQ(b.param("IPAddress"), "10.0.0.7");
  EXPECT_EQ(b.param("NetMask"), "255.0.0.0");
  EXPECT_EQ(a.param("IPAddress"), "192.168.1.10");
  // The description is made from the parameters, so the next search would already show the new
  // address.
  EXPECT_NE(b.searchDescription().find("IPAddress=10.0.0.7"), std::string::npos);

  // This MAC belongs to neither panel, so nobody answers, not even with an error.
  ASSERT_TRUE(client.broadcast(21, text("MAC=02:00:00:00:00:09,IPAddress=10.0.0.8")));
  EXPECT_TRUE(client.collect(300).empty());
}

TEST_F(PanelSearchTest, IpChangeChecksThePasswordAndTheValues) {
  a.setPassword("pw-a");
  SearchClient client;
  struct Case {
    const char* settings;
    uint8_t command;
    // The expected reply text, a single code byte: F2 is 242 - 256 = -14, F5 is -11.
    std::string code;
  };
  // A missing password is refused like a wrong one. With the right one the values are judged: 300
  // does not fit an address part, and a request without an address is refused too.
  const Case cases[] = {
      {"SerialNumber=SN-TEST-1,IPAddress=10.1.1.1", 201, "\xF2"},
      {"SerialNumber=SN-TEST-1,IPAddress=10.1.1.1,ComPwd=bad", 201, "\xF2"},
      {"SerialNumber=SN-TEST-1,IPAddress=10.1.1.300,ComPwd=pw-a", 201, "\xF5"},
      {"SerialNumber=SN-TEST-1,ComPwd=pw-a", 201, "\xF5"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(client.broadcast(21, text(c.settings)));
    const auto replies = client.collect(500);
    ASSERT_EQ(replies.size(), 1u) << c.settings;
    EXPECT_EQ(replies[0].first, c.command) << c.settings;
    EXPECT_EQ(replies[0].second, c.code) << c.settings;
  }
  // None of the four refusals may have touched the address, or the accepted change below would
  // prove nothing.
  EXPECT_EQ(a.param("IPAddress"), "192.168.1.10");
  ASSERT_TRUE(client.broadcast(21, text("SerialNumber=SN-TEST-1,IPAddress=10.1.1.1,ComPwd=pw-a")));
  ASSERT_EQ(client.collect(500).size(), 1u);
  EXPECT_EQ(a.param("IPAddress"), "10.1.1.1");
}

}  // namespace
}  // namespace ovx::test
