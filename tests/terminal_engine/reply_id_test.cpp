// Reply ids against the simulated terminal over TCP and UDP: a terminal
// whose firmware answers with the id one behind the request's is served,
// also after one of its replies came too late; a late reply of an ordinary
// terminal is never taken for the next command's.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "engine_sim.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/packet.h"

namespace ovx::test {
namespace {

constexpr int kCommandTimeout = 300;
constexpr int kLate = 450;  // past the command's time-out

class ReplyIdTest : public ::testing::TestWithParam<Link> {
 protected:
  // The pin-width command's outcome: "code width" ("2000 9" when answered
  // with the terminal's width 9; "69 0" when no reply was taken).
  std::string pinWidth(void* h) {
    uint16_t code = CMD_GET_PINWIDTH;
    unsigned char width[8] = {};
    XEMBPRO_SENDCMD(h, &code, width, sizeof width, 0, kCommandTimeout);
    return std::to_string(code) + " " + std::to_string(width[0]);
  }

  // pinWidth() sent once: a reply skipped wrongly makes the command wait
  // out its time-out and go again.
  std::string pinWidthSentOnce(void* h) {
    const size_t before = terminal.count(CMD_GET_PINWIDTH);
    const std::string outcome = pinWidth(h);
    const size_t sent = terminal.count(CMD_GET_PINWIDTH) - before;
    return sent == 1 ? outcome : outcome + " (sent " + std::to_string(sent) + " times)";
  }

  // The next request's reply comes `kLate` ms after it: what the command
  // then gets (its reply, or none).
  std::string pinWidthAnsweredLate(void* h) {
    terminal->clearPackets();
    terminal->setReplyDelay(kLate);
    std::thread clear([this] {
      terminal->waitForPackets(1, 2000);
      terminal->setReplyDelay(0);
    });
    const std::string outcome = pinWidth(h);
    clear.join();
    return outcome;
  }

  SimTerminal terminal;
};

INSTANTIATE_TEST_SUITE_P(Links, ReplyIdTest, ::testing::Values(Link::Tcp, Link::Udp),
                         linkParamName);

TEST_P(ReplyIdTest, TerminalAnsweringOneIdBehindGetsEveryCommandAnswered) {
  terminal->replyOneBehind(true);
  Connection c(openInit(terminal, GetParam()));
  ASSERT_TRUE(c);
  EXPECT_EQ(pinWidthSentOnce(c.get()), "2000 9");
  terminal->setPinWidth(5);
  EXPECT_EQ(pinWidthSentOnce(c.get()), "2000 5");
  uint16_t code = CMD_GET_VERSION;
  unsigned char version[64] = {};
  XEMBPRO_SENDCMD(c.get(), &code, version, sizeof version, 0, 1000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_STREQ(reinterpret_cast<char*>(version), "Ver 6.60 Apr 28 2015");
}

// The knob itself, seen on a bare UDP socket: the reply to a request of
// reply id 7 carries 6.
TEST(ReplyIdKnob, ReplyCarriesTheRequestsIdMinusOne) {
  SimTerminal terminal;
  ASSERT_TRUE(terminal.ok());
  terminal->replyOneBehind(true);
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  timeval wait{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(terminal.udpPort());
  uint8_t request[8];
  buildPacket(request, sizeof request, CMD_CONNECT, 0, 7, nullptr, 0);
  ::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  uint8_t reply[64] = {};
  const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
  ::close(fd);
  ASSERT_GE(n, 8);
  EXPECT_TRUE(packetChecksumValid(reply, static_cast<int>(n)));
  EXPECT_EQ(readCmdHdr(reply).command, CMD_ACK_OK);
  EXPECT_EQ(readCmdHdr(reply).replyId, 6);
}

// One reply of such a terminal comes late: the requests after it are still
// answered with their own replies (its late reply is two behind by then,
// and the next one-behind reply is the next command's).
TEST_P(ReplyIdTest, TerminalAnsweringOneIdBehindRecoversFromALateReply) {
  terminal->replyOneBehind(true);
  Connection c(openInit(terminal, GetParam()));
  ASSERT_TRUE(c);
  ASSERT_EQ(pinWidthSentOnce(c.get()), "2000 9");
  const std::string late = pinWidthAnsweredLate(c.get());
  EXPECT_TRUE(late == "2000 9" || late == "69 0") << late;  // its reply, or none
  terminal->setPinWidth(5);
  EXPECT_EQ(pinWidthSentOnce(c.get()), "2000 5");
  terminal->setPinWidth(6);
  EXPECT_EQ(pinWidthSentOnce(c.get()), "2000 6");
}

// An ordinary terminal: the late reply carries the previous request's id,
// one behind the next request's; it is skipped and the next command gets
// its own reply.
TEST_P(ReplyIdTest, LateReplyOfAnOrdinaryTerminalIsNotTheNextCommandsReply) {
  Connection c(openInit(terminal, GetParam()));
  ASSERT_TRUE(c);
  ASSERT_EQ(pinWidthSentOnce(c.get()), "2000 9");
  const std::string late = pinWidthAnsweredLate(c.get());
  EXPECT_TRUE(late == "2000 9" || late == "69 0") << late;
  terminal->setPinWidth(5);
  EXPECT_EQ(pinWidthSentOnce(c.get()), "2000 5");
  terminal->setPinWidth(6);
  EXPECT_EQ(pinWidthSentOnce(c.get()), "2000 6");
}

}  // namespace
}  // namespace ovx::test
