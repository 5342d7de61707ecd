// ovxctl's terminal verbs on a TFT terminal of text user ids (72-byte user
// records, 40-byte attendance and 60-byte operation records): output
// shapes, what reaches the terminal, unknown and over-long ids, and --ids.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "ovxctl_fixture.h"
#include "sim/terminal/terminal_time.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// Gives each test its own simulated terminal, filled with three users, four attendance records,
// two operation records and two templates. A test runs the tool through terminal(), compares what
// it printed, then looks into the simulator: packetsOf() for the requests that arrived, stored()
// and hasTemplate() for what was kept. GoogleTest builds a new fixture for each test, so users
// added or deleted in one are not seen by the next.
class OvxctlTextIdsTest : public ::testing::Test {
 protected:
  // Forms and records are all in place before start(), so the first connection already meets the
  // complete terminal.
  void SetUp() override {
    sim.setTerminalClass(sim::TerminalKind::Tft);  // PIN width 9
    sim.setUserForm(sim::UserForm::Text72);
    sim.setAttLogForm(sim::AttLogForm::Text40);
    sim.setOpLogForm(sim::OpLogForm::Text60);
    sim.addUser(user(1, "A1001", "Ana Lima", 0, 4000001, 1, "1234"));
    // The privilege byte holds more than the level: 14 is listed as level 3 and enabled, while the
    // 1 of the next user is listed as level 0 and not enabled. Adding a user with level 1 stores
    // 2.
    sim.addUser(user(2, "jdoe", "John Doe Supervisor", 14, 0, 2, ""));  // level 3
    sim.addUser(user(7, "EMP000042", "Wei Zhang", 1, 0, 1, ""));      // disabled
    // The values are internal number, time, verify, state and work code. The log verb has to turn
    // the internal number into the text id, here 1 into A1001.
    sim.addAttLog({1, deviceTime(2026, 3, 2, 8, 1, 5), 1, 0, 0});
    sim.addAttLog({2, deviceTime(2026, 3, 2, 8, 15, 0), 15, 1, 42});
    sim.addAttLog({7, deviceTime(2026, 3, 3, 17, 30, 59), 1, 1, 7});
    sim.addAttLog({1, deviceTime(2026, 3, 4, 9, 0, 0), 2, 0, 0});
    // Operator, operation, time and then four values, of which the log shows the first three as P1
    // to P3. The 7 in the first is also what makes the USER column say EMP000042.
    sim.addOpLog({2, 6, deviceTime(2026, 3, 1, 10, 20, 30), {7, 0, 0, 0}, ""});  // jdoe enrolled user 7
    sim.addOpLog({1, 3, deviceTime(2026, 3, 5, 11, 0, 5), {0, 4, 9, 0}, ""});
    // The two templates differ in length and filling, so a listing or a read that mixes them up is
    // noticed.
    sim.addTemplate({1, 0, 1, Bytes(600, 0x5A)});
    sim.addTemplate({7, 5, 1, Bytes(300, 0x11)});
    std::string error;
    sim::TerminalSimOptions opts;
    // Port 0 lets the system choose a free port, so that runs side by side do not collide. The
    // chosen one is read back with tcpPort().
    opts.tcpPort = 0;
    // A fatal failure in SetUp keeps the test body from running, so no test works against a
    // terminal that did not start.
    ASSERT_TRUE(sim.start(opts, &error)) << error;
  }
  void TearDown() override { sim.stop(); }

