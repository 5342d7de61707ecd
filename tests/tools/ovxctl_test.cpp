// ovxctl against the simulated sample panel: the verbs' table, JSON and CSV
// output, what reaches the panel, and the error lines and exit codes.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "ovxctl_fixture.h"

namespace ovx::test {
namespace {

using nlohmann::json;

// Matches complete lines only, so a line with anything before or after the expected text does not
// count. Where the line stands in the output is left open.
bool hasLine(const std::string& text, const std::string& line) {
  const auto all = lines(text);
  return std::find(all.begin(), all.end(), line) != all.end();
}

TEST_F(OvxctlPanelTest, InfoSummarisesTablesFieldsAndRealtimeLogKind) {
  const ToolRun human = panel({"info"});
  ASSERT_EQ(human.exitCode, 0) << human.err;
  EXPECT_TRUE(hasLine(human.out, "card         2       CardNo:i Pin:i CardType:i Status:i")) << human.out;
  EXPECT_TRUE(hasLine(human.out, "realtime log: accessrtlog (kind 2)")) << human.out;
  EXPECT_TRUE(hasLine(human.out, "options in reads (fileopt): yes")) << human.out;

  const ToolRun j = panel({"info", "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  const json doc = json::parse(j.out);
  ASSERT_EQ(doc["tables"].size(), 9u);
  EXPECT_EQ(doc["tables"][7]["name"], "template");
  // The field at index 3 has number 4: fields are numbered from 1, while the JSON array counts
  // from 0.
  EXPECT_EQ(doc["tables"][7]["fields"][3], json({{"name", "Template"}, {"type", "B"}, {"number", 4}}));
  EXPECT_EQ(doc["rtlog_kind"], 2);
  // A JSON boolean here, where the table output says yes. The kind above is likewise a number and
  // not a string.
  EXPECT_EQ(doc["fileopt"], true);
}

TEST_F(OvxctlPanelTest, GetPrintsAlignedTableJsonAndCsv) {
  // The name contains a comma and quotes, the characters that both the separator of a reply and
  // the CSV output have to cope with.
  ASSERT_TRUE(sim.addRow("user", "Pin=6\tCardNo=77\tPassword=\tName=Zed, \"Jr\"\tGroup=1\tStartDate=0\tEndDate=0\tPrivilege=0"));
  const ToolRun human = panel({"get", "user", "--fields", "Pin,CardNo,Name"});
  ASSERT_EQ(human.exitCode, 0) << human.err;
  const auto out = lines(human.out);
  // The header, the five users of the sample and the one just added.
  ASSERT_EQ(out.size(), 7u) << human.out;
  EXPECT_EQ(out[0], "Pin  CardNo    Name");
  EXPECT_EQ(out[1], "1    10203040  Alice Martin");
  EXPECT_EQ(out[5], "5    0         Visitor");

  const ToolRun j = panel({"get", "user", "--json", "--filter", "Group=2"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  const json rows = json::parse(j.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["Name"], "Chen Wei");
  EXPECT_EQ(rows[1]["Password"], "8890");
  // Without --fields the whole row comes back, all eight fields of the user table.
  EXPECT_EQ(rows[1].size(), 8u);

  // A value holding the separator: the last column takes the surplus, and
  // CSV quotes it.
  const ToolRun csv = panel({"get", "user", "--csv", "--fields", "Pin,Name", "--filter", "Pin=6"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // By the CSV rules the value is put in quotes because of its comma, and each quote inside it is
  // doubled.
  EXPECT_EQ(csv.out, "Pin,Name\n6,\"Zed, \"\"Jr\"\"\"\n");
}

TEST_F(OvxctlPanelTest, SetAcceptsJsonPairsAndCsvRowsAndDeleteMatches) {
  // The same kind of row in the three forms that --rows takes, with the Pin under which it must be
  // found again.
  struct Case {
    const char* name;
    std::string rows;
    const char* expectPin;
  } cases[] = {
      {"json", R"([{"Pin": 40, "CardNo": 4000, "Name": "Json Row"}])", "40"},
      {"pairs", "Pin=41\tCardNo=4100\tName=Pair Row\r\n", "41"},
      {"csv", "Pin,CardNo,Name\n42,4200,\"Csv, Row\"\n", "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dash makes the tool read the rows from standard input, which is the second argument
    // here. No option names the form, so the tool has to recognise it from the content.
    const ToolRun set = panel({"set", "user", "--rows", "-"}, c.rows);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "wrote 1 row to user\n");
    // Read back through the filter, so each form must have put its Pin into the right field.
    const ToolRun back = panel({"get", "user", "--json", "--filter", std::string("Pin=") + c.expectPin});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    ASSERT_EQ(json::parse(back.out).size(), 1u) << back.out;
  }
  // Five users from the sample and one from each of the three forms.
  EXPECT_EQ(sim.rowCount("user"), 8u);
  // (Name is last of the fields asked for: a comma in a value is only told
  // apart from the separators there.)
  EXPECT_EQ(json::parse(panel({"get", "user", "--json", "--fields", "Pin,Name", "--filter", "Pin=42"}).out)[0]["Name"],
            "Csv, Row");

  const ToolRun count = panel({"count", "user"});
  EXPECT_EQ(count.out, "8\n");
  const ToolRun del = panel({"delete", "user", "--filter", "Pin=41"});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(sim.rowCount("user"), 7u);
  const ToolRun counted = panel({"count", "user", "--json"});
  // The count is a JSON number, unlike the values of table rows, which are strings.
  EXPECT_EQ(json::parse(counted.out), json({{"result", 7}}));

  // Deleting every row must be asked for.
  const ToolRun bare = panel({"delete", "user"});
  // Without a filter or --all the command is a usage error, and the row count below shows that
  // nothing was deleted.
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_EQ(sim.rowCount("user"), 7u);
  ASSERT_EQ(panel({"delete", "card", "--all"}).exitCode, 0);
  EXPECT_EQ(sim.rowCount("card"), 0u);
}

// --new reads only rows the panel has not handed over before; each read is
// acknowledged, so the next one starts after it.
TEST_F(OvxctlPanelTest, NewRecordsAreReadOnce) {
  const ToolRun first = panel({"get", "transaction", "--new", "--json"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // The four records of the sample are all new to the first reader.
  EXPECT_EQ(json::parse(first.out).size(), 4u);
  const ToolRun again = panel({"get", "transaction", "--new", "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // Having nothing new is a success with an empty array, not an error.
  EXPECT_EQ(json::parse(again.out).size(), 0u);
  ASSERT_TRUE(sim.addRow("transaction", "Index=5\tTime=496760000\tPin=1\tCardNo=10203040\tDoorId=2\tEventType=0\tInOut=0\tVerified=1"));
  const ToolRun added = panel({"get", "transaction", "--new", "--json"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const json rows = json::parse(added.out);
  // Only the record added since the last read comes, not the four before it.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["Index"], "5");
}

TEST_F(OvxctlPanelTest, RowsThatWouldChangeTheRequestAreRefusedUnsent) {
  // The simulator's frames are counted before the refused commands and again after them.
  const size_t before = sim.frames().size();
  // In the raw string, \t is a backslash and a letter; the JSON parser turns it into a real tab.
  // Tabs separate the fields of a row, as in Pin=41, tab, CardNo=4100, so this value would be read
  // as two fields.
  const ToolRun tab = panel({"set", "user", "--rows", "-"}, R"([{"Pin": 43, "Name": "two\tfields"}])");
  EXPECT_EQ(tab.exitCode, 2);
  ASSERT_EQ(tab.errors.size(), 1u) << tab.err;
  EXPECT_EQ(tab.errors[0], "rows: the value of Name holds a tab or line end");
  // Valid JSON, but its elements are numbers and not objects with fields, so it gives no rows.
  const ToolRun bad = panel({"set", "user", "--rows", "-"}, "[1, 2]");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(sim.frames().size(), before);  // no connection was made
}

TEST_F(OvxctlPanelTest, RowErrorsOfTheLibraryAreNamedLines) {
  const ToolRun r = panel({"set", "user", "--rows", "-"}, "Pin=1\tNoSuchField=2\n");
  // The row is well formed and only its field is unknown, which the library finds out: exit code
  // 1, not 2.
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_EQ(r.errors.size(), 1u) << r.err;
  // The name in brackets is the library call that failed, so a write and the read below can be
  // told apart.
  EXPECT_EQ(r.errors[0], "set user failed: -101 field not in the table (DornSDKSetDeviceData)");
  const ToolRun t = panel({"get", "nosuch"});
  EXPECT_EQ(t.exitCode, 1);
  ASSERT_EQ(t.errors.size(), 1u) << t.err;
  EXPECT_EQ(t.errors[0], "get nosuch failed: -100 table not found (DornSDKGetDeviceData)");
}

TEST_F(OvxctlPanelTest, ParametersReadAndWrite) {
  const ToolRun get = panel({"param", "get", "DeviceName,LockCount"});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  // The rows come in the order in which the names were asked for.
  EXPECT_EQ(get.out, "NAME        VALUE\nDeviceName  Panel-4D\nLockCount   4\n");
  const ToolRun set = panel({"param", "set", "LockCount=2,AntiPassback=1"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  // Both pairs of the one argument must have arrived, so each is read from the simulator.
  EXPECT_EQ(sim.param("LockCount"), "2");
  EXPECT_EQ(sim.param("AntiPassback"), "1");
  const ToolRun refused = panel({"param", "set", "NoSuchParam=1"});
  EXPECT_EQ(refused.exitCode, 1);
  ASSERT_EQ(refused.errors.size(), 1u) << refused.err;
  // The panel's refusal of an unknown parameter is passed on with its code and name.
  EXPECT_EQ(refused.errors[0], "param set failed: -11 ERR_CMD_DATA_PARA_ERROR (DornSDKSetDeviceParam)");
  const ToolRun csv = panel({"param", "get", "SerialNumber", "--csv"});
  EXPECT_EQ(csv.out, "name,value\nSerialNumber,SIM4D20260001\n");
}

TEST_F(OvxctlPanelTest, DoorOpenIsRecordedAndReadBackFromTheRealtimeLog) {
  const ToolRun open = panel({"door", "open", "2", "7"});
  ASSERT_EQ(open.exitCode, 0) << open.err;
  EXPECT_EQ(open.out, "door 2 opened for 7 s\n");
  const auto controls = sim.controls();
  ASSERT_EQ(controls.size(), 1u);
  // An opening is control operation 1 with the door in p1 and the seconds in p3, here door 2 for 7
  // seconds.
  EXPECT_EQ(controls[0].operation, 1);
  EXPECT_EQ(controls[0].p1, 2);
  EXPECT_EQ(controls[0].p2, 1);
  EXPECT_EQ(controls[0].p3, 7);

  const ToolRun log = panel({"rtlog", "--json"});
  ASSERT_EQ(log.exitCode, 0) << log.err;
  const json events = json::parse(log.out);
  ASSERT_EQ(events.size(), 3u);  // two from the sample, then the opening
  EXPECT_EQ(events[0]["card"], "10203040");
  EXPECT_EQ(events[2]["door"], "2");
  EXPECT_EQ(events[2]["event"], "8");
  EXPECT_EQ(events[2]["verified"], "200");
  // The opening is stamped when the test runs, so only the length is checked: 10 characters of
  // date, a blank and 8 of time make 19.
  EXPECT_EQ(events[2]["time"].get<std::string>().size(), 19u);
  // Reading the log takes the events off the panel, which is why the next run finds none.
  EXPECT_EQ(sim.pendingEvents(), 0u);
  const ToolRun empty = panel({"rtlog"});
  // An empty log still prints its headings, each just as wide as its own name.
  EXPECT_EQ(empty.out, "time  pin  card  door  event  inout  verified\n");
}

TEST_F(OvxctlPanelTest, ControlSendsTheFiveValuesAndTheOptions) {
  // The first number is the operation, the next four are p1 to p4, and the last argument is passed
  // on as text.
  const ToolRun r = panel({"control", "4", "1", "2", "3", "9", "Mode=1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  const auto controls = sim.controls();
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].operation, 4);
  EXPECT_EQ(controls[0].p1, 1);
  EXPECT_EQ(controls[0].p4, 9);
  EXPECT_EQ(controls[0].options, "Mode=1");
}

TEST_F(OvxctlPanelTest, FollowedRealtimeLogShowsNewEventsAndStopsAtTheLimit) {
  // Pushes an event while the tool is already following the log: 600 ms is inside its limit of 2
  // seconds, and at an interval of 100 ms several reads are still to come.
  std::thread pusher([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    sim::RealtimeEvent e;
    // The text appears as pin and the number as card in the output, which is how the line checked
    // below is made up.
    e.text = "3";
    e.number = 10203042;
    e.door = 4;
    e.event = 0;
    e.verified = 1;
    sim.pushEvent(e);
  });
  const auto start = std::chrono::steady_clock::now();
  const ToolRun r = panel({"rtlog", "--follow", "--interval", "100", "--max-seconds", "2", "--csv"});
  const auto took = std::chrono::steady_clock::now() - start;
  // Joined before any ASSERT can return from the test: destroying a std::thread that is still
  // joinable ends the whole program.
  pusher.join();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;  // header, two sample events, the pushed one
  EXPECT_EQ(out[0], "time,pin,card,door,event,inout,verified");
  // The time is not fixed, so the search starts at the comma after it.
  EXPECT_NE(out[3].find(",3,10203042,4,0,"), std::string::npos) << out[3];
  // Far above the 2 seconds asked for, so a slow machine passes while a tool that ignores the
  // limit does not.
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(OvxctlPanelTest, FilesRoundTripAndAppid) {
  // 70000 bytes are more than 16 bits can count, so a size or offset kept in 16 bits would show.
  std::string data(70000, '\0');
  // i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern, so that byte 0 is
  // 0 and byte 256 is 1, and swapped or repeated blocks are noticed. Zero bytes occur too, which
  // would end a text read as a C string.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  const ToolRun put = panel({"file", "put", "blob.bin", "-"}, data);
  ASSERT_EQ(put.exitCode, 0) << put.err;
  std::vector<uint8_t> stored;
  ASSERT_TRUE(sim.file("blob.bin", &stored));
  // Compared with what the simulator holds, so an error made alike in both directions cannot hide
  // in the round trip.
  EXPECT_EQ(std::string(stored.begin(), stored.end()), data);

  const std::string path = testPath("blob-back.bin");
  const ToolRun get = panel({"file", "get", "blob.bin", "-o", path});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(slurp(path), data);
  std::remove(path.c_str());

  const ToolRun missing = panel({"file", "get", "none.bin", "-o", path});
  EXPECT_EQ(missing.exitCode, 1);
  ASSERT_EQ(missing.errors.size(), 1u) << missing.err;
  // The file missing on the panel is a failure of the request, reported with the panel's own code.
  EXPECT_EQ(missing.errors[0], "file get none.bin failed: -17 ERR_CMD_FILE_NOTEXIST (DornSDKGetDeviceFileData)");

  ASSERT_EQ(panel({"appid", "demo-app"}).exitCode, 0);
  EXPECT_EQ(sim.appId(), "demo-app");
  const ToolRun longId = panel({"appid", "eleven-char"});
  // The id of 11 characters is not stopped by the tool's own checks: the library refuses it, hence
  // 1 and not 2.
  EXPECT_EQ(longId.exitCode, 1);
  ASSERT_EQ(longId.errors.size(), 1u) << longId.err;
  EXPECT_EQ(longId.errors[0], "appid failed: -11 ERR_CMD_DATA_PARA_ERROR (DornSDKSetAppid)");
}

// A refused password: one named error line, and neither password anywhere in
// what the tool printed, also for an argument the parser rejects.
TEST_F(OvxctlPanelTest, RefusedPasswordIsOneLineWithoutThePassword) {
  sim.setPassword("panel-secret");
  // The two verbs connect through different library calls, and both ways must end in the same kind
  // of line.
  for (const char* verb : {"count", "info"}) {
    SCOPED_TRACE(verb);
    std::vector<std::string> args = {verb};
    // count needs a table name; without it the run would end as a usage error before connecting.
    if (std::string(verb) == "count") args.push_back("user");
    const ToolRun r = panel(args, "", ",passwd=wrong-secret");
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errors.size(), 1u) << r.err;
    EXPECT_EQ(r.errors[0], std::string("connect failed: -14 ERR_CMD_COMKEY_ERROR (") +
                               (std::string(verb) == "count" ? "DornSDKConnect" : "COMMDORN_INIT") + ")");
    EXPECT_EQ(r.out, "");
    // Both passwords are looked for: the one given on the command line and the one the panel
    // expects.
    EXPECT_EQ(r.err.find("wrong-secret"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("panel-secret"), std::string::npos) << r.err;
  }
  const ToolRun ok = panel({"count", "user"}, "", ",passwd=panel-secret");
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  // The right password gives the five users, so the failures above were due to the password alone.
  EXPECT_EQ(ok.out, "5\n");

  // The extra argument contains the password, and a parser's message would normally quote the
  // argument it rejects.
  const ToolRun usage = panel({"count", "user", "stray-wrong-secret"}, "", ",passwd=wrong-secret");
  EXPECT_EQ(usage.exitCode, 2);
  // There must be a message, so the check below cannot pass just because nothing was printed.
  EXPECT_FALSE(usage.errors.empty());
  EXPECT_EQ(usage.err.find("wrong-secret"), std::string::npos) << usage.err;
}

TEST(OvxctlErrors, UnreachableAddressIsOneLineAndExitCodeOne) {
  const int port = closedPort();
  // Makes sure a port was found before it is used in the connection string.
  ASSERT_GT(port, 0);
  const std::string conn = "protocol=TCP,address=127.0.0.1,port=" + std::to_string(port) + ",passwd=unseen-pw";
  for (const char* verb : {"count", "info"}) {
    SCOPED_TRACE(verb);
    std::vector<std::string> args = {"panel", "--connect", conn, "--timeout", "2000", verb};
    if (std::string(verb) == "count") args.push_back("user");
    const ToolRun r = runTool(args);
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.errors.size(), 1u) << r.err;
    // A link that does not open has the code -203, a refused password -14, so the line alone tells
    // the two apart.
    EXPECT_EQ(r.errors[0], std::string("connect failed: -203 the link did not open (") +
                               (std::string(verb) == "count" ? "DornSDKConnect" : "COMMDORN_INIT") + ")");
    EXPECT_EQ(r.err.find("unseen-pw"), std::string::npos);
  }
}

TEST(OvxctlErrors, UsageErrorsExitTwo) {
  // Each case is a complete command line, the first one with no arguments at all. Where there is a
  // number it lies just outside its range: 256 is one more than a byte holds, and door 0 comes
  // before door 1.
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{}},
      {{"panel", "info"}},                                              // no --connect
      {{"panel", "--connect", "address=127.0.0.1,port=1", "info"}},     // no protocol
      {{"panel", "--connect", "protocol=TCP", "control", "1", "2", "3", "4", "256"}},
      {{"panel", "--connect", "protocol=TCP", "door", "open", "0"}},
      {{"search"}},                                                     // no --address
      {{"search", "--address", "127.255.255.255", "--link", "TCP"}},
      {{"--json", "--csv", "search", "--address", "127.255.255.255"}},
  };
  for (const Case& c : cases) {
    // The arguments joined by blanks serve as the label of the case when it fails.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const ToolRun r = runTool(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_FALSE(r.errors.empty());
  }
  // Help that was asked for is a success, unlike the run without arguments above.
  EXPECT_EQ(runTool({"--help"}).exitCode, 0);
}

}  // namespace
}  // namespace ovx::test

namespace ovx::test {
namespace {

// OVXCTL_LOG for the next runs of the tool; unset again when it goes.
class ToolLogSetting {
 public:
  // The last argument makes setenv replace a value that is already there. The tool inherits the
  // environment of the test, so this has to stand before the run.
  explicit ToolLogSetting(const char* value) { ::setenv("OVXCTL_LOG", value, 1); }
  // Removes the variable even when an ASSERT leaves the test early, so the setting does not reach
  // later tests. An earlier value is not put back.
  ~ToolLogSetting() { ::unsetenv("OVXCTL_LOG"); }
};

TEST_F(OvxctlPanelTest, LibraryLogIsShownOnlyWhenAskedForAndNeverHoldsThePassword) {
  sim.setPassword("panel-secret");
  const ToolRun quiet = panel({"count", "user"}, "", ",passwd=panel-secret");
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  // Without the variable standard error stays completely empty, so a script may take any text
  // there as a problem.
  EXPECT_EQ(quiet.err, "");
  {
    // Needs a name to last until the end of the block; an unnamed object would be gone before the
    // tool runs.
    const ToolLogSetting info("1");
    const ToolRun r = panel({"count", "user"}, "", ",passwd=panel-secret");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("OVX info: "), std::string::npos) << r.err;
    // The value 1 shows the info lines and holds back the debug lines, which only appear with the
    // setting below.
    EXPECT_EQ(r.err.find("OVX debug: "), std::string::npos) << r.err;
    // The lines the library writes while it loads come through the log
    // control as well.
    EXPECT_NE(r.err.find("OVX info: CCommModuleBT install\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("OVX info: register TCP module\n"), std::string::npos) << r.err;
  }
  const ToolLogSetting debug("debug");
  const ToolRun r = panel({"count", "user"}, "", ",passwd=panel-secret");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("OVX debug: "), std::string::npos) << r.err;
  // Checked at the most talkative setting used here and with the password that was accepted, which
  // the library really had to work with.
  EXPECT_EQ(r.err.find("panel-secret"), std::string::npos);
}

}  // namespace
}  // namespace ovx::test
