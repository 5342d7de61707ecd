// The ovx-terminal-sim executable: its port line, the sample data, the key
// flag, events, refusals, and that it stops by itself.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "terminal_link_fixture.h"

namespace ovx::test::term {
namespace {

// Runs the built simulator as a child process through popen, reads the port numbers from its first
// output line and talks to it as a client. One test follows a whole run up to the child's own
// exit; the other starts it with bad arguments or data and checks exit code and message. Both are
// skipped when the executable is not there.
const std::string kExe = std::string(OVX_BINARY_DIR) + "/bin/ovx-terminal-sim";
const std::string kSample = std::string(OVX_SOURCE_DIR) + "/sim/terminal/sample-terminal.txt";

bool haveExe() {
  struct stat st {};
  return ::stat(kExe.c_str(), &st) == 0;
}

// Reads to the end of the output before pclose waits for the child and fills in the status. If
// popen fails, the status stays as the caller set it. The pipe carries stdout alone, so callers
// add 2>&1 to see error messages.
std::string runAll(const std::string& cmd, int* status) {
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  if (!p) return out;
  char line[512];
  while (std::fgets(line, sizeof line, p)) out += line;
  *status = ::pclose(p);
  return out;
}

TEST(TerminalSimCli, PrintsItsPortsServesTheSampleAndExitsByItself) {
  if (!haveExe()) GTEST_SKIP() << "ovx-terminal-sim is not built: " << kExe;
  const std::string cmd = kExe + " --data " + kSample +
                          " --port 0 --udp-port 0 --key 909090 --event-every 1 --max-seconds 3";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  unsigned tcp = 0, udp = 0;
  ASSERT_EQ(std::sscanf(line, "ovx-terminal-sim tcp=%u udp=%u", &tcp, &udp), 2) << line;
  {
    // Both peers live in this block, so their links are closed before the rest of the output is
    // read.
    TermPeer a(false, static_cast<uint16_t>(tcp));
    ASSERT_EQ(a.connect().cmd, kUnauth);
    ASSERT_EQ(a.authenticate(909090).cmd, kOk);
    BlockRead users = a.readBlocks(9, {5});
    EXPECT_TRUE(users.allBlocks);
    EXPECT_EQ(users.total, 4u + 200 * 28);
    EXPECT_EQ(a.exchange(kOptionsRrq, cstr("~SerialNumber")).text(),
              "~SerialNumber=OVX6051026110042");
    ASSERT_EQ(a.exchange(kRegEvent, le32(0xFFFF)).cmd, kOk);
    Pkt e = a.receive(2500);  // a punch a second
    EXPECT_EQ(e.cmd, kRegEvent);
    EXPECT_EQ(e.sid, 1);
    TermPeer u(true, static_cast<uint16_t>(udp));
    EXPECT_EQ(u.connect().cmd, kUnauth);
    EXPECT_EQ(u.authenticate(1).cmd, kUnauth);
  }
  // The first line is copied before the loop reuses its buffer, so the search for the key covers
  // stdout from the start.
  std::string rest = line;
  while (std::fgets(line, sizeof line, p)) rest += line;
  const int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(rest.find("909090"), std::string::npos) << "the key is never printed";
}

TEST(TerminalSimCli, TheClassFlagSetsTheTerminalsOptionsAndVersion) {
  if (!haveExe()) GTEST_SKIP() << "ovx-terminal-sim is not built: " << kExe;
  const std::string cmd =
      kExe + " --data " + kSample + " --port 0 --class large_wifi --max-seconds 3";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  unsigned tcp = 0;
  ASSERT_EQ(std::sscanf(line, "ovx-terminal-sim tcp=%u", &tcp), 1) << line;
  {
    TermPeer a(false, static_cast<uint16_t>(tcp));
    ASSERT_EQ(a.connect().cmd, kOk);
    EXPECT_EQ(a.exchange(kOptionsRrq, cstr("~Platform")).text(), "~Platform=RV5810WIFI");
    EXPECT_EQ(a.exchange(kOptionsRrq, cstr("~OS")).text(), "~OS=NONE");
    EXPECT_EQ(a.exchange(1100).text(), ovx::sim::firmware::kCurrent);
  }
  while (std::fgets(line, sizeof line, p)) {
  }
  const int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalSimCli, Refusals) {
  if (!haveExe()) GTEST_SKIP() << "ovx-terminal-sim is not built: " << kExe;
  int status = 0;
  std::string out = runAll(
      kExe + " --data " + kSample + " --port 0 --address 192.0.2.1 --max-seconds 1 2>&1", &status);
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(out.find("loopback"), std::string::npos) << out;

  const std::string bad = std::string(OVX_BINARY_DIR) + "/terminal_sim_cli_bad.txt";
  {
    std::ofstream f(bad);
    f << "[users]\n1|1|1|A|0||1|1\n2|x|2|B|0||1|1\n";
  }
  out = runAll(kExe + " --data " + bad + " --port 0 --max-seconds 1 2>&1", &status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(out.find("line 3"), std::string::npos) << out;

  out = runAll(kExe + " --data " + kSample + " --port 0 --class colour --max-seconds 1 2>&1",
               &status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(out.find("colour"), std::string::npos) << out;

  out =
      runAll(kExe + " --data " + kSample + " --port 0 --key 12ab34 --max-seconds 1 2>&1", &status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(out.find("12ab34"), std::string::npos) << "a bad key is not echoed: " << out;
  ::unlink(bad.c_str());
}

}  // namespace
}  // namespace ovx::test::term