  // The internal number and the text id are set separately, as the tests depend on telling them
  // apart. A card of 0 and an empty password are listed as blanks.
  static sim::TerminalUser user(uint16_t pin, const std::string& id, const std::string& name, uint8_t privilege,
                                uint32_t card, uint8_t group, const std::string& password) {
    sim::TerminalUser u;
    u.pin = pin;
    u.userId = id;
    u.name = name;
    u.privilege = privilege;
    u.card = card;
    u.group = group;
    u.password = password;
    return u;
  }
  // Usable only after start(), because the port is not known earlier.
  std::string connection() const { return "protocol=TCP,address=127.0.0.1,port=" + std::to_string(sim.tcpPort()); }
  // ovxctl terminal --connect ... --timeout 3000 [--ids IDS] VERB...
  ToolRun terminal(const std::vector<std::string>& verb, const std::string& ids = "") {
    std::vector<std::string> args = {"terminal", "--connect", connection(), "--timeout", "3000"};
    // --ids belongs to the terminal command and so goes ahead of the verb. Without ids the option
    // is left out altogether, which leaves the choice of form to the tool.
    if (!ids.empty()) args.insert(args.end(), {"--ids", ids});
    args.insert(args.end(), verb.begin(), verb.end());
    return runTool(args);
  }
  // Looks a user up by text id in a fresh copy of the simulator's list, and returns null when
  // there is none. The pointer leads into users_, so the next call makes it invalid: copy what is
  // needed before calling again.
  const sim::TerminalUser* stored(const std::string& id) {
    users_ = sim.users();
    for (const auto& u : users_)
      if (u.userId == id) return &u;
    return nullptr;
  }
  // Searches by internal number and finger, the pair under which the simulator keeps a template,
  // not by text id.
  bool hasTemplate(uint16_t pin, int finger) const {
    for (const auto& t : sim.templates())
      if (t.pin == pin && t.finger == finger) return true;
    return false;
  }

  sim::TerminalSim sim;
  // Keeps the copy alive that the pointers returned by stored() lead into.
  std::vector<sim::TerminalUser> users_;
};

// A set makes the comparison independent of key order, while a missing key and an extra one both
// still fail it.
std::set<std::string> keysOf(const json& row) {
  std::set<std::string> keys;
  for (const auto& kv : row.items()) keys.insert(kv.key());
  return keys;
}

