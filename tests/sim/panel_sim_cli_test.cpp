// The ovx-panel-sim executable: its port line, its password flag, and that
// it stops by itself.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "panel_link_fixture.h"

namespace ovx::test {
namespace {

// Runs the simulator binary as a child through popen and checks it from outside. The first output
// line holds the ports the child was given, so it must be read before a peer can connect; pclose
// then yields the exit status. Both runs pass --max-seconds, so a child ends without being
// signalled.
const std::string kExe = std::string(OVX_BINARY_DIR) + "/bin/ovx-panel-sim";
const std::string kSample = std::string(OVX_SOURCE_DIR) + "/sim/panel/sample-panel.txt";

TEST(PanelSimCli, PrintsItsPortsServesAndExitsByItself) {
  const std::string cmd = kExe + " --data " + kSample + " --port 0 --udp-port 0 --password cli-pass --event-every 1 --max-seconds 3";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  unsigned tcp = 0, udp = 0;
  ASSERT_EQ(std::sscanf(line, "ovx-panel-sim tcp=%u udp=%u", &tcp, &udp), 2) << line;
  EXPECT_GT(tcp, 0u);
  EXPECT_GT(udp, 0u);
  {
    PanelPeer peer(false, static_cast<uint16_t>(tcp));
    EXPECT_EQ(peer.connectEx("wrong").code(), -14);
    EXPECT_EQ(peer.connectEx("cli-pass").command, 200);
    // Two queued events from the sample, then a swipe a second.
    size_t records = 0;
    // Each record is 36 bytes, so a 72-byte answer counts as 2. At most 25 polls with 100 ms
    // pauses, about 2.5 s, stay within the child's 3 s run.
    for (int i = 0; i < 25 && records < 3; ++i) {
      const PanelReply log = peer.exchange(11, {});
      ASSERT_EQ(log.command, 200);
      records += log.data.size() / 36;
      if (records < 3) ::usleep(100 * 1000);
    }
    EXPECT_GE(records, 3u);
    PanelPeer dgram(true, static_cast<uint16_t>(udp));
    EXPECT_EQ(dgram.connectEx("cli-pass").command, 200);
  }
  // fgets has already taken the port line from the pipe, so it is put back here to be searched for
  // the password too.
  std::string rest = line;
  while (std::fgets(line, sizeof line, p)) rest += line;
  const int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(rest.find("cli-pass"), std::string::npos);  // never printed
}

TEST(PanelSimCli, RefusesANonLoopbackAddress) {
  // popen captures standard output only; 2>&1 brings in a message written to standard error.
  const std::string cmd = kExe + " --data " + kSample + " --port 0 --address 192.0.2.1 --max-seconds 1 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char line[256];
  while (std::fgets(line, sizeof line, p)) out += line;
  const int status = ::pclose(p);
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(out.find("loopback"), std::string::npos) << out;
}

}  // namespace
}  // namespace ovx::test
