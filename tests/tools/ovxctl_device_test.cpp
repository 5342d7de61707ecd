// ovxctl device: a panel and a terminal, simulated in this process, through
// the unified device API: info, a lock opened, users and realtime events.
#include <nlohmann/json.hpp>

#include <map>

#include "ovxctl_fixture.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

using nlohmann::json;

// Each test starts with both the inherited panel `sim` and the `terminal` running, so one test can
// put the same verb to either kind and compare what the two print.
class OvxctlDeviceTest : public OvxctlPanelAndTerminalTest {
 protected:
  // ovxctl device --connect TEXT [--kind KIND] --timeout 3000 VERB...
  ToolRun device(const std::string& text, const std::string& kind, const std::vector<std::string>& verb) {
    // An empty kind leaves --kind off the command line, so the tool has to work out the kind by
    // itself. The verb goes last, after the options of `device`.
    std::vector<std::string> args = {"device", "--connect", text, "--timeout", "3000"};
    if (!kind.empty()) args.insert(args.end(), {"--kind", kind});
    args.insert(args.end(), verb.begin(), verb.end());
    return runTool(args);
  }
};

TEST_F(OvxctlDeviceTest, InfoOfEitherKind) {
  const ToolRun p = device(connection(), "", {"info", "--json"});
  ASSERT_EQ(p.exitCode, 0) << p.err;
  // The JSON is an array of name/value rows. Folding it into a map makes the checks independent of
  // row order, and a name that is absent reads as "" and fails its comparison.
  std::map<std::string, std::string> got;
  for (const auto& row : json::parse(p.out)) got[row["name"]] = row["value"];
  EXPECT_EQ(got["kind"], "panel");
  EXPECT_EQ(got["SerialNumber"], "SIM4D20260001");
  EXPECT_EQ(got["locks"], "4");

  const ToolRun t = device(terminalText(), "terminal", {"info"});
  ASSERT_EQ(t.exitCode, 0) << t.err;
  const auto rows = lines(t.out);
  // One header and five rows. "~SerialNumber" is the widest name at 13 characters, so with the
  // two-space gap the values start at column 15.
  ASSERT_EQ(rows.size(), 6u) << t.out;
  EXPECT_EQ(rows[0], "NAME           VALUE");
  EXPECT_EQ(rows[1], "kind           terminal");
  EXPECT_EQ(rows[2], "locks          1");
  EXPECT_EQ(rows[3], "~SerialNumber  " + terminal.option("~SerialNumber"));
}

TEST_F(OvxctlDeviceTest, DoorOpenReachesTheDevice) {
  const ToolRun p = device(connection(), "panel", {"door", "open", "2", "3"});
  ASSERT_EQ(p.exitCode, 0) << p.err;
  EXPECT_EQ(p.out, "panel lock 2 opened\n");
  const auto controls = sim.controls();
  ASSERT_FALSE(controls.empty());
  // The lock number travels in p1 and the seconds in p3, so "2 3" on the command line must arrive
  // as 2 and 3.
  EXPECT_EQ(controls.back().p1, 2);
  EXPECT_EQ(controls.back().p3, 3);

  const int before = terminal.unlockCount();
  const ToolRun t = device(terminalText(), "terminal", {"door", "open", "1", "1"});
  ASSERT_EQ(t.exitCode, 0) << t.err;
  EXPECT_EQ(t.out, "terminal lock 1 opened\n");
  EXPECT_EQ(terminal.unlockCount(), before + 1);
}

TEST_F(OvxctlDeviceTest, UsersAndRealtimeEventsOfEitherKind) {
  const ToolRun p = device(connection(), "panel", {"users", "list"});
  ASSERT_EQ(p.exitCode, 0) << p.err;
  EXPECT_NE(p.out.find("Alice Martin"), std::string::npos) << p.out;
  EXPECT_EQ(lines(p.out)[0].find("Password"), std::string::npos) << p.out;

  const ToolRun t = device(terminalText(), "terminal", {"users", "list", "--json"});
  ASSERT_EQ(t.exitCode, 0) << t.err;
  EXPECT_EQ(json::parse(t.out).size(), terminal.users().size());

  // The event is pushed first because runTool blocks until the tool exits. --count 1 ends the run
  // at this event, and --max-seconds bounds the wait if it does not come.
  terminal.pushAttendanceEvent(terminal.users()[0], 1, 0);
  const ToolRun rt =
      device(terminalText(), "terminal", {"rtlog", "--follow", "--count", "1", "--max-seconds", "30", "--json"});
  ASSERT_EQ(rt.exitCode, 0) << rt.err;
  ASSERT_EQ(lines(rt.out).size(), 1u) << rt.out;
  EXPECT_EQ(json::parse(rt.out)["text"], std::to_string(terminal.users()[0].pin2));
}

TEST_F(OvxctlDeviceTest, ClosedPortAndBadKind) {
  const ToolRun closed = device("protocol=TCP,address=127.0.0.1,port=" + std::to_string(closedPort()), "terminal",
                                {"info"});
  EXPECT_EQ(closed.exitCode, 1);
  ASSERT_EQ(closed.errors.size(), 1u) << closed.err;
  EXPECT_EQ(closed.errors[0].rfind("connect failed: ", 0), 0u) << closed.errors[0];
  EXPECT_NE(closed.errors[0].find("(OvxConnect)"), std::string::npos) << closed.errors[0];
  // Exit code 2 marks a command line the tool refuses, against 1 for a failed connection.
  EXPECT_EQ(device(connection(), "reader", {"info"}).exitCode, 2);
  EXPECT_EQ(device(connection(), "", {"rtlog"}).exitCode, 2);  // --follow is required
}

}  // namespace
}  // namespace ovx::test
