// The search over both protocols on the loopback broadcast
// 127.255.255.255 (UDP port 65535): two simulated panels and a simulated
// terminal (sim/) answer; the panels' lines come first, the terminal's
// after them. Other programs' simulators on the port may answer too, so
// the checks look for these devices' lines rather than for a total.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovx/unified.h"
#include "panel_sim.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

constexpr char kBroadcast[] = "127.255.255.255";
const char kPanelA[] = "MAC=02:00:5E:10:AA:01,IPAddress=192.168.1.10,SerialNumber=UNI-PANEL-A";
const char kPanelB[] = "MAC=02:00:5E:10:AA:02,IPAddress=192.168.1.11,SerialNumber=UNI-PANEL-B";
const char kTerminal[] = "XTerminal IP=127.0.0.1,MAC=00:17:61:0C:AA:03,SN=UNI-TERMINAL";

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
    out.push_back(text.substr(pos, end - pos));
  return out;
}

size_t lineIndex(const std::vector<std::string>& lines, const std::string& needle) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(needle) != std::string::npos) return i;
  return lines.size();
}

class UnifiedSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    sim::PanelSimOptions p;
    p.tcpPort = -1;
    p.search = true;
    panelA.setSearchDescription(kPanelA);
    panelB.setSearchDescription(kPanelB);
    ASSERT_TRUE(panelA.start(p, &error)) << error;
    ASSERT_TRUE(panelB.start(p, &error)) << error;
    sim::TerminalSimOptions t;
    t.tcpPort = -1;
    t.search = true;
    terminal.setSearchAnswer(kTerminal);
    ASSERT_TRUE(terminal.start(t, &error)) << error;
  }
  void TearDown() override {
    panelA.stop();
    panelB.stop();
    terminal.stop();
  }

  sim::PanelSim panelA, panelB;
  sim::TerminalSim terminal;
};

TEST_F(UnifiedSearch, PanelsFirstThenTerminals) {
  std::vector<char> buffer(8192, '#');
  const int capacity = 4096;
  int length = capacity;
  const int found = OvxSearchDevices("UDP", kBroadcast, buffer.data(), &length);
  ASSERT_GE(length, 0);
  ASSERT_LE(length, capacity);
  for (size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << i;
  const auto lines = linesOf(std::string(buffer.data(), static_cast<size_t>(length)));
  EXPECT_EQ(found, static_cast<int>(lines.size()));
  EXPECT_GE(found, 3);
  const size_t a = lineIndex(lines, "UNI-PANEL-A"), b = lineIndex(lines, "UNI-PANEL-B");
  const size_t t = lineIndex(lines, kTerminal);
  ASSERT_LT(a, lines.size());
  ASSERT_LT(b, lines.size());
  ASSERT_LT(t, lines.size());
  EXPECT_GT(t, a);
  EXPECT_GT(t, b);
  // Every terminal line (they begin with "X") follows every panel line.
  bool terminalSeen = false;
  for (const std::string& line : lines) {
    const bool isTerminal = !line.empty() && line[0] == 'X';
    EXPECT_FALSE(terminalSeen && !isTerminal) << line;
    terminalSeen = terminalSeen || isTerminal;
  }
}

TEST_F(UnifiedSearch, NothingToWriteIntoSearchesNothing) {
  char buffer[16];
  int length = 0;
  EXPECT_EQ(OvxSearchDevices("UDP", kBroadcast, buffer, &length), 0);
  EXPECT_EQ(length, 0);
  length = sizeof(buffer);
  EXPECT_EQ(OvxSearchDevices("UDP", kBroadcast, nullptr, &length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(OvxSearchDevices("UDP", kBroadcast, buffer, nullptr), 0);
  for (const auto& f : panelA.frames()) EXPECT_NE(f.link, sim::PanelLink::Search);
  for (const auto& p : terminal.packets()) EXPECT_NE(p.link, sim::TerminalLink::Search);
}

}  // namespace
}  // namespace ovx::test
