// ovxctl's terminal verbs over the terminal API against the simulated sample
// terminal: output shapes (table, JSON, CSV), what reaches the terminal, and
// the error lines and exit codes.
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "ovx/version.h"
#include "ovxctl_fixture.h"
#include "sim/terminal/terminal_time.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

using nlohmann::json;

class OvxctlTerminalApiTest : public OvxctlSampleTerminalTest {
 protected:
  // The first user of the sample with this user number.
  bool user(uint32_t pin2, sim::TerminalUser* out) const {
    for (const auto& u : sim.users())
      if (u.pin2 == pin2) {
        *out = u;
        return true;
      }
    return false;
  }
};

TEST_F(OvxctlTerminalApiTest, InfoGivesFirmwareSerialPlatformPinWidthAndCounters) {
  sim.setStorageCounter(20, 7);  // faces
  const ToolRun r = terminal({"info", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> got;
  for (const auto& row : json::parse(r.out)) got[row["name"]] = row["value"];
  const auto w = sim.storageCounters();
  const std::map<std::string, std::string> want = {
      {"firmware", "Ver 6.60 Apr 28 2015"},
      {"serial_number", sim.option("~SerialNumber")},
      {"platform", sim.option("~Platform")},
      {"pin_width", "9"},
      {"users", std::to_string(w[4])},
      {"administrators", std::to_string(w[12])},
      {"passwords", std::to_string(w[13])},
      {"templates", std::to_string(w[6])},
      {"attendance_logs", std::to_string(w[8])},
      {"operation_logs", std::to_string(w[10])},
      {"faces", "7"},
      {"user_capacity", std::to_string(w[14])},
      {"template_capacity", std::to_string(w[15])},
      {"attendance_capacity", std::to_string(w[16])},
      {"face_capacity", std::to_string(w[22])},
      {"users_left", std::to_string(w[17])},
      {"templates_left", std::to_string(w[18])},
      {"attendance_left", std::to_string(w[19])},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(w[4], sim.users().size());

  const ToolRun human = terminal({"info"});
  ASSERT_EQ(human.exitCode, 0) << human.err;
  const auto rows = lines(human.out);
  ASSERT_EQ(rows.size(), want.size() + 1);
  EXPECT_EQ(rows[0], "NAME                 VALUE");
  EXPECT_EQ(rows[1], "firmware             Ver 6.60 Apr 28 2015");
}

TEST_F(OvxctlTerminalApiTest, UsersListAddFindDelete) {
  const ToolRun list = terminal({"users", "list", "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const json rows = json::parse(list.out);
  const auto users = sim.users();
  ASSERT_EQ(rows.size(), users.size());
  for (size_t i = 0; i < users.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]["pin"], std::to_string(users[i].pin));
    EXPECT_EQ(rows[i]["pin2"], std::to_string(users[i].pin2));
    EXPECT_EQ(rows[i]["name"], users[i].name.substr(0, 8));
    EXPECT_EQ(rows[i]["card"], users[i].card ? std::to_string(users[i].card) : "");
    // A password is never shown, only whether there is one.
    EXPECT_EQ(rows[i]["password"], users[i].password.empty() ? "" : "set");
  }

  const ToolRun add = terminal({"users", "add", "4242", "--name", "Demo New", "--card", "10203099", "--password", "123"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(add.out, "user 4242 written\n");
  sim::TerminalUser u;
  ASSERT_TRUE(user(4242, &u));
  EXPECT_EQ(u.name, "Demo New");
  EXPECT_EQ(u.card, 10203099u);
  EXPECT_EQ(u.password, "123");
  EXPECT_EQ(add.err.find("123"), std::string::npos) << add.err;

  const ToolRun find = terminal({"users", "find", "4242"});
  ASSERT_EQ(find.exitCode, 0) << find.err;
  const auto found = lines(find.out);
  ASSERT_EQ(found.size(), 2u) << find.out;
  EXPECT_EQ(found[0], "PIN   PIN2  NAME      PRIVILEGE  ENABLED  CARD      GROUP  PASSWORD");
  EXPECT_EQ(found[1], std::to_string(u.pin) + std::string(6 - std::to_string(u.pin).size(), ' ') +
                          "4242  Demo New  0          yes      10203099  1      set");

  const ToolRun del = terminal({"users", "delete", "4242", "--json"});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(json::parse(del.out), json::parse(R"({"result": 1})"));
  EXPECT_FALSE(user(4242, &u));

  struct Case {
    std::vector<std::string> verb;
    int exitCode;
    std::string error;  // empty: only the exit code is checked
  };
  const Case cases[] = {
      {{"users", "delete", "4242"}, 1, "users delete 4242 failed: 0 no such user (X_QueryUserInfo)"},
      {{"users", "find", "99999"}, 1, "users find 99999 failed: 0 not found (X_QueryUserInfo)"},
      {{"users", "add", "77", "--name", "Nine Byte"}, 2, "users add: a name has at most 8 bytes"},
      {{"users", "add", "77", "--password", "123456"}, 2, "users add: a password has at most 5 characters"},
      {{"users", "add", "0"}, 2, ""},
      {{"users", "add", "77", "--privilege", "4"}, 2, ""},
      {{"users", "frobnicate"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb[1] + " " + c.verb.back());
    const ToolRun r = terminal(c.verb);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.error.empty()) continue;
    ASSERT_EQ(r.errors.size(), 1u) << r.err;
    EXPECT_EQ(r.errors[0], c.error);
  }
  EXPECT_FALSE(user(77, &u));
}

TEST_F(OvxctlTerminalApiTest, OptionsReadAndWrite) {
  const ToolRun get = terminal({"options", "get", "~SerialNumber", "~Platform", "--csv"});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, "name,value\n~SerialNumber," + sim.option("~SerialNumber") + "\n~Platform," +
                         sim.option("~Platform") + "\n");
  const ToolRun set = terminal({"options", "set", "Language=70", "VOLUME=33"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "2 options written\n");
  EXPECT_EQ(sim.option("Language"), "70");
  EXPECT_EQ(sim.option("VOLUME"), "33");

  const ToolRun missing = terminal({"options", "get", "NoSuchOption"});
  EXPECT_EQ(missing.exitCode, 1);
  ASSERT_EQ(missing.errors.size(), 1u) << missing.err;
  EXPECT_EQ(missing.errors[0], "options get NoSuchOption failed: -2 not acknowledged or transfer failed (X_GetSysOption)");
  const ToolRun asJson = terminal({"options", "get", "NoSuchOption", "--json"});
  EXPECT_EQ(asJson.exitCode, 1);
  EXPECT_EQ(asJson.out, "");
  ASSERT_EQ(asJson.errors.size(), 1u) << asJson.err;
  const json wantError = {{"error", missing.errors[0]},
                          {"function", "X_GetSysOption"},
                          {"code", -2},
                          {"name", "not acknowledged or transfer failed"}};
  EXPECT_EQ(json::parse(asJson.errors[0]), wantError);
  EXPECT_EQ(terminal({"options", "set", "Language"}).exitCode, 2);
  EXPECT_EQ(terminal({"options", "set", "=70"}).exitCode, 2);
}

TEST_F(OvxctlTerminalApiTest, ClockReadAndSet) {
  sim.setClock(2026, 5, 17, 8, 30, 15);
  const ToolRun get = terminal({"time", "get"});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, "2026-05-17 08:30:15\n");
  EXPECT_EQ(json::parse(terminal({"time", "get", "--json"}).out), json::parse(R"([{"time": "2026-05-17 08:30:15"}])"));

  const ToolRun set = terminal({"time", "set", "2028-02-29 23:59:58"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "clock set to 2028-02-29 23:59:58\n");
  uint32_t t = 0;
  ASSERT_TRUE(sim.lastTimeSet(&t));
  EXPECT_EQ(t, deviceTime(2028, 2, 29, 23, 59, 58));

  ASSERT_EQ(terminal({"time", "set", "--now"}).exitCode, 0);
  ASSERT_TRUE(sim.lastTimeSet(&t));
  EXPECT_NE(t, deviceTime(2028, 2, 29, 23, 59, 58));

  // Bad times are refused before anything is sent.
  sim.clearPackets();
  for (const std::vector<std::string>& verb : std::vector<std::vector<std::string>>{
           {"time", "set", "2026-02-29 00:00:00"},
           {"time", "set", "2026-13-01 00:00:00"},
           {"time", "set", "2026-04-31 12:00:00"},
           {"time", "set", "1999-12-31 23:59:59"},
           {"time", "set", "2026-01-01 24:00:00"},
           {"time", "set", "2026-1-1 00:00:00"},
           {"time", "set", "tomorrow"},
           {"time", "set"},
           {"time", "set", "2026-01-01 00:00:00", "--now"},
       }) {
    SCOPED_TRACE(verb.size() > 2 ? verb[2] : "(none)");
    const ToolRun r = terminal(verb);
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(r.errors.size(), 1u) << r.err;
    EXPECT_EQ(r.errors[0].rfind("time set: ", 0), 0u) << r.errors[0];
  }
  EXPECT_TRUE(sim.packets().empty());
}

TEST_F(OvxctlTerminalApiTest, DoorOpenAndEnrolment) {
  const int before = sim.unlockCount();
  const ToolRun door = terminal({"door", "open", "3"});
  ASSERT_EQ(door.exitCode, 0) << door.err;
  EXPECT_EQ(door.out, "door opened\n");
  EXPECT_EQ(sim.unlockCount(), before + 1);
  EXPECT_EQ(terminal({"door", "open", "256"}).exitCode, 2);

  const ToolRun en = terminal({"enroll", "1001", "0"});
  ASSERT_EQ(en.exitCode, 0) << en.err;
  EXPECT_EQ(en.out, "enrolment of user 1001, finger 0 started: the terminal asks for the finger\n");
  const ToolRun unknown = terminal({"enroll", "777777", "3"});
  EXPECT_EQ(unknown.exitCode, 1);
  ASSERT_EQ(unknown.errors.size(), 1u) << unknown.err;
  EXPECT_EQ(unknown.errors[0], "enroll 777777 3 failed: 0 no such user (X_QueryUserInfo)");
  EXPECT_EQ(terminal({"enroll", "1001", "10"}).exitCode, 2);
}

TEST_F(OvxctlTerminalApiTest, PhotosListGetDelete) {
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0xFF, 0xD9};
  sim.addPhoto({"20260105083000-1001.jpg", deviceTime(2026, 1, 5, 8, 30, 0), 0, jpeg});
  sim.addPhoto({"20260210174500-1002.jpg", deviceTime(2026, 2, 10, 17, 45, 0), 0, {1, 2, 3}});

  const ToolRun all = terminal({"photos", "list"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(all.out, "NAME\n20260105083000-1001.jpg\n20260210174500-1002.jpg\n");
  const ToolRun feb = terminal({"photos", "list", "--since", "2026-02-01", "--json"});
  ASSERT_EQ(feb.exitCode, 0) << feb.err;
  EXPECT_EQ(json::parse(feb.out), json::parse(R"([{"name": "20260210174500-1002.jpg"}])"));
  const ToolRun jan = terminal({"photos", "list", "--until", "2026-01-05"});
  EXPECT_EQ(jan.out, "NAME\n20260105083000-1001.jpg\n");

  const std::string path = testPath("photo.jpg");
  const ToolRun get = terminal({"photos", "get", "20260105083000-1001.jpg", "-o", path});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, "13 bytes written to " + path + "\n");
  EXPECT_EQ(slurp(path), std::string(jpeg.begin(), jpeg.end()));
  std::remove(path.c_str());
  const ToolRun missing = terminal({"photos", "get", "nothing.jpg", "-o", path});
  EXPECT_EQ(missing.exitCode, 1);
  ASSERT_EQ(missing.errors.size(), 1u) << missing.err;
  EXPECT_EQ(missing.errors[0].rfind("photos get nothing.jpg failed: ", 0), 0u) << missing.errors[0];

  const ToolRun noYes = terminal({"photos", "delete", "--until", "2026-01-31"});
  EXPECT_EQ(noYes.exitCode, 2);
  EXPECT_EQ(sim.photos().size(), 2u);
  for (const char* bad : {"2026-02-30", "2026-01-31 25:00:00", "January"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(terminal({"photos", "list", "--since", bad}).exitCode, 2);
  }
  EXPECT_EQ(terminal({"photos", "list", "--since", "2026-03-01", "--until", "2026-02-01"}).exitCode, 2);
  const ToolRun del = terminal({"photos", "delete", "--until", "2026-01-31", "--yes"});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  ASSERT_EQ(sim.photos().size(), 1u);
  EXPECT_EQ(sim.photos()[0].name, "20260210174500-1002.jpg");
}

TEST_F(OvxctlTerminalApiTest, ClearErasesOnlyWhatItNamesAndOnlyWithYes) {
  ASSERT_FALSE(sim.attLogs().empty());
  ASSERT_FALSE(sim.opLogs().empty());
  const ToolRun asked = terminal({"clear", "logs"});
  EXPECT_EQ(asked.exitCode, 2);
  ASSERT_EQ(asked.errors.size(), 1u) << asked.err;
  EXPECT_EQ(asked.errors[0], "clear logs: erases the attendance log on the terminal; give --yes");
  EXPECT_FALSE(sim.attLogs().empty());
  EXPECT_EQ(terminal({"clear", "templates", "--yes"}).exitCode, 2);

  ASSERT_EQ(terminal({"clear", "logs", "--yes"}).exitCode, 0);
  EXPECT_TRUE(sim.attLogs().empty());
  EXPECT_FALSE(sim.opLogs().empty());
  ASSERT_EQ(terminal({"clear", "ops", "--yes"}).exitCode, 0);
  EXPECT_TRUE(sim.opLogs().empty());
  EXPECT_FALSE(sim.users().empty());
  const ToolRun all = terminal({"clear", "all", "--yes"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(all.out, "every user, template and log erased\n");
  EXPECT_TRUE(sim.users().empty());
}

TEST_F(OvxctlTerminalApiTest, AttendanceAndOperationLogs) {
  std::map<uint16_t, uint32_t> pin2;
  for (const auto& u : sim.users()) pin2[u.pin] = u.pin2;
  const auto att = sim.attLogs();
  ASSERT_GT(att.size(), 300u);
  // Every record, users by their user numbers.
  auto expected = [&](const std::string& from, const std::string& to) {
    json rows = json::array();
    for (const auto& l : att) {
      const std::string t = timeText(l.time);
      if ((!from.empty() && t < from) || (!to.empty() && t > to)) continue;
      rows.push_back({{"user", std::to_string(pin2[l.pin])},
                      {"time", t},
                      {"verify", std::to_string(l.codeA)},
                      {"state", std::to_string(l.codeB)}});
    }
    return rows;
  };
  const ToolRun all = terminal({"logs", "--json"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(json::parse(all.out), expected("", ""));

  const std::string from = timeText(att[100].time), to = timeText(att[200].time);
  const ToolRun range = terminal({"logs", "--since", from, "--until", to, "--csv"});
  ASSERT_EQ(range.exitCode, 0) << range.err;
  const auto rows = lines(range.out);
  const json want = expected(from, to);
  ASSERT_EQ(rows.size(), want.size() + 1);
  EXPECT_EQ(rows[0], "user,time,verify,state");
  EXPECT_EQ(rows[1], want[0]["user"].get<std::string>() + "," + from + "," + want[0]["verify"].get<std::string>() +
                         "," + want[0]["state"].get<std::string>());
  // A date alone as --until takes in its whole day.
  const std::string day = to.substr(0, 10);
  const ToolRun toDay = terminal({"logs", "--since", from, "--until", day, "--json"});
  ASSERT_EQ(toDay.exitCode, 0) << toDay.err;
  EXPECT_EQ(json::parse(toDay.out), expected(from, day + " 23:59:59"));

  const auto ops = sim.opLogs();
  const ToolRun opRun = terminal({"logs", "--ops", "--json"});
  ASSERT_EQ(opRun.exitCode, 0) << opRun.err;
  const json opRows = json::parse(opRun.out);
  ASSERT_EQ(opRows.size(), ops.size());
  for (size_t i : {size_t{0}, ops.size() / 2, ops.size() - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(opRows[i]["time"], timeText(ops[i].time));
    EXPECT_EQ(opRows[i]["operation"], std::to_string(ops[i].operation));
  }

  for (const std::vector<std::string>& verb : std::vector<std::vector<std::string>>{
           {"logs", "--since", "2026-02-30"},
           {"logs", "--until", "2026-01-01 24:00:00"},
           {"logs", "--since", "yesterday"},
           {"logs", "--since", "2026-03-01", "--until", "2026-02-28"},
       }) {
    SCOPED_TRACE(verb.back());
    const ToolRun r = terminal(verb);
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(r.errors.size(), 1u) << r.err;
    EXPECT_EQ(r.errors[0].rfind("logs: ", 0), 0u) << r.errors[0];
  }
}

TEST_F(OvxctlTerminalApiTest, RealtimeEventsFollowed) {
  const auto users = sim.users();
  ASSERT_GE(users.size(), 2u);
  sim.pushAttendanceEvent(users[0], 1, 0);
  sim.pushAttendanceEvent(users[1], 2, 1);
  // --count ends the run once both are shown; --max-seconds only bounds it.
  const ToolRun r = terminal({"rtlog", "--follow", "--count", "2", "--max-seconds", "30", "--interval", "100", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto got = lines(r.out);
  ASSERT_EQ(got.size(), 2u) << r.out;
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const json e = json::parse(got[i]);
    EXPECT_EQ(e["event"], "1");
    EXPECT_EQ(e["length"], "32");
    EXPECT_EQ(e["text"], std::to_string(users[i].pin2));
    // The user id, then code A and code B.
    const std::string data = e["data"];
    ASSERT_EQ(data.size(), 64u);
    EXPECT_EQ(data.substr(48, 4), i == 0 ? "0100" : "0201");
  }

  const ToolRun held = terminal({"rtlog"});
  EXPECT_EQ(held.exitCode, 1);
  ASSERT_EQ(held.errors.size(), 1u) << held.err;
  EXPECT_EQ(held.errors[0], "rtlog (this link keeps no realtime records: use --follow) failed: -100 not supported (X_ReadRTLog)");
}

TEST_F(OvxctlTerminalApiTest, TemplatesListGetDelete) {
  std::map<uint16_t, uint32_t> pin2;
  for (const auto& u : sim.users()) pin2[u.pin] = u.pin2;
  const auto held = sim.templates();
  ASSERT_FALSE(held.empty());
  const ToolRun list = terminal({"templates", "list", "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::set<std::pair<std::string, std::string>> got, want;
  for (const auto& row : json::parse(list.out)) got.insert({row["user"].get<std::string>(), row["finger"].get<std::string>()});
  for (const auto& t : held) want.insert({std::to_string(pin2[t.pin]), std::to_string(t.finger)});
  EXPECT_EQ(got, want);

  const sim::TerminalTemplate& first = held.front();
  const std::string user = std::to_string(pin2[first.pin]), finger = std::to_string(first.finger);
  const std::string path = testPath("template.bin");
  const ToolRun get = terminal({"templates", "get", user, finger, "-o", path});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out, std::to_string(first.data.size()) + " bytes written to " + path + "\n");
  EXPECT_EQ(slurp(path), std::string(first.data.begin(), first.data.end()));

  // The sample's templates are not of a format the converter reads: an
  // upload of one is refused before anything is sent.
  const ToolRun put = terminal({"templates", "put", user, "9", path});
  EXPECT_EQ(put.exitCode, 1);
  ASSERT_EQ(put.errors.size(), 1u) << put.err;
  EXPECT_EQ(put.errors[0], "templates put " + user + " 9 failed: -3 template not readable (X_SetUserTmp)");
  std::remove(path.c_str());
  const ToolRun noFile = terminal({"templates", "put", user, "9", path});
  EXPECT_EQ(noFile.exitCode, 2);
  ASSERT_EQ(noFile.errors.size(), 1u) << noFile.err;
  EXPECT_EQ(noFile.errors[0].rfind("templates put: cannot read " + path, 0), 0u) << noFile.errors[0];

  const ToolRun del = terminal({"templates", "delete", user, finger});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(sim.templates().size(), held.size() - 1);
  const ToolRun again = terminal({"templates", "delete", user, finger});
  EXPECT_EQ(again.exitCode, 1);
  ASSERT_EQ(again.errors.size(), 1u) << again.err;
  EXPECT_EQ(again.errors[0], "templates delete " + user + " " + finger + " failed: 0 no such template (X_DelUserTmp)");
  EXPECT_EQ(terminal({"templates", "get", user, "10"}).exitCode, 2);
}

TEST_F(OvxctlTerminalApiTest, FacesListGetPut) {
  sim.addFace({"1001", 0, std::vector<uint8_t>(700, 0x5A)});
  sim.addFace({"1001", 3, std::vector<uint8_t>(90, 0x11)});
  const ToolRun list = terminal({"faces", "list", "1001", "--max-index", "5"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "USER  INDEX  BYTES\n1001  0      700\n1001  3      90\n");

  const std::string path = testPath("face.bin");
  ASSERT_EQ(terminal({"faces", "get", "1001", "3", "-o", path}).exitCode, 0);
  EXPECT_EQ(slurp(path), std::string(90, '\x11'));
  writeFile(path, std::string(300, '\x22'));
  const ToolRun put = terminal({"faces", "put", "1002", "1", path, "--json"});
  ASSERT_EQ(put.exitCode, 0) << put.err;
  EXPECT_EQ(json::parse(put.out), json::parse(R"({"result": 1})"));
  bool stored = false;
  for (const auto& f : sim.faces())
    stored = stored || (f.userId == "1002" && f.index == 1 && f.data == std::vector<uint8_t>(300, 0x22));
  EXPECT_TRUE(stored);
  std::remove(path.c_str());

  const ToolRun missing = terminal({"faces", "get", "1001", "2", "-o", path});
  EXPECT_EQ(missing.exitCode, 1);
  ASSERT_EQ(missing.errors.size(), 1u) << missing.err;
  EXPECT_EQ(missing.errors[0], "faces get 1001 2 failed: 0 no such face (X_GetUserFace)");
  EXPECT_EQ(terminal({"faces", "list", std::string(25, '7')}).exitCode, 2);
}

TEST_F(OvxctlTerminalApiTest, BackupRestoreAndFirmware) {
  std::vector<uint8_t> memory(65536);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + 3);
  sim.setBlockList({1, 4});
  sim.setMemoryBlock(0xFF880000u, memory);
  const std::string image = testPath("backup.img");
  const ToolRun b = terminal({"backup", image});
  ASSERT_EQ(b.exitCode, 0) << b.err;
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(b.out, "backup of " + std::to_string(st.st_size) + " bytes written to " + image + "\n");

  EXPECT_EQ(terminal({"restore", image}).exitCode, 2);
  EXPECT_FALSE(sim.file("restore", nullptr));
  const ToolRun r = terminal({"restore", image, "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<uint8_t> restored;
  ASSERT_TRUE(sim.file("restore", &restored));
  // The memory block, then table 4.
  ASSERT_GE(restored.size(), memory.size());
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), restored.begin()));
  std::remove(image.c_str());

  // No block to back up: a failure, and no file left behind.
  sim.setBlockList({12});
  const ToolRun none = terminal({"backup", image});
  EXPECT_EQ(none.exitCode, 1);
  ASSERT_EQ(none.errors.size(), 1u) << none.err;
  EXPECT_EQ(none.errors[0], "backup failed: 0 nothing there or refused (X_BackupData)");
  EXPECT_NE(::access(image.c_str(), F_OK), 0);

  // A file that is no firmware container is refused before any traffic.
  const std::string bogus = testPath("firmware.txt");
  {
    std::ofstream out(bogus);
    out << "not a firmware file\n";
  }
  EXPECT_EQ(terminal({"firmware", bogus}).exitCode, 2);
  const ToolRun fw = terminal({"firmware", bogus, "--yes"});
  EXPECT_EQ(fw.exitCode, 1);
  ASSERT_EQ(fw.errors.size(), 1u) << fw.err;
  EXPECT_EQ(fw.errors[0], "firmware " + bogus +
                              " failed: 4 refused: not for this terminal, not newer, short or a wrong checksum "
                              "(X_UpdateFirmware)");
  std::remove(bogus.c_str());
  EXPECT_EQ(terminal({"firmware", bogus, "--yes"}).exitCode, 2);
}

TEST_F(OvxctlTerminalApiTest, BatchFileIsCheckedAndTheLibrarysRefusalReported) {
  const std::string path = testPath("batch.json");
  auto write = [&](const std::string& text) { writeFile(path, text); };
  write(R"([{"pin2": 4301, "name": "Batch 1", "card": 777, "password": "12"},
            {"pin2": 4302, "name": "Batch 2", "enabled": false},
            {"pin2": 1002, "delete": true}])");
  // Over network links the library keeps the handle's firmware at the
  // oldest level, which batches need past: refused before anything is
  // collected or sent, nothing changes.
  const size_t before = sim.users().size();
  sim::TerminalUser u;
  const ToolRun r = terminal({"batch", path});
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_EQ(r.errors.size(), 1u) << r.err;
  EXPECT_EQ(r.errors[0], "batch failed: -100 not supported (X_BeginBatchUpdate)");
  EXPECT_FALSE(user(4301, &u));
  EXPECT_TRUE(user(1002, &u));
  EXPECT_EQ(sim.users().size(), before);

  for (const char* bad : {"{}", "[{\"name\": \"no number\"}]", "[{\"pin2\": 0}]", "[{\"pin2\": 5, \"name\": \"Nine Byte\"}]",
                          "not json"}) {
    SCOPED_TRACE(bad);
    write(bad);
    const ToolRun b = terminal({"batch", path});
    EXPECT_EQ(b.exitCode, 2);
    ASSERT_EQ(b.errors.size(), 1u) << b.err;
    EXPECT_EQ(b.errors[0].rfind("batch: " + path + ": ", 0), 0u) << b.errors[0];
  }
  std::remove(path.c_str());
  EXPECT_EQ(terminal({"batch", path}).exitCode, 2);
}

TEST_F(OvxctlTerminalApiTest, ReportWritesHtml) {
  const std::string html = testPath("report.html");
  std::remove(html.c_str());
  const std::vector<std::string> base = {"report", "--connect", connection(), "--timeout", "3000"};
  auto report = [&](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return runTool(args);
  };
  for (const char* type : {"punches", "abnormity", "statistics"}) {
    SCOPED_TRACE(type);
    const ToolRun r = report({"--from", "2026-11-02", "--to", "2026-11-03", "--type", type, "-o", html});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(type) + " report written to " + html + "\n");
    const std::string page = slurp(html);
    EXPECT_EQ(page.rfind("<html>", 0), 0u) << page.substr(0, 200);
    EXPECT_NE(page.find("</html>"), std::string::npos);
    std::remove(html.c_str());
  }
  const ToolRun j = report({"--from", "2026-11-02", "--to", "2026-11-02", "--type", "punches", "-o", html, "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  EXPECT_EQ(json::parse(j.out), (json::array({{{"type", "punches"}, {"path", html}}})));
  std::remove(html.c_str());

  struct Case {
    std::vector<std::string> more;
    const char* error;
  } cases[] = {
      {{"--from", "2026-02-30", "--to", "2026-03-01", "--type", "punches", "-o", html},
       "report: --from \"2026-02-30\" is not a date (YYYY-MM-DD, 2000-2099)"},
      {{"--from", "2026-03-02", "--to", "2026-03-01", "--type", "punches", "-o", html}, "report: --to is before --from"},
      {{"--from", "2026-03-01", "--to", "March", "--type", "punches", "-o", html},
       "report: --to \"March\" is not a date (YYYY-MM-DD, 2000-2099)"},
      {{"--from", "2026-03-01", "--to", "2026-03-01", "--type", "weekly", "-o", html}, nullptr},
      {{"--from", "2026-03-01", "--to", "2026-03-01", "--type", "punches"}, nullptr},
  };
  for (const Case& c : cases) {
    const ToolRun r = report(c.more);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    if (!c.error) continue;
    ASSERT_EQ(r.errors.size(), 1u) << r.err;
    EXPECT_EQ(r.errors[0], c.error);
  }
  EXPECT_NE(::access(html.c_str(), F_OK), 0);
}

TEST(OvxctlVersion, NamesTheLibrarysVersion) {
  const ToolRun r = runTool({"--version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string("ovxctl ") + ovx_version() + "\n");
}

TEST_F(OvxctlTerminalApiTest, RefusedKeyClosedPortAndUnknownVerb) {
  sim.setCommKey(1234);
  const ToolRun wrong = terminal({"info"}, ",passwd=98765");
  EXPECT_EQ(wrong.exitCode, 1);
  ASSERT_EQ(wrong.errors.size(), 1u) << wrong.err;
  EXPECT_EQ(wrong.errors[0], "connect failed: -6 authentication refused (X_Connect_NETEX)");
  EXPECT_EQ(wrong.err.find("98765"), std::string::npos) << wrong.err;
  const ToolRun wrongJson = terminal({"users", "list", "--json"}, ",passwd=98765");
  EXPECT_EQ(wrongJson.exitCode, 1);
  ASSERT_EQ(wrongJson.errors.size(), 1u) << wrongJson.err;
  const json wantError = {{"error", "connect failed: -6 authentication refused (X_Connect_NETEX)"},
                          {"function", "X_Connect_NETEX"},
                          {"code", -6},
                          {"name", "authentication refused"}};
  EXPECT_EQ(json::parse(wrongJson.errors[0]), wantError);
  const ToolRun right = terminal({"time", "get"}, ",passwd=1234");
  EXPECT_EQ(right.exitCode, 0) << right.err;

  const ToolRun closed = runTool({"terminal", "--connect",
                                  "protocol=TCP,address=127.0.0.1,port=" + std::to_string(closedPort()), "info"});
  EXPECT_EQ(closed.exitCode, 1);
  ASSERT_EQ(closed.errors.size(), 1u) << closed.err;
  EXPECT_EQ(closed.errors[0], "connect failed: -2 link not opened (X_Connect_NETEX)");

  const ToolRun unknown = terminal({"frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_FALSE(unknown.errors.empty());
  const ToolRun unknownJson = terminal({"frobnicate", "--json"});
  EXPECT_EQ(unknownJson.exitCode, 2);
  ASSERT_EQ(unknownJson.errors.size(), 1u) << unknownJson.err;
  EXPECT_TRUE(json::parse(unknownJson.errors[0]).contains("error")) << unknownJson.errors[0];
}

}  // namespace
}  // namespace ovx::test
