// Connection functions against the simulated panel: the handshake with and
// without sessions over TCP and UDP, refusals, the table-structure step and
// the last errors, the application identifier, and password hygiene.
#include <cstring>

#include "dorn_fixture.h"
#include "ovx/log.h"

namespace ovx::test {
namespace {

// Reads the two length bytes at offsets 3 and 4, low byte first. The value covers what follows the
// five leading bytes: the four-byte session header, if there is one, plus the data. The at() calls
// throw on a frame too short to hold the field.
uint16_t lengthField(const PanelFrame& f) {
  return static_cast<uint16_t>(f.bytes.at(3) | (f.bytes.at(4) << 8));
}

// Supplies the suffix of the generated test names, which gtest limits to letters, digits and
// underscores.
std::string linkName(const ::testing::TestParamInfo<PanelLink>& p) {
  return p.param == PanelLink::Udp ? "Udp" : "Tcp";
}

class DornConnectLinkTest : public DornPanelTest,
                            public ::testing::WithParamInterface<PanelLink> {};

// Follows one session from connect to disconnect: the handle's state is checked while it is open,
// then the recorded frames are compared. Four requests are expected, since the connect itself also
// reads the table structure.
TEST_P(DornConnectLinkTest, SessionConnectCarriesHeadersAndReadsTables) {
  sim.setPassword("4321");
  void* h = DornSDKConnect(connectionText(GetParam(), "passwd=4321").c_str());
  ASSERT_NE(h, nullptr) << DornSDKLastError();
  DornHandle* dh = dornHandleFrom(h);
  ASSERT_NE(dh, nullptr);
  EXPECT_EQ(dh->session->sessionMode, 1);
  EXPECT_STREQ(dh->tableStruct, kDornTestTables);
  // Derived from the table text: its last line begins with accessrtlog.
  EXPECT_EQ(dh->realtimeLogKind, kRtLogAccess);
  EXPECT_EQ(dh->timeout, kRequestTimeout);
  EXPECT_EQ(DornSDKSetAppid(h, "ab"), 0);
  EXPECT_EQ(sim.appId(), "ab");
  DornSDKDisconnect(h);

  const auto frames = sim.frames();
  ASSERT_EQ(frames.size(), 4u);
  const auto replies = sim.replies();
  ASSERT_FALSE(replies.empty());
  // The panel assigns the identifier in its first reply, and the requests after the connect must
  // repeat it.
  const uint16_t sid = replies[0].sessionId;
  EXPECT_NE(sid, 0);
  // Connect: header {0, 1} in front of the password, without terminator.
  EXPECT_EQ(frames[0].command, CMD_CONNECT_EX);
  EXPECT_EQ(lengthField(frames[0]), 4 + 4);
  // Identifier 0, because none is assigned yet, then counter 1, both with the low byte first.
  EXPECT_EQ(Bytes(frames[0].bytes.begin() + 5, frames[0].bytes.begin() + 9),
            (Bytes{0, 0, 1, 0}));
  EXPECT_EQ(frames[0].data, textBytes("4321"));
  const uint8_t expected[] = {CMD_GET_TABLE_STRUCT, kDornCmdSetAppId, CMD_DISCONNECT};
  for (size_t i = 1; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].command, expected[i - 1]);
    EXPECT_EQ(frames[i].sessionId, sid);
    // The connect used counter 1, so frame 1 carries 2 and the disconnect, frame 3, carries 4.
    EXPECT_EQ(frames[i].counter, i + 1);
  }
  // Four header bytes plus the two characters of "ab".
  EXPECT_EQ(lengthField(frames[2]), 4 + 2);
}

// The session connect is tried first and refused, after which the library opens a second link and
// connects without a session. That accounts for five frames where the session case has four.
TEST_P(DornConnectLinkTest, PanelWithoutSessionsGetsSessionlessConnectOnNewLink) {
  sim.setSessions(false);
  sim.setPassword("4321");
  void* h = DornSDKConnect(connectionText(GetParam(), "passwd=4321").c_str());
  ASSERT_NE(h, nullptr) << DornSDKLastError();
  EXPECT_EQ(dornHandleFrom(h)->session->sessionMode, 0);
  EXPECT_EQ(DornSDKSetAppid(h, "xyz"), 0);
  EXPECT_EQ(sim.appId(), "xyz");
  DornSDKDisconnect(h);

  const auto frames = sim.frames();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0].command, CMD_CONNECT_EX);
  EXPECT_EQ(frames[1].command, CMD_CONNECT_NEW);
  // The peer tells the two links apart, as each link reaches the panel from its own client port.
  EXPECT_NE(frames[1].peer, frames[0].peer) << "the sessionless connect goes over a new link";
  // From here on no frame carries a header: the length fields hold the data alone.
  EXPECT_EQ(lengthField(frames[1]), 4);
  EXPECT_EQ(frames[1].data, textBytes("4321"));
  EXPECT_EQ(frames[2].command, CMD_GET_TABLE_STRUCT);
  EXPECT_EQ(lengthField(frames[2]), 0);
  EXPECT_EQ(frames[3].command, kDornCmdSetAppId);
  EXPECT_EQ(lengthField(frames[3]), 3);
  EXPECT_EQ(frames[3].data, textBytes("xyz"));
  EXPECT_EQ(frames[4].command, CMD_DISCONNECT);
  EXPECT_EQ(lengthField(frames[4]), 0);
  // After the fallback the traffic stays on the second link; the first is not used again.
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].peer, frames[1].peer);
}

