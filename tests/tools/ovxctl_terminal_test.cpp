// ovxctl's terminal verbs against the simulated sample terminal: outputs,
// a bulk read with its progress bar on a terminal, and the error lines.
#include <nlohmann/json.hpp>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "ovxctl_fixture.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

using nlohmann::json;

using OvxctlTerminalTest = OvxctlSampleTerminalTest;

TEST_F(OvxctlTerminalTest, VersionOptionsAndFreeSizes) {
  const ToolRun v = terminal({"version"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_EQ(v.out, "Ver 6.60 Apr 28 2015\n");
  // The JSON form is an array even for one row, so a script can read this verb like the ones that
  // list many.
  EXPECT_EQ(json::parse(terminal({"version", "--json"}).out), json::parse(R"([{"version": "Ver 6.60 Apr 28 2015"}])"));

  const ToolRun opt = terminal({"option", "get", "~SerialNumber"});
  ASSERT_EQ(opt.exitCode, 0) << opt.err;
  // Columns are as wide as their longest cell plus two blanks: ~SerialNumber has 13 characters, so
  // VALUE starts after 15.
  EXPECT_EQ(opt.out, "NAME           VALUE\n~SerialNumber  OVX6051026110042\n");
  const ToolRun set = terminal({"option", "set", "Language=70"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // Read from the simulator itself, which proves that the write arrived and was not merely
  // reported as done.
  EXPECT_EQ(sim.option("Language"), "70");

  const ToolRun sizes = terminal({"free-sizes", "--csv"});
  ASSERT_EQ(sizes.exitCode, 0) << sizes.err;
  const auto rows = lines(sizes.out);
  // The header plus 50 words, numbered from 0.
  ASSERT_EQ(rows.size(), 51u);
  EXPECT_EQ(rows[0], "word,value");
  EXPECT_EQ(rows[1], "0,0");
}

TEST_F(OvxctlTerminalTest, RawCommandShowsReplyCodeAndData) {
  const ToolRun r = terminal({"raw", "1100", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json reply = json::parse(r.out)[0];
  EXPECT_EQ(reply["code"], "2000");
  EXPECT_EQ(reply["name"], "CMD_ACK_OK");
  // Two hex digits stand for one byte, so the 20 characters of the version become 40 digits: 56 is
  // V, 65 is e, 72 is r.
  EXPECT_EQ(reply["data"], "56657220362e3630204170722032382032303135");  // "Ver 6.60 Apr 28 2015"
  sim.ackUnknown(4242);
  const ToolRun unknown = terminal({"raw", "4242", "0102"});
  EXPECT_EQ(unknown.exitCode, 1);
  // rfind with position 0 is a prefix test, which leaves the rest of the line open. The reply is
  // still printed although the exit code is 1.
  EXPECT_EQ(lines(unknown.out)[0].rfind("reply 65535 CMD_ACK_UNKNOWN", 0), 0u) << unknown.out;
  // Malformed hex data is a usage error with exit code 2, apart from the 1 of a command the
  // terminal turned down.
  EXPECT_EQ(terminal({"raw", "1100", "0x1"}).exitCode, 2);
}

TEST_F(OvxctlTerminalTest, BulkReadWritesTheDataSet) {
  const std::string path = testPath("attlog.bin");
  const ToolRun r = terminal({"read", "13", "-o", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string data = slurp(path);
  // The data must be larger than 1024 bytes, or the read with --capacity 1024 below would have no
  // reason to fail.
  EXPECT_GT(data.size(), 1024u);
  EXPECT_EQ(r.out, std::to_string(data.size()) + " bytes written to " + path + "\n");
  std::remove(path.c_str());

  const ToolRun small = terminal({"read", "13", "--capacity", "1024", "-o", path});
  EXPECT_EQ(small.exitCode, 1);
  ASSERT_EQ(small.errors.size(), 1u) << small.err;
  // The reply code is the same number in 16 bits: 65531 - 65536 = -5.
  EXPECT_EQ(small.errors[0], "read 13 failed: -5 (XEMBPRO_READDATA, reply 65531 CMD_ACK_ERROR_DATA)");
}

// On a terminal, a read taking over a second draws a bar on standard error.
TEST_F(OvxctlTerminalTest, SlowBulkReadDrawsAProgressBarOnATerminal) {
  // With every reply held back and the read cut into blocks of 1024, the transfer lasts long
  // enough for the bar to appear.
  sim.setReplyDelay(40);
  const std::string path = testPath("attlog-bar.bin");
  const std::string exe = std::string(OVX_BINARY_DIR) + "/bin/ovxctl";
  const std::string conn = connection();
  int master = -1;
  // forkpty makes the new terminal the child's standard input, output and error, so the tool finds
  // itself on a terminal, and the parent reads both output streams mixed through master.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(exe.c_str(), exe.c_str(), "terminal", "--connect", conn.c_str(), "--timeout", "5000", "read", "13",
            "--block", "1024", "-o", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The output has to be drained before waiting for the child: a child that fills the terminal's
  // buffer blocks in its write and would not exit.
  while (std::chrono::steady_clock::now() < deadline) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has gone
    seen.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  // Removed ahead of the assertions, since a failing ASSERT returns at once and would leave the
  // file behind.
  std::remove(path.c_str());
  // WEXITSTATUS means something only for a child that exited by itself. A status of 127 would tell
  // that execl failed.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
  EXPECT_NE(seen.find("\rreading ["), std::string::npos) << seen;
  EXPECT_NE(seen.find("] 100%"), std::string::npos) << seen;
}

TEST_F(OvxctlTerminalTest, RefusedKeyAndUnreachableAddressAreOneLine) {
  sim.setCommKey(1234);
  const ToolRun wrong = terminal({"version"}, ",passwd=98765");
  EXPECT_EQ(wrong.exitCode, 1);
  ASSERT_EQ(wrong.errors.size(), 1u) << wrong.err;
  EXPECT_EQ(wrong.errors[0], "connect failed: -6 authentication refused (XEMBPRO_INIT)");
  EXPECT_EQ(wrong.err.find("98765"), std::string::npos) << wrong.err;
  EXPECT_EQ(terminal({"version"}, ",passwd=1234").out, "Ver 6.60 Apr 28 2015\n");
  // 4 * 256 + 13 * 16 + 2 = 1234, so the hex form gives the same key.
  EXPECT_EQ(terminal({"version"}, ",passwd=0x4D2").out, "Ver 6.60 Apr 28 2015\n");  // 1234
  // A leading zero means octal: 2 * 512 + 3 * 64 + 2 * 8 + 2 = 1234.
  EXPECT_EQ(terminal({"version"}, ",passwd=02322").out, "Ver 6.60 Apr 28 2015\n");  // 1234
  EXPECT_EQ(terminal({"version"}, ",passwd=12x").exitCode, 2);
  // Past 32 bits, on 32-bit builds too (no saturating parse).
  EXPECT_EQ(terminal({"version"}, ",passwd=4294967296").exitCode, 2);
  // 0x100000000 is 4294967296 again, one more than 32 bits hold. Cut to 32 bits it would turn into
  // key 0.
  EXPECT_EQ(terminal({"version"}, ",passwd=0x100000000").exitCode, 2);

  const std::vector<std::string> args = {"terminal", "--connect",
                                         "protocol=TCP,address=127.0.0.1,port=" + std::to_string(closedPort()), "version"};
  // runTool is called directly because the fixture's terminal() supplies the address of the
  // running simulator.
  const ToolRun closed = runTool(args);
  EXPECT_EQ(closed.exitCode, 1);
  ASSERT_EQ(closed.errors.size(), 1u) << closed.err;
  EXPECT_EQ(closed.errors[0], "connect failed: -2 link not opened (XEMBPRO_INIT)");
}

}  // namespace
}  // namespace ovx::test
