// The simulator programs' --serial and --bus-address options: each serves
// its protocol on the named pseudo-terminal, answers only its own bus
// address when given one, and stops by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "serial/serial_fixture.h"

namespace ovx::test::serial {
namespace {

const std::string kBin = std::string(OVX_BINARY_DIR) + "/bin/";

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Starts `cmd` and waits for its port line (it serves from then on).
FILE* startSim(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return nullptr;
  char line[256] = {};
  if (std::fgets(line, sizeof line, p) == nullptr) {
    ::pclose(p);
    return nullptr;
  }
  return p;
}

TEST(SerialSimCli, TerminalServesFramedPacketsOnTheLine) {
  const std::string exe = kBin + "ovx-terminal-sim";
  if (!exists(exe)) GTEST_SKIP() << "not built: " << exe;
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  FILE* p = startSim(exe + " --data " + OVX_SOURCE_DIR + "/sim/terminal/sample-terminal.txt" +
                     " --port 0 --serial " + pty.path() + " --max-seconds 3");
  ASSERT_NE(p, nullptr);
  // CMD_CONNECT, checksum 0xFC17, session 0, reply id 0.
  const Bytes connect = {0xE8, 0x03, 0x17, 0xFC, 0, 0, 0, 0};
  ASSERT_TRUE(pty.write(serialFrame(0, connect)));
  const Bytes head = pty.read(9, 3000);
  ASSERT_EQ(head.size(), 9u);
  EXPECT_EQ(head[0], 0xA5);
  EXPECT_EQ(head[1], 0x5A);
  EXPECT_EQ(head[2], 0);
  const uint32_t n = head[3] | (head[4] << 8) | (head[5] << 16) | (static_cast<uint32_t>(head[6]) << 24);
  ASSERT_GE(n, 8u);
  ASSERT_LE(n, 1032u);
  const Bytes rest = pty.read(n + 2, 3000);
  ASSERT_EQ(rest.size(), n + 2);
  Bytes packet(rest.begin(), rest.begin() + n);
  EXPECT_EQ(serialFrame(0, packet), [&] {
    Bytes all = head;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  }());
  const unsigned reply = packet[0] | (packet[1] << 8);
  EXPECT_TRUE(reply == 2000 || reply == 2005) << reply;  // accepted, or asks for the key
  EXPECT_EQ(::pclose(p), 0);
}

TEST(SerialSimCli, PanelAnswersOnlyItsBusAddress) {
  const std::string exe = kBin + "ovx-panel-sim";
  if (!exists(exe)) GTEST_SKIP() << "not built: " << exe;
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  FILE* p = startSim(exe + " --data " + OVX_SOURCE_DIR + "/sim/panel/sample-panel.txt" +
                     " --port 0 --no-session --serial " + pty.path() +
                     " --bus-address 9 --max-seconds 3");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(pty.write(dornFrame(8, 1, {})));  // another device's connect
  EXPECT_TRUE(pty.read(1, 500).empty());
  ASSERT_TRUE(pty.write(dornFrame(9, 1, {})));
  const Bytes head = pty.read(5, 3000);
  ASSERT_EQ(head.size(), 5u);
  EXPECT_EQ(head[0], 0xAA);
  EXPECT_EQ(head[1], 9);    // the reply carries the panel's address
  EXPECT_EQ(head[2], 200);  // CMD_ACK_OK_NEW
  const size_t len = head[3] | (head[4] << 8);
  const Bytes rest = pty.read(len + 3, 3000);
  ASSERT_EQ(rest.size(), len + 3);
  Bytes frame = head;
  frame.insert(frame.end(), rest.begin(), rest.end());
  EXPECT_EQ(frame, dornFrame(9, 200, Bytes(frame.begin() + 5, frame.end() - 3)));
  EXPECT_EQ(::pclose(p), 0);
}

}  // namespace
}  // namespace ovx::test::serial
