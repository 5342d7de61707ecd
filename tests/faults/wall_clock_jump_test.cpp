// Time-outs run on the monotonic clock: a wall clock that jumps backwards or
// wraps its 32-bit millisecond count while a reply is awaited must not
// expire the wait. The wall clock's view (pd_get_ticks) is replaced here; the
// replies come late enough that an exchange timed on it would give up.
#include <atomic>
#include <cstring>
#include <string>

#include "faults_fixture.h"
#include "ovx/dorn_data.h"
#include "ovx/platform.h"
#include "ovx/xembpro.h"
#include "runtime/platform.h"
#include "standalone/engine/cmd_codes.h"
#include "terminal/terminal_sim.h"

namespace ovx::test {
namespace {

// Starts just below the 32-bit wrap and steps an hour back at every read.
std::atomic<uint32_t> gWallTicks{0xFFFFFF00u};
uint32_t jumpingWallTicks() { return gWallTicks.fetch_sub(3600u * 1000u); }

class JumpingWallClock {
 public:
  JumpingWallClock() { setWallTicksSourceForTesting(jumpingWallTicks); }
  ~JumpingWallClock() { setWallTicksSourceForTesting(nullptr); }
};

TEST(WallClockView, TicksComeFromTheInstalledSourceUntilItIsRemoved) {
  {
    JumpingWallClock jumping;
    const uint32_t first = ::pd_get_ticks();
    EXPECT_EQ(first - ::pd_get_ticks(), 3600u * 1000u);
  }
  const uint32_t a = ::pd_get_ticks();
  EXPECT_LE(::pd_get_ticks() - a, 50u);
}

class PanelUnderAJumpingWallClock : public PanelFaultTest {};

TEST_F(PanelUnderAJumpingWallClock, LateReplyWithinTheTimeOutIsStillTaken) {
  const JumpingWallClock jumping;
  // Late, but inside the first attempt's wait.
  sim.delayNextReply(kHandleTimeout / 2);
  char buf[256] = {};
  ASSERT_GE(DornSDKGetDeviceParam(handle, buf, sizeof buf, "DeviceName"), 0);
  EXPECT_STREQ(buf, "DeviceName=Panel-Faults");
}

void ignoreEvent(int, int, int, intptr_t) {}

TEST(TerminalUnderAJumpingWallClock, LateReplyWithinTheTimeOutIsStillTaken) {
  sim::TerminalSim terminal;
  sim::TerminalSimOptions options;
  std::string error;
  ASSERT_TRUE(terminal.start(options, &error)) << error;
  terminal.setFirmwareVersion("Ver 6.60 Apr 28 2015");
  void* h = XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", terminal.tcpPort(), 0, ignoreEvent, 0, 0);
  ASSERT_NE(h, nullptr);
  {
    const JumpingWallClock jumping;
    terminal.setReplyDelay(300);
    uint16_t code = CMD_GET_VERSION;
    unsigned char version[64] = {};
    XEMBPRO_SENDCMD(h, &code, version, sizeof version - 1, 0, 2000);
    EXPECT_EQ(code, CMD_ACK_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(version), "Ver 6.60 Apr 28 2015");
    terminal.setReplyDelay(0);
  }
  XEMBPRO_CLOSE(h);
  terminal.stop();
}

}  // namespace
}  // namespace ovx::test