TEST_F(OvxctlTextIdsTest, UsersListShowsTextIdsInTheNumberFormsColumns) {
  const ToolRun human = terminal({"users", "list"});
  ASSERT_EQ(human.exitCode, 0) << human.err;
  // Compared as a whole, so widths and blanks count too. The password is never printed, only that
  // one is set, and a row whose last cell is empty ends without trailing blanks.
  EXPECT_EQ(human.out,
            "PIN  PIN2       NAME                 PRIVILEGE  ENABLED  CARD     GROUP  PASSWORD\n"
            "1    A1001      Ana Lima             0          yes      4000001  1      set\n"
            "2    jdoe       John Doe Supervisor  3          yes               2\n"
            "7    EMP000042  Wei Zhang            0          no                1\n");

  const ToolRun asJson = terminal({"users", "list", "--json"});
  ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
  const json rows = json::parse(asJson.out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(keysOf(rows[0]),
            (std::set<std::string>{"pin", "pin2", "name", "privilege", "enabled", "card", "group", "password"}));
  // Numbers come as JSON strings here, so "1" and 1 would not compare equal.
  EXPECT_EQ(rows[0], json::parse(R"({"pin": "1", "pin2": "A1001", "name": "Ana Lima", "privilege": "0",
                                     "enabled": "yes", "card": "4000001", "group": "1", "password": "set"})"));
  EXPECT_EQ(rows[2]["pin2"], "EMP000042");

  // The device front end hands terminals' users to the same verb.
  const ToolRun dev = runTool({"device", "--connect", connection(), "--kind", "terminal", "--timeout", "3000",
                               "users", "list", "--json"});
  ASSERT_EQ(dev.exitCode, 0) << dev.err;
  // Parsed values are compared, so both commands must give the same rows whatever the spacing of
  // their text.
  EXPECT_EQ(json::parse(dev.out), rows);
}

TEST_F(OvxctlTextIdsTest, UsersAddFindDeleteByTextId) {
  // The values reach past what the number form takes: the name has 20 bytes against 8, the
  // password 8 characters against 5. The card is the largest 32-bit number.
  const ToolRun add = terminal({"users", "add", "NEW-77", "--name", "Grace Hopper Admiral", "--password", "87654321",
                                "--card", "4294967295", "--privilege", "1"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out, "user NEW-77 written\n");
  EXPECT_EQ(add.err.find("87654321"), std::string::npos) << add.err;
  // Command 8 carries a user record to the terminal. Exactly one may arrive, so a repeated write
  // would be noticed.
  const auto writes = sim.packetsOf(8);
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(writes[0].data.size(), 72u);  // the text-id record, the id at 48
  // NEW-77 has six characters, which fill bytes 48 to 53.
  EXPECT_EQ(std::string(writes[0].data.begin() + 48, writes[0].data.begin() + 54), "NEW-77");
  const sim::TerminalUser* u = stored("NEW-77");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->name, "Grace Hopper Admiral");
  EXPECT_EQ(u->password, "87654321");
  EXPECT_EQ(u->card, 0xFFFFFFFFu);
  // Level 1 as given on the command line is the value 2 in the stored record, and the find below
  // must turn it back into 1.
  EXPECT_EQ(u->privilege, 2);
  // Copied now because the later call of stored() replaces the list u points into.
  const uint16_t pin = u->pin;

  const ToolRun find = terminal({"users", "find", "NEW-77", "--json"});
  ASSERT_EQ(find.exitCode, 0) << find.err;
  // The list of pairs becomes a JSON object. Group 1 was not given to the add, so this also fixes
  // the group a new user gets by default.
  const json want = {{"pin", std::to_string(pin)}, {"pin2", "NEW-77"},      {"name", "Grace Hopper Admiral"},
                     {"privilege", "1"},           {"enabled", "yes"},      {"card", "4294967295"},
                     {"group", "1"},               {"password", "set"}};
  EXPECT_EQ(json::parse(find.out), json::array({want}));

  const ToolRun del = terminal({"users", "delete", "NEW-77"});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(del.out, "user NEW-77 deleted\n");
  EXPECT_EQ(stored("NEW-77"), nullptr);
  const auto deletes = sim.packetsOf(18);
  ASSERT_EQ(deletes.size(), 1u);
  // The delete request names the user by internal number, low byte first, and not by text id. A
  // number of 300 would go out as 2C 01.
  EXPECT_EQ(deletes[0].data, (Bytes{static_cast<uint8_t>(pin), static_cast<uint8_t>(pin >> 8)}));
}

TEST_F(OvxctlTextIdsTest, AttendanceLogNamesUsersByTextIdWithTheirWorkCodes) {
  const ToolRun human = terminal({"logs"});
  ASSERT_EQ(human.exitCode, 0) << human.err;
  // Records keep the order in which the terminal holds them, and a user with several records
  // appears once for each, as A1001 does.
  EXPECT_EQ(human.out,
            "USER       TIME                 VERIFY  STATE  WORK_CODE\n"
            "A1001      2026-03-02 08:01:05  1       0      0\n"
            "jdoe       2026-03-02 08:15:00  15      1      42\n"
            "EMP000042  2026-03-03 17:30:59  1       1      7\n"
            "A1001      2026-03-04 09:00:00  2       0      0\n");

  const ToolRun since = terminal({"logs", "--since", "2026-03-03", "--json"});
  ASSERT_EQ(since.exitCode, 0) << since.err;
  // A date alone as --since starts at midnight: both records of 2 March drop out, and the one of 3
  // March 17:30:59 is the first left.
  EXPECT_EQ(json::parse(since.out), json::parse(R"([
      {"user": "EMP000042", "time": "2026-03-03 17:30:59", "verify": "1", "state": "1", "work_code": "7"},
      {"user": "A1001", "time": "2026-03-04 09:00:00", "verify": "2", "state": "0", "work_code": "0"}])"));
  // (From a time on the terminal sends only the newer records, without the
  // byte count the whole log starts with: read whole all the same.)

  const ToolRun until = terminal({"logs", "--until", "2026-03-02", "--csv"});
  ASSERT_EQ(until.exitCode, 0) << until.err;
  // A date alone as --until takes in the whole day, so 08:15:00 on 2 March is still listed. Taken
  // as midnight it would leave only the header.
  EXPECT_EQ(until.out,
            "user,time,verify,state,work_code\n"
            "A1001,2026-03-02 08:01:05,1,0,0\n"
            "jdoe,2026-03-02 08:15:00,15,1,42\n");
}

TEST_F(OvxctlTextIdsTest, OperationLogGivesOperatorAndConcernedUserIdsToTheMinute) {
  const ToolRun human = terminal({"logs", "--ops"});
  ASSERT_EQ(human.exitCode, 0) << human.err;
  // The seconds given to the simulator do not show: 10:20:30 is printed as 10:20.
  EXPECT_EQ(human.out,
            "OPERATOR  TIME              OPERATION  P1  P2  P3  USER\n"
            "jdoe      2026-03-01 10:20  6          7   0   0   EMP000042\n"
            "A1001     2026-03-05 11:00  3          0   4   9\n");
  // A record's minute meets a range given in seconds.
  const ToolRun range = terminal({"logs", "--ops", "--since", "2026-03-05 11:00:30", "--json"});
  ASSERT_EQ(range.exitCode, 0) << range.err;
  // The record was made at 11:00:05, before the 11:00:30 asked for. It is kept because the log is
  // known only to the minute, and 11:00 contains the start of the range.
  EXPECT_EQ(json::parse(range.out), json::parse(R"([{"operator": "A1001", "time": "2026-03-05 11:00",
      "operation": "3", "p1": "0", "p2": "4", "p3": "9", "user": ""}])"));
}

