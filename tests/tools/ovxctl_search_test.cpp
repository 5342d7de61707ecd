// ovxctl search on the loopback broadcast address, against the simulated
// sample panel answering on 127.255.255.255:65535.
#include <nlohmann/json.hpp>

#include "ovxctl_fixture.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

// The panel is found here through its search answer alone, so this fixture has no connection text
// and the tests go straight to runTool.
class OvxctlSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim.loadDataFile(std::string(OVX_SOURCE_DIR) + "/sim/panel/sample-panel.txt", &error)) << error;
    sim::PanelSimOptions opts;
    opts.tcpPort = -1;
    opts.search = true;
    ASSERT_TRUE(sim.start(opts, &error)) << error;
  }
  void TearDown() override { sim.stop(); }
  sim::PanelSim sim;
};

TEST_F(OvxctlSearchTest, ListsThePanelAsTableAndJson) {
  const ToolRun human = runTool({"search", "--address", "127.255.255.255"});
  ASSERT_EQ(human.exitCode, 0) << human.err;
  const auto out = lines(human.out);
  ASSERT_GE(out.size(), 2u) << human.out;
  // Only the beginning of the header is compared. The MAC column is 19 wide: 17 characters such as
  // 02:00:5E:10:00:09 and the two-space gap.
  EXPECT_EQ(out[0].rfind("MAC                IPAddress      NetMask", 0), 0u) << out[0];
  bool found = false;
  // The serial number and the device name must stand in neighbouring columns of one line. The
  // other lines are ignored, since further panels may have answered.
  for (const auto& l : out) found = found || l.find("SIM4D20260001  Panel-4D") != std::string::npos;
  EXPECT_TRUE(found) << human.out;

  // Changed while the panel runs, so the second search must show the new identity. The device name
  // holds a space to show that values are split at commas only, and --json is given before the
  // verb this time.
  sim.setSearchDescription("MAC=02:00:5E:10:00:09,SerialNumber=SIMJSON0001,DeviceName=Json Panel");
  const ToolRun j = runTool({"--json", "search", "--address", "127.255.255.255"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  const auto panels = nlohmann::json::parse(j.out);
  ASSERT_TRUE(panels.is_array());
  bool ours = false;
  for (const auto& p : panels)
    if (p.value("SerialNumber", "") == "SIMJSON0001") {
      ours = true;
      EXPECT_EQ(p["DeviceName"], "Json Panel");
      EXPECT_EQ(p["MAC"], "02:00:5E:10:00:09");
    }
  EXPECT_TRUE(ours) << j.out;
}

// "Eth" and "Ethernet" are no registered module: they need the outside comm
// library, which this host does not have.
TEST_F(OvxctlSearchTest, EthernetWithoutItsCommLibraryIsANamedFailure) {
  const ToolRun r = runTool({"search", "--address", "127.255.255.255", "--link", "Eth"});
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_EQ(r.errors.size(), 1u) << r.err;
  EXPECT_EQ(r.errors[0], "search failed: -201 comm library did not load (DornSDKSearchDevice)");
}

TEST_F(OvxctlSearchTest, NoAnswerIsAnEmptyListNotAFailure) {
  // Stopped before the search, so our panel cannot answer. TearDown calls stop() a second time.
  sim.stop();
  const ToolRun j = runTool({"search", "--address", "127.255.255.255", "--json"});
  EXPECT_EQ(j.exitCode, 0) << j.err;
  // Other simulated panels of a parallel run may answer; ours does not.
  EXPECT_EQ(j.out.find("SIM4D20260001"), std::string::npos);
  EXPECT_TRUE(nlohmann::json::parse(j.out).is_array());
}

// The terminal search beside the panel one: both kinds in one table.
TEST_F(OvxctlSearchTest, ListsPanelsAndTerminalsTogether) {
  sim::TerminalSim terminal;
  std::string error;
  ASSERT_TRUE(terminal.loadDataFile(std::string(OVX_SOURCE_DIR) + "/sim/terminal/sample-terminal.txt", &error)) << error;
  // The answer is set before start(), so the terminal gives this identity from its first reply.
  terminal.setSearchAnswer("XTerminal IP=127.0.0.1,TCPPort=4370,SN=SIMTERM0042,Device=Search Terminal");
  sim::TerminalSimOptions opts;
  opts.search = true;
  ASSERT_TRUE(terminal.start(opts, &error)) << error;

  const ToolRun all = runTool({"search", "--address", "127.255.255.255", "--json"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  bool panel = false, term = false;
  for (const auto& d : nlohmann::json::parse(all.out)) {
    // A panel's row carries its number as "SerialNumber" and a terminal's as "SN". value() with a
    // default lets the loop pass over rows that lack the key, and a flag becomes true only if the
    // row's Kind fits too.
    if (d.value("SerialNumber", "") == "SIM4D20260001") panel = d["Kind"] == "panel";
    if (d.value("SN", "") == "SIMTERM0042") {
      term = d["Kind"] == "terminal";
      EXPECT_EQ(d["IP"], "127.0.0.1");
      EXPECT_EQ(d["Device"], "Search Terminal");
    }
  }
  EXPECT_TRUE(panel) << all.out;
  EXPECT_TRUE(term) << all.out;

  const ToolRun only = runTool({"search", "--address", "127.255.255.255", "--kind", "terminal"});
  ASSERT_EQ(only.exitCode, 0) << only.err;
  EXPECT_EQ(only.out.find("SIM4D20260001"), std::string::npos) << only.out;
  EXPECT_NE(only.out.find("SIMTERM0042"), std::string::npos) << only.out;
  // With terminals alone the table begins with the terminal's IP column, where the panel table
  // begins with MAC.
  EXPECT_EQ(lines(only.out)[0].rfind("IP ", 0), 0u) << only.out;
  // An unknown kind is refused as a bad command line, not answered with an empty list.
  EXPECT_EQ(runTool({"search", "--address", "127.255.255.255", "--kind", "door"}).exitCode, 2);
  terminal.stop();
}

}  // namespace
}  // namespace ovx::test