// A refused password must not be mistaken for a panel without sessions: the single recorded frame
// shows that no sessionless connect follows.
TEST_P(DornConnectLinkTest, WrongPasswordGivesMinus14AndNoHandle) {
  sim.setPassword("4321");
  EXPECT_EQ(DornSDKConnect(connectionText(GetParam(), "passwd=1111").c_str()), nullptr);
  EXPECT_EQ(DornSDKLastError(), ERR_CMD_COMKEY_ERROR);
  EXPECT_EQ(COMMDORN_LASTERROR(), ERR_CMD_COMKEY_ERROR);
  EXPECT_EQ(receivedCommands(), std::vector<uint8_t>{uint8_t{CMD_CONNECT_EX}});
}

INSTANTIATE_TEST_SUITE_P(Links, DornConnectLinkTest,
                         ::testing::Values(PanelLink::Tcp, PanelLink::Udp),
                         linkName);

using DornConnectTest = DornPanelTest;

// Two error values are involved. Closing the session resets the one behind COMMDORN_LASTERROR to
// 0, so the table-structure error has to be kept apart from it to reach the caller.
TEST_F(DornConnectTest, TableStructureFailureKeepsMinus107UntilTheNextConnect) {
  sim.disableCommand(CMD_GET_TABLE_STRUCT);
  EXPECT_EQ(DornSDKConnect(connectionText(PanelLink::Tcp).c_str()), nullptr);
  EXPECT_EQ(DornSDKLastError(), kDornErrTableStruct);
  EXPECT_EQ(LastError(), kDornErrTableStruct);
  EXPECT_EQ(COMMDORN_LASTERROR(), 0) << "the session was closed";
  EXPECT_EQ(receivedCommands(),
            (std::vector<uint8_t>{uint8_t{CMD_CONNECT_EX}, uint8_t{CMD_GET_TABLE_STRUCT},
                                  uint8_t{CMD_DISCONNECT}}));
  // Asked a second time because reading the error must not clear it.
  EXPECT_EQ(DornSDKLastError(), kDornErrTableStruct);

  // A later connect reports its own outcome.
  sim.setPassword("4321");
  EXPECT_EQ(DornSDKConnect(connectionText(PanelLink::Tcp, "passwd=9").c_str()), nullptr);
  EXPECT_EQ(DornSDKLastError(), ERR_CMD_COMKEY_ERROR);
}

// The text gives 5000 ms, so the table request gets 30 * 5000 = 150000 ms. Connect and disconnect
// are logged with 2000 ms, whatever the text says.
TEST_F(DornConnectTest, TableStructureIsReadWithThirtyTimesTheTimeout) {
  // Capturing starts before the connect, whose command lines are among those checked.
  LogCapture log;
  void* h = Connect(connectionText(PanelLink::Tcp, "", 5000).c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(log.contains(
      "##SENDCMD:CMD_GET_TABLE_STRUCT[6], retry=1, maxretry=4, timeout=150000ms##"));
  EXPECT_TRUE(log.contains("##SENDCMD:CMD_CONNECT_EX[118], retry=1, maxretry=4, timeout=2000ms##"));
  Disconnect(h);
  EXPECT_TRUE(log.contains("##SENDCMD:CMD_DISCONNECT[2], retry=1, maxretry=4, timeout=2000ms##"));
}

TEST_F(DornConnectTest, RefusedConnectionTextsOpenNothing) {
  const std::string p = std::to_string(port(PanelLink::Tcp));
  // The port of the running panel is put into the rows that should fail for their protocol alone,
  // so a parser that wrongly accepted one would reach the panel and leave a frame.
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"no address and no port", "protocol=TCP"},
      {"port 0", "protocol=TCP,address=127.0.0.1"},
      {"protocol names are case-sensitive", "protocol=tcp,address=127.0.0.1,port=" + p},
      {"no protocol", "address=127.0.0.1,port=" + p},
      {"empty protocol", "protocol=,address=127.0.0.1,port=" + p},
      {"unknown protocol", "protocol=USB,address=127.0.0.1,port=" + p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(DornSDKConnect(c.text.c_str()), nullptr);
  }
  EXPECT_EQ(DornSDKConnect(nullptr), nullptr);
  EXPECT_TRUE(sim.frames().empty());
  // Repeated after the loop so that the last error is known to belong to this refusal, the missing
  // port, and not to the null text before it.
  EXPECT_EQ(DornSDKConnect("protocol=TCP,address=127.0.0.1"), nullptr);
  EXPECT_EQ(DornSDKLastError(), kDornErrModuleInit);
}