TEST_F(OvxctlTextIdsTest, TemplatesListGetPutDeleteByTextId) {
  const ToolRun list = terminal({"templates", "list", "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(json::parse(list.out), json::parse(R"([{"user": "A1001", "finger": "0", "bytes": "600"},
                                                   {"user": "EMP000042", "finger": "5", "bytes": "300"}])"));

  const std::string path = testPath("text-id-template.bin");
  const ToolRun get = terminal({"templates", "get", "A1001", "0", "-o", path});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, "600 bytes written to " + path + "\n");
  EXPECT_EQ(slurp(path), std::string(600, '\x5A'));
  // The last request is taken, so reads that the listing above may have caused do not matter.
  const auto reads = sim.packetsOf(9);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().data, (Bytes{1, 0, 0}));  // the id's internal number and the finger

  // The file that received the download is reused for the upload, so its old content is replaced
  // first.
  writeFile(path, readableTemplate(1));
  const ToolRun put = terminal({"templates", "put", "jdoe", "6", path});
  ASSERT_EQ(put.exitCode, 0) << put.err;
  // Only the start is compared; the rest of the line depends on the template that
  // readableTemplate() makes.
  EXPECT_EQ(put.out.rfind("template jdoe 6 written (", 0), 0u) << put.out;
  const auto uploads = sim.packetsOf(10);
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_GE(uploads[0].data.size(), 5u);
  // The upload starts with the internal number of jdoe, 2, low byte first, then finger 6. The size
  // check above keeps this slice inside the data.
  EXPECT_EQ(Bytes(uploads[0].data.begin(), uploads[0].data.begin() + 3), (Bytes{2, 0, 6}));
  EXPECT_TRUE(hasTemplate(2, 6));
  std::remove(path.c_str());

  const ToolRun del = terminal({"templates", "delete", "EMP000042", "5", "--json"});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(json::parse(del.out), json::parse(R"({"result": 1})"));
  // Checked in the simulator as well as in the request, so a result of 1 without an actual
  // deletion would fail.
  EXPECT_FALSE(hasTemplate(7, 5));
  ASSERT_EQ(sim.packetsOf(19).size(), 1u);
  EXPECT_EQ(sim.packetsOf(19)[0].data, (Bytes{7, 0, 5}));
}

TEST_F(OvxctlTextIdsTest, EnrolmentSendsTheTextId) {
  const ToolRun en = terminal({"enroll", "jdoe", "3", "--flag", "1"});
  ASSERT_EQ(en.exitCode, 0) << en.err;
  EXPECT_EQ(en.out, "enrolment of user jdoe, finger 3 started: the terminal asks for the finger\n");
  const auto starts = sim.packetsOf(61);
  ASSERT_EQ(starts.size(), 1u);
  // The request has 26 bytes: the id in the first 24, filled up with zeros, then the finger and
  // the flag. Unlike the template requests it carries the text id itself, not the internal number.
  Bytes want(26, 0);
  std::memcpy(want.data(), "jdoe", 4);
  want[24] = 3;
  want[25] = 1;
  EXPECT_EQ(starts[0].data, want);
}

