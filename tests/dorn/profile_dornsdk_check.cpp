// The panel client as linked into libdornSDK: after a panel refused the
// session connect as unknown, the sessionless connect goes over the link
// already open.
#include "dorn_fixture.h"
#include "runtime/lib_profile.h"

namespace ovx::test {
namespace {

using DornSdkProfileTest = DornPanelTest;

TEST_F(DornSdkProfileTest, SessionlessFallbackKeepsTheLink) {
  ASSERT_FALSE(kLibProfile.sessionlessFallbackReopensLink);
  for (PanelLink link : {PanelLink::Tcp, PanelLink::Udp}) {
    SCOPED_TRACE(link == PanelLink::Udp ? "UDP" : "TCP");
    sim.clearFrames();
    sim.setSessions(false);
    void* h = DornSDKConnect(connectionText(link).c_str());
    ASSERT_NE(h, nullptr) << DornSDKLastError();
    EXPECT_EQ(dornHandleFrom(h)->session->sessionMode, 0);
    DornSDKDisconnect(h);
    const auto frames = sim.frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].command, CMD_CONNECT_EX);
    EXPECT_EQ(frames[1].command, CMD_CONNECT_NEW);
    for (const PanelFrame& f : frames) EXPECT_EQ(f.peer, frames[0].peer);
  }
}

}  // namespace
}  // namespace ovx::test
