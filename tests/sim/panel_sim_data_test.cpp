// Data files of the panel simulator: the shipped sample and refused files.
#include "panel_link_fixture.h"

namespace ovx::test {
namespace {

// Loads panel descriptions and checks the result through the simulator's accessors and, for the
// sample, over a TCP link as well. Refused inputs are loaded on top of good data in the same
// object, so a load that fails halfway but leaves traces would show up in the later checks.
const std::string kSample = std::string(OVX_SOURCE_DIR) + "/sim/panel/sample-panel.txt";

TEST(PanelSimData, SampleDescribesAFourDoorPanel) {
  ovx::sim::PanelSim sim;
  std::string error;
  ASSERT_TRUE(sim.loadDataFile(kSample, &error)) << error;
  EXPECT_EQ(sim.param("LockCount"), "4");
  EXPECT_EQ(sim.rowCount("door"), 4u);
  EXPECT_EQ(sim.rowCount("user"), 5u);
  EXPECT_GE(sim.rowCount("card"), 1u);
  EXPECT_GE(sim.rowCount("timezone"), 1u);
  EXPECT_GE(sim.rowCount("transaction"), 1u);
  EXPECT_EQ(sim.pendingEvents(), 2u);
  EXPECT_LT(sim.tableStruct().size(), 4096u);
  EXPECT_NE(sim.searchDescription().find("MAC="), std::string::npos);

  ovx::sim::PanelSimOptions opts;
  ASSERT_TRUE(sim.start(opts, &error)) << error;
  PanelPeer peer(false, sim.tcpPort());
  ASSERT_EQ(peer.connectEx("").command, 200);
  Bytes got;
  std::string why;
  ASSERT_TRUE(peer.readAnswer(6, {}, &got, &why)) << why;
  EXPECT_EQ(std::string(got.begin(), got.end()), sim.tableStruct());
  // Two queued events in the 36-byte layout the sample announces.
  const PanelReply log = peer.exchange(11, {});
  // 2 records of 36 bytes, the same two that pendingEvents() counted before the start.
  EXPECT_EQ(log.data.size(), 72u);
}

TEST(PanelSimData, BadFilesAreRefusedAndChangeNothing) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Several texts open with a valid [tables] section and fail further down. If a load were applied
  // line by line, their one-table structure would replace the loaded one, which the row count
  // after the loop would show.
  const Case cases[] = {
      {"[nonsense]\n", "unknown section"},
      {"[tables]\nuser=x,Pin=i1\n", "bad table line"},
      {"[tables]\nuser=1,Pin=q1\n", "bad field entry"},
      {"[tables]\nuser=1,Pin=i1,Pin=i2\n", "duplicate field"},
      {"[tables]\nuser=1,Pin=i1\n[rows card]\nPin=1\n", "no table card"},
      {"[tables]\nuser=1,Pin=i1\n[rows user]\nCard=1\n", "no field 'Card'"},
      {"[tables]\nuser=1,Pin=i1\n[rows user]\nPin=abc\n", "decimal"},
      {"[params]\njustaname\n", "line 2"},
      {"[events]\ndoor=300\n", "bad event entry"},
      {"[file a.bin]\n%%%\n", "not Base64"},
      {"stray\n", "outside a section"},
  };
  ovx::sim::PanelSim sim;
  std::string error;
  ASSERT_TRUE(sim.loadData(kTestPanelData, &error)) << error;
  for (const Case& c : cases) {
    EXPECT_FALSE(sim.loadData(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
  EXPECT_EQ(sim.rowCount("user"), 3u);
  EXPECT_EQ(sim.param("LockCount"), "4");
  std::string big = "[tables]\n";
  // Gives 199 well-formed table lines of 27 to 31 bytes, 5953 bytes together, so size is the only
  // ground for refusal.
  for (int i = 1; i < 200; ++i) big += "t" + std::to_string(i) + "=" + std::to_string(i) + ",FieldWithALongName=i1\n";
  EXPECT_FALSE(sim.loadData(big, &error));
  EXPECT_NE(error.find("4096"), std::string::npos);
  EXPECT_FALSE(sim.loadDataFile("/nonexistent/panel.txt", &error));
}

}  // namespace
}  // namespace ovx::test