TEST_F(OvxctlTextIdsTest, UnknownIdsAreReportedAsTheLibraryAnswers) {
  const std::string path = testPath("text-id-put.bin");
  writeFile(path, readableTemplate(1));
  // A command and the exact line it must leave on standard error, which names the verb, the result
  // code and the library call.
  struct Case {
    std::vector<std::string> verb;
    std::string error;
  } cases[] = {
      {{"users", "find", "nobody"}, "users find nobody failed: 0 not found (SSR_X_QueryUserInfo)"},
      {{"users", "delete", "nobody"}, "users delete nobody failed: 0 nothing there or refused (SSR_X_DelUser)"},
      {{"templates", "get", "nobody", "0", "-o", path},
       "templates get nobody 0 failed: 0 no such template (SSR_X_GetUserTmp)"},
      {{"templates", "delete", "nobody", "0"},
       "templates delete nobody 0 failed: 0 no such template (SSR_X_DelUserTmp)"},
      {{"templates", "put", "nobody", "0", path}, "templates put nobody 0 failed: 0 no such user (SSR_X_SetUserTmp)"},
      {{"enroll", "nobody", "3"}, "enroll nobody 3 failed: 2 no such user (X_StartEnrollEx)"},
  };
  // Counted before the loop, so that the comparison after it covers all the commands together.
  const size_t users = sim.users().size(), templates = sim.templates().size();
  for (const Case& c : cases) {
    // Every case runs through the same lines, so the trace tells which one a failure belongs to.
    SCOPED_TRACE(c.error);
    const ToolRun r = terminal(c.verb);
    // The commands are well formed and fail only on the answer, hence 1 and not the 2 of a usage
    // error.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(r.errors.size(), 1u) << r.err;
    EXPECT_EQ(r.errors[0], c.error);
  }
  std::remove(path.c_str());
  // Nothing was written, deleted or uploaded for them.
  EXPECT_EQ(sim.users().size(), users);
  EXPECT_EQ(sim.templates().size(), templates);
  // 18 deletes a user, 19 deletes a template and 10 uploads one. With none of them seen, the
  // unknown id was noticed before any change was asked for.
  EXPECT_TRUE(sim.packetsOf(18).empty());
  EXPECT_TRUE(sim.packetsOf(19).empty());
  EXPECT_TRUE(sim.packetsOf(10).empty());
}

