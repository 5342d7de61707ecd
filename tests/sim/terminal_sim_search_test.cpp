// Terminal search on 127.255.255.255:65535: the one-byte request 0x58 and
// the text answers, with two simulated terminals sharing the port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

class Searcher {
 public:
  Searcher() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  ~Searcher() { ::close(fd_); }
  bool broadcast(const Bytes& request) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(65535);
    inet_pton(AF_INET, "127.255.255.255", &to.sin_addr);
    return ::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(request.size());
  }
  // Answers that arrive until `ms` of silence (at most 10).
  std::vector<std::string> collect(int ms) {
    std::vector<std::string> out;
    char buf[2048];
    for (int i = 0; i < 10; ++i) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) break;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n =
          ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      EXPECT_EQ(ntohl(from.sin_addr.s_addr), 0x7F000001u);
      out.emplace_back(buf, buf + n);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  int fd_ = -1;
};

class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    ovx::sim::TerminalSimOptions o;
    o.search = true;
    std::string error;
    one.setSearchAnswer("XTerminal SN=SN-ONE,IP=127.0.0.1");
    one.setFirmwareVersion("Ver 6.60 Apr 28 2015");
    ASSERT_TRUE(one.start(o, &error)) << error;
    two.setOption("~SerialNumber", "SN-TWO");
    ASSERT_TRUE(two.start(o, &error)) << error;
  }
  void TearDown() override {
    one.stop();
    two.stop();
  }
  ovx::sim::TerminalSim one, two;
};

TEST_F(Search, BothTerminalsAnswerTheRequester) {
  Searcher s, other;
  ASSERT_TRUE(s.broadcast({0x58}));
  const auto answers = s.collect(500);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], "XTerminal SN=SN-ONE,IP=127.0.0.1");  // sorted: the built one first
  EXPECT_EQ(answers[0].rfind("XTerminal IP=127.0.0.1,TCPPort=" + std::to_string(two.tcpPort()), 0),
            0u)
      << answers[0];
  EXPECT_NE(answers[0].find("SN=SN-TWO"), std::string::npos);
  EXPECT_TRUE(other.collect(200).empty()) << "only the requester is answered";
  ASSERT_TRUE(one.waitForPackets(1, 1000));
  EXPECT_EQ(one.packets()[0].link, ovx::sim::TerminalLink::Search);
}

TEST_F(Search, OtherRequestsAreIgnored) {
  Searcher s;
  for (const Bytes& req : {Bytes{0x59}, Bytes{0x58, 0x58}, refPacket(kConnect, 0, 0, {})}) {
    ASSERT_TRUE(s.broadcast(req));
    EXPECT_TRUE(s.collect(200).empty());
  }
  ASSERT_TRUE(s.broadcast({0x58}));
  EXPECT_EQ(s.collect(500).size(), 2u);
}

}  // namespace
}  // namespace ovx::test::term
