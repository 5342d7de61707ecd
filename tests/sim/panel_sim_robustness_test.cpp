// The simulated panel takes arbitrary requests without failing and keeps
// serving: random but well-framed requests over TCP and UDP, then a normal
// exchange.
#include <random>

#include "panel_link_fixture.h"

namespace ovx::test {
namespace {

const uint8_t kCommands[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 22, 23, 25, 26, 27, 28, 99, 118, 119};

Bytes randomRequest(std::mt19937& rng) {
  Bytes data;
  const size_t n = rng() % 48;
  if (rng() % 2) data = {static_cast<uint8_t>(1 + rng() % 2), static_cast<uint8_t>(rng() % 4)};
  for (size_t i = 0; i < n; ++i) data.push_back(static_cast<uint8_t>(rng() % 3 ? rng() % 8 : rng()));
  return data;
}

void hammer(PanelPeer& peer, uint32_t seed, int rounds) {
  std::mt19937 rng(seed);
  for (int i = 0; i < rounds; ++i) {
    const uint8_t cmd = kCommands[rng() % sizeof kCommands];
    if (cmd == 2 || cmd == 1 || cmd == 118) continue;  // keep the session
    peer.exchange(cmd, randomRequest(rng), 200);
  }
}

class PanelRobustnessTest : public PanelSimTest {};

TEST_F(PanelRobustnessTest, RandomRequestsLeaveThePanelServing) {
  PanelPeer& tcp = tcpPeer();
  hammer(tcp, 7, 1500);
  PanelPeer udp(true, sim.udpPort());
  ASSERT_EQ(udp.connectEx("").command, 200);
  hammer(udp, 11, 800);

  PanelPeer& fresh = tcpPeer();
  const PanelReply r = fresh.exchange(4, text("LockCount"));
  EXPECT_EQ(r.command, 200);
  EXPECT_GT(sim.frames().size(), 2000u);
  Bytes structure;
  std::string why;
  EXPECT_TRUE(fresh.readAnswer(6, {}, &structure, &why)) << why;
}

}  // namespace
}  // namespace ovx::test