TEST_F(OvxctlTextIdsTest, OverlongIdsAndValuesAreRefusedBeforeTheTerminalIsAsked) {
  // One more than the 24 bytes an id may have, so the limit is tested right at its edge.
  const std::string id25(25, 'x');
  struct Case {
    std::vector<std::string> verb;
    std::string error;
  } cases[] = {
      {{"users", "add", id25}, "users add: a user id has 1-24 characters (this one has 25 bytes)"},
      {{"users", "delete", id25}, "users delete: a user id has 1-24 characters (this one has 25 bytes)"},
      {{"users", "find", id25}, "users find: a user id has 1-24 characters (this one has 25 bytes)"},
      {{"templates", "get", id25, "0", "-o", "/dev/null"},
       "templates get: a user id has 1-24 characters (this one has 25 bytes)"},
      {{"templates", "delete", id25, "0"}, "templates delete: a user id has 1-24 characters (this one has 25 bytes)"},
      {{"enroll", id25, "0"}, "enroll: a user id has 1-24 characters (this one has 25 bytes)"},
      {{"users", "add", "u1", "--name", std::string(25, 'n')},
       "users add: a name has at most 24 bytes (8 on terminals of user numbers)"},
      {{"users", "add", "u1", "--password", "123456789"},
       "users add: a password has at most 8 characters (5 on terminals of user numbers)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ToolRun r = terminal(c.verb);
    // Exit code 2 marks input the tool refuses by itself, so a script can tell it from the 1 of a
    // failed request.
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(r.errors.size(), 1u) << r.err;
    EXPECT_EQ(r.errors[0], c.error);
  }
  // Not a single packet, so these checks come before the connection and need no answer from the
  // terminal.
  EXPECT_TRUE(sim.packets().empty());

  // Once connected: an id longer than the terminal gives back (PIN width 9)
  // would be listed and logged cut, and the card field has 32 bits.
  const ToolRun wide = terminal({"users", "add", "ABCDEFGHIJ"});
  EXPECT_EQ(wide.exitCode, 2);
  ASSERT_EQ(wide.errors.size(), 1u) << wide.err;
  EXPECT_EQ(wide.errors[0],
            "users add: this terminal shows user ids of at most 9 characters (X_GetPINWidth); \"ABCDEFGHIJ\" has 10");
  // One more than the largest 32-bit number; cut to 32 bits it would be stored as card 0.
  EXPECT_EQ(terminal({"users", "add", "u1", "--card", "4294967296"}).exitCode, 2);
  // The connection was made this time, so only the user write, command 8, is required to be
  // absent.
  EXPECT_TRUE(sim.packetsOf(8).empty());
  EXPECT_EQ(stored("u1"), nullptr);
}

TEST_F(OvxctlTextIdsTest, IdsOptionForcesEitherForm) {
  // Text ids on a terminal whose platform does not say TFT.
  sim.setTerminalClass(sim::TerminalKind::Mono);
  const ToolRun text = terminal({"users", "list", "--json"}, "text");
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // Collected in a set, because only which ids are listed matters here and not their order.
  std::set<std::string> ids;
  for (const auto& row : json::parse(text.out)) ids.insert(row["pin2"].get<std::string>());
  EXPECT_EQ(ids, (std::set<std::string>{"A1001", "jdoe", "EMP000042"}));
  // There the library sends an enrolment's id as a number: a text id cannot go.
  sim.clearPackets();
  const ToolRun en = terminal({"enroll", "jdoe", "1"}, "text");
  EXPECT_EQ(en.exitCode, 2);
  ASSERT_EQ(en.errors.size(), 1u) << en.err;
  EXPECT_EQ(en.errors[0].rfind("enroll: \"jdoe\" is not a user number", 0), 0u) << en.errors[0];
  // The refusal comes before the enrolment request, so the terminal is not left waiting for a
  // finger.
  EXPECT_TRUE(sim.packetsOf(61).empty());
  // Automatic on this terminal: user numbers, and a text id is refused.
  const ToolRun automatic = terminal({"users", "find", "jdoe"});
  EXPECT_EQ(automatic.exitCode, 2);
  ASSERT_EQ(automatic.errors.size(), 1u) << automatic.err;
  // The message names --ids text because the form was chosen from the terminal's answer and the
  // option can overrule it. With the form forced, further down, that hint is absent.
  EXPECT_EQ(automatic.errors[0],
            "users find: \"jdoe\" is not a user number (1-2147483647): this terminal keeps user numbers (--ids text "
            "for text ids)");
  // Back to TFT, so that the number form below comes from the option and not from the kind of
  // terminal.
  sim.setTerminalClass(sim::TerminalKind::Tft);

  // Numbers on this TFT terminal: the 28-byte record of a user number.
  const ToolRun number = terminal({"users", "add", "55", "--name", "Num"}, "number");
  ASSERT_EQ(number.exitCode, 0) << number.err;
  EXPECT_EQ(number.out, "user 55 written\n");
  ASSERT_EQ(sim.packetsOf(8).size(), 1u);
  // 28 bytes against the 72 of the text form show which record was sent, though the simulator
  // still keeps text users.
  EXPECT_EQ(sim.packetsOf(8)[0].data.size(), 28u);
  // Forgets the packets of the add, or the check for no packets below would count them.
  sim.clearPackets();
  const ToolRun notNumber = terminal({"users", "find", "jdoe"}, "number");
  EXPECT_EQ(notNumber.exitCode, 2);
  ASSERT_EQ(notNumber.errors.size(), 1u) << notNumber.err;
  EXPECT_EQ(notNumber.errors[0], "users find: \"jdoe\" is not a user number (1-2147483647)");
  // With the form given on the command line the id can be judged without the terminal, so nothing
  // is sent.
  EXPECT_TRUE(sim.packets().empty());
  // A value other than the known forms is a usage error and does not fall back to the automatic
  // choice.
  EXPECT_EQ(terminal({"users", "list"}, "names").exitCode, 2);
}

}  // namespace
}  // namespace ovx::test
