// Terminal search on 127.255.255.255:65535: the one-byte request 0x58 and
// the text answers, with two simulated terminals sharing the port.
#include <algorithm>
#include <string>
#include <vector>

#include "search_peer_fixture.h"
#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

// Search answers as text, sorted.
class Searcher {
 public:
  bool broadcast(const Bytes& request) { return peer_.broadcast(request); }
  // Answers that arrive until `ms` of silence (at most 10).
  std::vector<std::string> collect(int ms) {
    std::vector<std::string> out;
    for (const Bytes& d : peer_.collect(ms)) out.emplace_back(d.begin(), d.end());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  SearchPeer peer_;
};

class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    ovx::sim::TerminalSimOptions o;
    o.search = true;
    std::string error;
    one.setSearchAnswer(kOneAnswer);
    ASSERT_TRUE(one.start(o, &error)) << error;
    two.setOption("~SerialNumber", "SN-TWO");
    ASSERT_TRUE(two.start(o, &error)) << error;
  }
  void TearDown() override {
    one.stop();
    two.stop();
  }
  // The answers of these two terminals (other programs on this host may run
  // terminals of their own on the shared port).
  std::vector<std::string> ours(const std::vector<std::string>& all) const {
    const std::string twoPrefix =
        "XTerminal IP=127.0.0.1,TCPPort=" + std::to_string(two.tcpPort()) + ",";
    std::vector<std::string> out;
    for (const auto& a : all)
      if (a == kOneAnswer || a.rfind(twoPrefix, 0) == 0) out.push_back(a);
    return out;
  }
  static constexpr const char* kOneAnswer = "XTerminal SN=SN-ONE,IP=127.0.0.1";
  ovx::sim::TerminalSim one, two;
};

TEST_F(Search, BothTerminalsAnswerTheRequester) {
  Searcher s, other;
  ASSERT_TRUE(s.broadcast({0x58}));
  const auto all = s.collect(500);
  const auto answers = ours(all);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], kOneAnswer);  // sorted: the built one first
  EXPECT_NE(answers[0].find("SN=SN-TWO"), std::string::npos) << answers[0];
  for (const auto& a : all) EXPECT_EQ(a[0], 'X');
  EXPECT_TRUE(other.collect(200).empty()) << "only the requester is answered";
  ASSERT_TRUE(one.waitForPackets(1, 1000));
  EXPECT_EQ(one.packets()[0].link, ovx::sim::TerminalLink::Search);
  EXPECT_EQ(one.packets()[0].bytes, Bytes{0x58});
}

TEST_F(Search, OtherRequestsAreIgnored) {
  Searcher s;
  for (const Bytes& req : {Bytes{0x59}, Bytes{0x58, 0x58}, refPacket(kConnect, 0, 0, {})}) {
    ASSERT_TRUE(s.broadcast(req));
    EXPECT_TRUE(ours(s.collect(200)).empty());
  }
  ASSERT_TRUE(s.broadcast({0x58}));
  EXPECT_EQ(ours(s.collect(500)).size(), 2u);
}

}  // namespace
}  // namespace ovx::test::term