// The stand-alone handle lives on the stack, so the disconnect calls must return without releasing
// it. The other calls report the bad handle through their result.
TEST_F(DornConnectTest, HandlesWithoutMagicAreRefused) {
  DornSDKDisconnect(nullptr);
  Disconnect(nullptr);
  DornHandle fake;  // zeroed: no magic
  DornSDKDisconnect(&fake);
  EXPECT_EQ(DornSDKSetAppid(nullptr, "ab"), kDornBadHandle);
  EXPECT_EQ(DornSDKSetAppid(&fake, "ab"), kDornBadHandle);
  EXPECT_EQ(SetAppid(&fake, "ab"), kDornBadHandle);
}

TEST_F(DornConnectTest, ApplicationIdentifierIsBoundedToTenBytes) {
  void* h = DornSDKConnect(connectionText(PanelLink::Tcp).c_str());
  ASSERT_NE(h, nullptr);
  // Drops the frames of the connect, so that the empty check below concerns the refused
  // identifiers alone.
  sim.clearFrames();
  EXPECT_EQ(DornSDKSetAppid(h, ""), kDornBadArgument);
  EXPECT_EQ(DornSDKSetAppid(h, nullptr), kDornBadArgument);
  // Eleven characters, one over the limit; the ten-character identifier below is the longest
  // accepted.
  EXPECT_EQ(DornSDKSetAppid(h, "12345678901"), kDornBadArgument);
  EXPECT_TRUE(sim.frames().empty()) << "refused identifiers are not sent";
  EXPECT_EQ(SetAppid(h, "1234567890"), 0);
  EXPECT_EQ(sim.appId(), "1234567890");
  // A shorter identifier must replace the longer one completely, with none of its old characters
  // left behind.
  EXPECT_EQ(DornSDKSetAppid(h, "a"), 0);
  EXPECT_EQ(sim.appId(), "a");
  DornSDKDisconnect(h);
}

void appendLine(int, const char*, const char* line, void* context) {
  *static_cast<std::string*>(context) += std::string(line) + "\n";
}

// Through the tests' sink and the application's callback alike.
TEST_F(DornConnectTest, PasswordNeverReachesTheLog) {
  sim.setPassword("S3cr3tPw");
  LogCapture log;
  std::string appLines;
  ovx_set_log_callback(appendLine, &appLines);
  ovx_set_log_level(OVX_LOG_DEBUG);
  void* h = DornSDKConnect(connectionText(PanelLink::Tcp, "passwd=S3cr3tPw").c_str());
  ASSERT_NE(h, nullptr);
  DornSDKDisconnect(h);
  EXPECT_FALSE(DornSDKConnect(connectionText(PanelLink::Udp, "passwd=S3cr3tPx").c_str()));
  ovx_set_log_level(OVX_LOG_INFO);
  ovx_set_log_callback(nullptr, nullptr);
  EXPECT_TRUE(log.contains("command packet ---->")) << "frames are dumped";
  EXPECT_NE(appLines.find("command packet ---->"), std::string::npos);
  for (const char* secret : {"S3cr3tP", "53 33 63 72 33 74 50"}) {
    SCOPED_TRACE(secret);
    EXPECT_FALSE(log.contains(secret));
    EXPECT_EQ(appLines.find(secret), std::string::npos);
  }
}

// Only the first entry of a line is looked at, without regard to case, and its whole name must
// match: accessrtlogX is not accessrtlog. A later matching line overrides an earlier one, while a
// later line that does not match leaves the result alone. The name counts even without "=".
TEST(DornRealtimeLogKind, FirstEntryNameOfTheLastMatchingLineDecides) {
  struct Case {
    const char* text;
    int kind;
  } cases[] = {
      {"", kRtLogNone},
      {"user=1,Pin=i1\ncard=2", kRtLogNone},
      {"accessrtlog=9,Time=t1", kRtLogAccess},
      {"user=1\r\nACCESSRTLOG=9", kRtLogAccess},
      {"realtimelog=1,a=i1\naccessrtlog2=3,b=i2", kRtLogAccess2},
      {"accessrtlog2=3\nrealtimelog=1", kRtLogRealtimeLog},
      {"accessrtlog2=3\nuser=1", kRtLogAccess2},
      {"user=1,accessrtlog=9", kRtLogNone},
      {"accessrtlog", kRtLogAccess},
      {"accessrtlogX=1", kRtLogNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(realtimeLogKindOf(c.text), c.kind);
  }
  // A name of 200 characters, far longer than those recognised, must simply not match.
  EXPECT_EQ(realtimeLogKindOf((std::string(200, 'a') + "=1").c_str()), kRtLogNone);
}

}  // namespace
}  // namespace ovx::test
