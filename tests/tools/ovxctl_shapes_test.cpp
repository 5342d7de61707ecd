// The output shape of every ovxctl verb in each format, against what the
// simulated devices hold: the aligned table, the JSON array (or the
// confirmation object), CSV; and for every verb the error line and exit
// code of a closed port and of a refused key, on standard error as a line
// and, under --json, as a JSON object. One table of verbs per group.
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "ovxctl_fixture.h"
#include "sim/panel/panel_codec.h"
#include "sim/terminal/terminal_time.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

using nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;
using Bytes = std::vector<uint8_t>;
// Runs the tool on one device with these verb words and standard input.
using Runner = std::function<ToolRun(const std::vector<std::string>&, const std::string&)>;

// ---------------------------------------------------------------- expected forms

size_t width(const std::string& text) {
  // Counts the bytes that do not continue a UTF-8 character (those of the form 10xxxxxx). "é" is
  // C3 A9: C3 is counted, A9 masks to 80 and is not, so the width is 1. A wide character such as a
  // Chinese one also counts as 1.
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 may be, hence the cast
  // through unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Columns two spaces apart, each as wide as its widest cell; no trailing
// blanks.
std::string aligned(const std::vector<std::string>& header, const Rows& rows) {
  // Widths start from the header, so a table without rows still has its header line. A row may not
  // have more cells than the header, because its cells index into w.
  std::vector<size_t> w;
  for (const auto& h : header) w.push_back(width(h));
  for (const auto& r : rows)
    for (size_t i = 0; i < r.size(); ++i) w[i] = std::max(w[i], width(r[i]));
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    std::string l;
    for (size_t i = 0; i < cells.size(); ++i) {
      l += cells[i];
      // The last cell gets no padding. In a column 4 wide, the cell "x" is followed by 4 - 1 + 2 =
      // 5 blanks. Trailing blanks can still arise when the last cells are empty, and the loop
      // below strips those.
      if (i + 1 < cells.size()) l += std::string(w[i] - width(cells[i]) + 2, ' ');
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out += l + "\n";
  };
  line(header);
  for (const auto& r : rows) line(r);
  return out;
}

std::string csvText(const std::vector<std::string>& header, const Rows& rows) {
  // Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes
  // inside: a"b becomes "a""b". Other text, blanks included, goes out unchanged.
  auto field = [](const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string q = "\"";
    for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  std::string out;
  auto line = [&](const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + field(cells[i]);
    out += "\n";
  };
  line(header);
  for (const auto& r : rows) line(r);
  return out;
}

// Builds the expected JSON with every cell as a string. A tool that printed the number 1 where "1"
// is expected would therefore fail the comparison. Each row needs at least as many cells as there
// are columns.
json objects(const std::vector<std::string>& columns, const Rows& rows) {
  json a = json::array();
  for (const auto& r : rows) {
    json o = json::object();
    for (size_t i = 0; i < columns.size(); ++i) o[columns[i]] = r[i];
    a.push_back(o);
  }
  return a;
}

// A set makes key comparisons independent of order while still catching a missing or an extra key.
std::set<std::string> keysOf(const json& o) {
  std::set<std::string> keys;
  for (const auto& kv : o.items()) keys.insert(kv.key());
  return keys;
}

// What a verb prints.
struct Shape {
  enum Kind { Table, Confirmation } kind = Table;
  // Table: the JSON and CSV keys; the human header; the rows (with
  // rowsFromJson: whatever JSON gave, which the human and CSV forms must
  // then repeat, checked by checkJson). Verbs of one value or one line
  // print humanText for people instead of the aligned table.
  std::vector<std::string> columns, human;
  Rows rows;
  std::optional<std::string> humanText;
  bool rowsFromJson = false;
  std::function<void(const json&)> checkJson;
  // Confirmation: the human line ("%" stands for the JSON result) and
  // JSON's {"result": N} (any number when not given).
  std::string message;
  std::optional<long long> result;
};

// Without a human header of its own the table shows the column names as they are. The fallback
// reads s.columns because the parameter has already been moved from at that point.
Shape table(std::vector<std::string> columns, Rows rows, std::vector<std::string> human = {}) {
  Shape s;
  s.columns = std::move(columns);
  s.rows = std::move(rows);
  s.human = human.empty() ? s.columns : std::move(human);
  return s;
}
// For tables whose human header is the upper-case form of the keys. The header is made before
// `columns` is moved on.
Shape upperTable(std::vector<std::string> columns, Rows rows) {
  std::vector<std::string> human;
  for (const auto& c : columns) human.push_back(upper(c));
  return table(std::move(columns), std::move(rows), human);
}
// For values the test cannot foretell cell by cell. The rows stay empty here; expectShapes fills
// them from the JSON run, and `check` compares those with what the simulator holds.
Shape fromJson(std::vector<std::string> columns, std::function<void(const json&)> check) {
  Shape s = upperTable(std::move(columns), {});
  s.rowsFromJson = true;
  s.checkJson = std::move(check);
  return s;
}
// An empty `result` accepts whatever integer the tool reports; a given one must match exactly.
Shape confirmation(std::string message, std::optional<long long> result) {
  Shape s;
  s.kind = Shape::Confirmation;
  s.message = std::move(message);
  s.result = result;
  return s;
}
// JSON and CSV still get a table of one row and one column; only the human form is reduced to the
// bare value and a newline.
Shape value(const std::string& column, const std::string& v) {
  Shape s = table({column}, {{v}});
  s.humanText = v + "\n";
  return s;
}

// A confirmation verb is run twice (JSON, human) and a table verb three times (also CSV). `before`
// precedes each of those runs, `after` follows the last, so a check in `after` sees the effect of
// all the runs together, such as two door openings.
struct Case {
  std::string name;
  std::vector<std::string> verb;
  Shape shape;
  std::string input = "";                  // standard input
  std::function<void()> before = nullptr;  // before each run: what the verb uses up
  std::function<void()> after = nullptr;   // once every form ran: what reached the device
};

// Runs the verb with --json, without, and (tables) with --csv: each form
// as the shape says, exit 0, nothing on standard error.
void expectShapes(const Runner& run, const Case& c) {
  // The JSON run comes first because it settles what the other forms must repeat: the number in a
  // confirmation, or the rows of a table marked rowsFromJson. `after` is reached only if the fatal
  // checks on the JSON pass.
  SCOPED_TRACE(c.name);
  auto go = [&](const char* format) {
    if (c.before) c.before();
    std::vector<std::string> verb = c.verb;
    // The empty format stands for the human form and adds no option. Any other goes last, behind
    // the verb's own arguments.
    if (*format) verb.push_back(format);
    const ToolRun r = run(verb, c.input);
    EXPECT_EQ(r.exitCode, 0) << format << " " << r.err;
    EXPECT_TRUE(r.errors.empty()) << format << " " << r.err;
    return r;
  };
  const Shape& s = c.shape;
  const ToolRun j = go("--json");
  // Parsing without exceptions turns bad output into a discarded value, so the test fails with the
  // output shown instead of ending in a throw.
  const json got = json::parse(j.out, nullptr, false);
  ASSERT_FALSE(got.is_discarded()) << j.out;
  if (s.kind == Shape::Confirmation) {
    ASSERT_TRUE(got.is_object()) << j.out;
    EXPECT_EQ(keysOf(got), std::set<std::string>{"result"}) << j.out;
    ASSERT_TRUE(got["result"].is_number_integer()) << j.out;
    if (s.result) {
      EXPECT_EQ(got["result"].get<long long>(), *s.result);
    }
    // Puts the number of the JSON run in place of "%". The human run is a second execution of the
    // verb, so a message with "%" fits only verbs that give the same number twice.
    std::string message = s.message;
    if (const size_t at = message.find('%'); at != std::string::npos)
      message.replace(at, 1, std::to_string(got["result"].get<long long>()));
    EXPECT_EQ(go("").out, message + "\n");
    if (c.after) c.after();
    // Confirmations have no CSV form to check.
    return;
  }
  ASSERT_TRUE(got.is_array()) << j.out;
  Rows rows = s.rows;
  if (s.rowsFromJson) {
    rows.clear();
    // Copies the cells in the order of the columns, since JSON objects keep none that counts here.
    // A missing key is reported by the key check and then shows up as "(missing)" in the compared
    // tables.
    for (const auto& o : got) {
      EXPECT_EQ(keysOf(o), std::set<std::string>(s.columns.begin(), s.columns.end())) << o.dump();
      std::vector<std::string> cells;
      for (const auto& col : s.columns) cells.push_back(o.value(col, std::string("(missing)")));
      rows.push_back(cells);
    }
  } else {
    // Compares the whole array, so the order of the rows matters as well as their content.
    EXPECT_EQ(got, objects(s.columns, rows));
  }
  if (s.checkJson) s.checkJson(got);
  const ToolRun human = go("");
  // One-value verbs bring their own text; the others must match the aligned table to the byte.
  EXPECT_EQ(human.out, s.humanText ? *s.humanText : aligned(s.human, rows));
  EXPECT_EQ(go("--csv").out, csvText(s.columns, rows));
  if (c.after) c.after();
}

// A failure: exit code, nothing on standard output, one error line; under
// --json that line as {"error", "function", "code", "name"}.
struct Failure {
  // The words of a verb, the library function its connect error has to name, and standard input
  // for the verbs that read rows or a file from it.
  std::vector<std::string> verb;
  std::string function;
  std::string input = "";
};

// Uses r.errors, from which runTool has removed the library's log lines, so the log may be as long
// as it likes while the tool itself says exactly one line.
void expectFailureLine(const ToolRun& r, int exitCode, const std::string& line) {
  EXPECT_EQ(r.exitCode, exitCode) << r.err;
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(r.errors.size(), 1u) << r.err;
  EXPECT_EQ(r.errors[0], line);
}

void expectFailureObject(const ToolRun& r, int exitCode, const json& want) {
  EXPECT_EQ(r.exitCode, exitCode) << r.err;
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(r.errors.size(), 1u) << r.err;
  // A line that is not JSON parses to a discarded value, which equals nothing, so the check fails
  // and shows the raw line.
  EXPECT_EQ(json::parse(r.errors[0], nullptr, false), want) << r.errors[0];
}

// The error text repeats the other three members: code -14 and DornSDKConnect give "connect
// failed: -14 ERR_CMD_COMKEY_ERROR (DornSDKConnect)". The code is a JSON number, not a string.
json connectError(const std::string& function, int code, const std::string& name) {
  return {{"error", "connect failed: " + std::to_string(code) + " " + name + " (" + function + ")"},
          {"function", function},
          {"code", code},
          {"name", name}};
}

// Every call picks a new port, so a test that runs many verbs calls this once and keeps the text.
std::string closedText() { return "protocol=TCP,address=127.0.0.1,port=" + std::to_string(closedPort()); }

// ---------------------------------------------------------------- panel

// The name=value entries of a panel row, in the fields' order.
std::map<std::string, std::string> rowPairs(const std::string& row) {
  // Splits at tabs, then at the first "=", so "Name=a=b" gives Name the value "a=b". Entries
  // without "=" are dropped. The map sorts by name; panelRows restores the column order from its
  // own field list.
  std::map<std::string, std::string> out;
  std::string entry;
  std::istringstream s(row);
  while (std::getline(s, entry, '\t')) {
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) out[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return out;
}

Rows panelRows(const sim::PanelSim& sim, const std::string& tableName, const std::vector<std::string>& fields) {
  Rows rows;
  for (const auto& r : sim.rows(tableName)) {
    const auto pairs = rowPairs(r);
    std::vector<std::string> cells;
    // A field the row lacks becomes an empty cell, so each row has as many cells as there are
    // fields.
    for (const auto& f : fields) cells.push_back(pairs.count(f) ? pairs.at(f) : "");
    rows.push_back(cells);
  }
  return rows;
}

bool hasPanelRow(const sim::PanelSim& sim, const std::string& tableName, const std::string& pin) {
  for (const auto& r : sim.rows(tableName))
    if (rowPairs(r)["Pin"] == pin) return true;
  return false;
}

// The sample's two queued realtime events.
std::vector<sim::RealtimeEvent> sampleEvents() {
  // What is not set here keeps the struct's default. The first event's number and inout are
  // expected as "0" in the tables below.
  sim::RealtimeEvent a, b;
  a.number = 10203040;
  a.text = "1";
  a.verified = 1;
  a.door = 1;
  a.time = sim::deviceTime(2026, 12, 21, 8, 1, 12);
  b.number = 10203043;
  b.text = "4";
  b.verified = 1;
  b.door = 3;
  b.event = 27;
  b.time = sim::deviceTime(2026, 12, 21, 8, 5, 40);
  return {a, b};
}

TEST_F(OvxctlPanelTest, EveryVerbsOutputInEachFormat) {
  const Runner run = [this](const std::vector<std::string>& verb, const std::string& input) {
    return panel(verb, input);
  };
  // Shared by "file get", which writes it, and its check, which reads it back.
  const std::string path = testPath("shape-file.bin");
  // The bytes after the letters include a zero, so a transfer that treated the content as text
  // ending at a zero would be noticed.
  const Bytes fileBytes = {'s', 'h', 'a', 'p', 'e', 0, 1, 2};
  const size_t users = sim.rowCount("user");
  // Expected rows are read from the simulator while this array is built, before the first case
  // runs. The order of the cases matters: "get" and "count" expect the sample's users and so come
  // before "set" adds one, and "delete" and "file get" use what the case ahead of them left.
  const Case cases[] = {
      // First, before verbs that queue events of their own. Each run takes
      // the queued events: queued again for the next.
      {"rtlog", {"rtlog"},
       table({"time", "pin", "card", "door", "event", "inout", "verified"},
             {{"2026-12-21 08:01:12", "1", "10203040", "1", "0", "0", "1"},
              {"2026-12-21 08:05:40", "4", "10203043", "3", "27", "0", "1"}}),
       "",
       [&] {
         // The sample already holds these two events for the first run. Pushing only when the
         // queue is empty keeps that run at two rows instead of four.
         if (sim.pendingEvents() == 0)
           for (const auto& e : sampleEvents()) sim.pushEvent(e);
       },
       [&] { EXPECT_EQ(sim.pendingEvents(), 0u); }},
      {"get", {"get", "user", "--fields", "Pin,CardNo,Name"},
       table({"Pin", "CardNo", "Name"}, panelRows(sim, "user", {"Pin", "CardNo", "Name"}))},
      {"get --filter", {"get", "card", "--filter", "Pin=2"},
       table({"CardNo", "Pin", "CardType", "Status"}, [&] {
         // Works out the filter's result independently of the tool. Pin is column 1 of the field
         // list, and the match is on the whole value, so a Pin of 20 would not pass for 2.
         Rows all = panelRows(sim, "card", {"CardNo", "Pin", "CardType", "Status"}), some;
         for (const auto& r : all)
           if (r[1] == "2") some.push_back(r);
         return some;
       }())},
      {"count", {"count", "user"}, confirmation(std::to_string(users), static_cast<long long>(users))},
      {"param get", {"param", "get", "DeviceName,LockCount,SerialNumber"},
       table({"name", "value"},
             {{"DeviceName", sim.param("DeviceName")},
              {"LockCount", sim.param("LockCount")},
              {"SerialNumber", sim.param("SerialNumber")}},
             {"NAME", "VALUE"})},
      {"param set", {"param", "set", "AntiPassback=1"}, confirmation("ok", 0), "", nullptr,
       [&] { EXPECT_EQ(sim.param("AntiPassback"), "1"); }},
      {"set", {"set", "user", "--rows", "-"}, confirmation("wrote 1 row to user", 0),
       "Pin=41\tCardNo=4100\tName=Shape Row\n", nullptr, [&] {
         // The verb ran twice, yet there is only one more row: the second write of Pin 41 replaces
         // the first.
         EXPECT_EQ(sim.rowCount("user"), users + 1);
         EXPECT_TRUE(hasPanelRow(sim, "user", "41"));
       }},
      {"delete", {"delete", "user", "--filter", "Pin=41"}, confirmation("deleted the matching rows of user", 0), "",
       [&] {
         // The first run deletes the row left by "set"; it is added again for the second run,
         // which would otherwise have nothing to delete.
         if (!hasPanelRow(sim, "user", "41")) {
           ASSERT_TRUE(sim.addRow("user", "Pin=41\tCardNo=4100\tName=Again"));
         }
       },
       [&] { EXPECT_FALSE(hasPanelRow(sim, "user", "41")); }},
      {"control", {"control", "4", "1", "2", "3", "9", "Mode=1"}, confirmation("ok", 0), "", nullptr,
       [&] {
         const auto c = sim.controls();
         // Two entries, one for each run of the verb, with no control sent before them in this
         // test. The second is examined.
         ASSERT_EQ(c.size(), 2u);
         EXPECT_EQ(c[1].operation, 4);
         EXPECT_EQ(c[1].p4, 9);
         EXPECT_EQ(c[1].options, "Mode=1");
       }},
      {"door open", {"door", "open", "2", "7"}, confirmation("door 2 opened for 7 s", 0), "", nullptr,
       [&] {
         const auto c = sim.controls();
         // The control case has left entries too, so only the newest is looked at.
         ASSERT_FALSE(c.empty());
         EXPECT_EQ(c.back().operation, 1);
         EXPECT_EQ(c.back().p1, 2);
         EXPECT_EQ(c.back().p3, 7);
       }},
      {"file put", {"file", "put", "shape.bin", "-"}, confirmation("shape.bin: 8 bytes sent", 8),
       std::string(fileBytes.begin(), fileBytes.end()), nullptr, [&] {
         Bytes stored;
         ASSERT_TRUE(sim.file("shape.bin", &stored));
         EXPECT_EQ(stored, fileBytes);
       }},
      {"file get", {"file", "get", "shape.bin", "-o", path},
       confirmation("shape.bin: 8 bytes written to " + path, 8), "", nullptr,
       [&] { EXPECT_EQ(slurp(path), std::string(fileBytes.begin(), fileBytes.end())); }},
      {"appid", {"appid", "shapes"}, confirmation("ok", 0), "", nullptr, [&] { EXPECT_EQ(sim.appId(), "shapes"); }},
  };
  // Runs in the order of the array, on which several cases depend.
  for (const Case& c : cases) expectShapes(run, c);
  std::remove(path.c_str());

  // info: a summary for people, an object in JSON, a row per field in CSV.
  const ToolRun j = panel({"info", "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  // Flattens the JSON, a list of tables with their fields, into the rows CSV must print: the
  // table's name and number are repeated for each of its fields, in the order the JSON gives them.
  Rows fields;
  const json info = json::parse(j.out);
  for (const auto& t : info["tables"])
    for (const auto& f : t["fields"])
      fields.push_back({t["name"], std::to_string(t["number"].get<int>()), f["name"], f["type"],
                        std::to_string(f["number"].get<int>())});
  // Fatal, so that a JSON without tables cannot agree with an equally empty CSV.
  ASSERT_EQ(fields.size(), 55u);  // the sample's nine tables
  EXPECT_EQ(panel({"info", "--csv"}).out, csvText({"table", "number", "field", "type", "field_number"}, fields));
}

// Every verb that reaches the panel, with the function that connects for it.
std::vector<Failure> panelVerbs(const std::string& path) {
  // "info" and "rtlog" connect through COMMDORN_INIT, the others through DornSDKConnect. Words and
  // input have to be valid, or the tool would stop at the command line with code 2 before it tried
  // to connect. The follow is limited to a second in case it should connect after all.
  return {
      {{"info"}, "COMMDORN_INIT"},
      {{"get", "user"}, "DornSDKConnect"},
      {{"count", "user"}, "DornSDKConnect"},
      {{"set", "user", "--rows", "-"}, "DornSDKConnect", "Pin=41\n"},
      {{"delete", "card", "--all"}, "DornSDKConnect"},
      {{"param", "get"}, "DornSDKConnect"},
      {{"param", "set", "AntiPassback=1"}, "DornSDKConnect"},
      {{"control", "1", "1", "1", "1", "0"}, "DornSDKConnect"},
      {{"door", "open", "1"}, "DornSDKConnect"},
      {{"rtlog"}, "COMMDORN_INIT"},
      {{"rtlog", "--follow", "--max-seconds", "1"}, "COMMDORN_INIT"},
      {{"file", "get", "x.bin", "-o", path}, "DornSDKConnect"},
      {{"file", "put", "x.bin", "-"}, "DornSDKConnect", "x"},
      {{"appid", "shapes"}, "DornSDKConnect"},
  };
}

TEST_F(OvxctlPanelTest, EveryVerbNamesAClosedPortAndARefusedKey) {
  const std::string path = testPath("shape-unwritten.bin");
  const std::string closed = closedText();
  // With a password set, the panel refuses the wrong one sent in the second half of each round.
  sim.setPassword("panel-secret");
  const size_t users = sim.rowCount("user"), cards = sim.rowCount("card");
  for (const Failure& f : panelVerbs(path)) {
    SCOPED_TRACE(f.verb[0] + (f.verb.size() > 1 ? " " + f.verb[1] : ""));
    // Built by hand because panel() would fill in the port of the running simulator. The verb here
    // has no --json, so the plain error line is checked.
    std::vector<std::string> args = {"panel", "--connect", closed, "--timeout", "2000"};
    args.insert(args.end(), f.verb.begin(), f.verb.end());
    expectFailureLine(runTool(args, f.input), 1, "connect failed: -203 the link did not open (" + f.function + ")");

    std::vector<std::string> verb = f.verb;
    verb.push_back("--json");
    const ToolRun refused = panel(verb, f.input, ",passwd=wrong-secret");
    expectFailureObject(refused, 1, connectError(f.function, -14, "ERR_CMD_COMKEY_ERROR"));
    // Searches the whole of standard error, log included. "secret" is part of both the panel's
    // password and the wrong one, so a single search covers a leak of either.
    EXPECT_EQ(refused.err.find("secret"), std::string::npos) << refused.err;
  }
  // A verb that failed to connect must not have created its output file, and the checks below show
  // that no row was written or deleted and no lock driven.
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  EXPECT_EQ(sim.rowCount("user"), users);
  EXPECT_EQ(sim.rowCount("card"), cards);
  EXPECT_TRUE(sim.controls().empty());
}

// ---------------------------------------------------------------- terminal

// The terminal's privilege byte as the level users see (bit 0: disabled).
std::string level(uint8_t b) {
  // Bits 1 to 3 hold the level. The mask drops bit 0 first, so a disabled user keeps the level: 7
  // masks to 6 and gives "2", just as 6 does. Other values of these bits count as "0".
  switch (b & 0x0E) {
    case 14: return "3";
    case 6: return "2";
    case 2: return "1";
    default: return "0";
  }
}

std::vector<std::string> userRow(const sim::TerminalUser& u) {
  // The cells follow kUserColumns. The name is cut to 8 bytes, card 0 becomes an empty cell, and a
  // password is shown only as "set", never by its text. Bit 0 of the privilege makes the user not
  // enabled.
  return {std::to_string(u.pin),          std::to_string(u.pin2), u.name.substr(0, 8),    level(u.privilege),
          (u.privilege & 1) ? "no" : "yes", u.card ? std::to_string(u.card) : "", std::to_string(u.group),
          u.password.empty() ? "" : "set"};
}

// The order has to stay that of the cells in userRow.
const std::vector<std::string> kUserColumns = {"pin", "pin2", "name", "privilege", "enabled", "card", "group",
                                               "password"};

// The sample terminal of user numbers on 127.0.0.1, an OS-chosen port.
class OvxctlShapesTerminalTest : public OvxctlSampleTerminalTest {
 protected:
  Runner runner() {
    // The lambda uses the fixture through `this`, so it is good only while the test runs. Note
    // that terminal() takes the connection text's extra part before the input.
    return [this](const std::vector<std::string>& verb, const std::string& input) { return terminal(verb, "", input); };
  }
  std::map<uint16_t, uint32_t> pin2s() const {
    // Logs and templates name a user by the internal number, the tool by the user number. This
    // maps the first to the second; at() on a number no user has throws.
    std::map<uint16_t, uint32_t> out;
    for (const auto& u : sim.users()) out[u.pin] = u.pin2;
    return out;
  }
  const sim::TerminalUser* user(uint32_t pin2) {
    // The list is kept in a member so that the returned pointer stays good after the call. The
    // next call to user() replaces the list, so a pointer must not be held across it.
    users_ = sim.users();
    for (const auto& u : users_)
      if (u.pin2 == pin2) return &u;
    return nullptr;
  }
  bool hasTemplate(uint16_t pin, int finger) const {
    // Looks by internal number, not by the user number given to the tool.
    for (const auto& t : sim.templates())
      if (t.pin == pin && t.finger == finger) return true;
    return false;
  }
  std::vector<sim::TerminalUser> users_;
};

TEST_F(OvxctlShapesTerminalTest, InformationUsersOptionsClockAndDoorInEachFormat) {
  // Read once, before any case runs. The "info" and "free-sizes" cases expect these values and so
  // stand ahead of "users add", which changes what is stored.
  const auto w = sim.storageCounters();
  Rows sizes;
  for (size_t i = 0; i < w.size(); ++i) sizes.push_back({std::to_string(i), std::to_string(w[i])});
  Rows users;
  for (const auto& u : sim.users()) users.push_back(userRow(u));
  // Copies, because the "users delete" case removes the last user and needs the full record to add
  // it again.
  const sim::TerminalUser first = sim.users().front(), last = sim.users().back();
  // The door case expects this plus 2, one unlock for the JSON run and one for the human run.
  const int unlocks = sim.unlockCount();
  const Case cases[] = {
      {"info", {"info"},
       upperTable({"name", "value"},
                  {{"firmware", "Ver 6.60 Apr 28 2015"},
                   {"serial_number", sim.option("~SerialNumber")},
                   {"platform", sim.option("~Platform")},
                   {"pin_width", "9"},
                   {"users", std::to_string(w[4])},
                   {"administrators", std::to_string(w[12])},
                   {"passwords", std::to_string(w[13])},
                   {"templates", std::to_string(w[6])},
                   {"attendance_logs", std::to_string(w[8])},
                   {"operation_logs", std::to_string(w[10])},
                   {"faces", std::to_string(w[20])},
                   {"user_capacity", std::to_string(w[14])},
                   {"template_capacity", std::to_string(w[15])},
                   {"attendance_capacity", std::to_string(w[16])},
                   {"face_capacity", std::to_string(w[22])},
                   {"users_left", std::to_string(w[17])},
                   {"templates_left", std::to_string(w[18])},
                   {"attendance_left", std::to_string(w[19])}})},
      {"version", {"version"}, value("version", "Ver 6.60 Apr 28 2015")},
      {"option get", {"option", "get", "~SerialNumber"},
       upperTable({"name", "value"}, {{"~SerialNumber", sim.option("~SerialNumber")}})},
      // The engine's result is the reply's session id: any number.
      {"option set", {"option", "set", "Language=70"}, confirmation("ok", std::nullopt), "", nullptr,
       [&] { EXPECT_EQ(sim.option("Language"), "70"); }},
      {"free-sizes", {"free-sizes"}, upperTable({"word", "value"}, sizes)},
      {"users list", {"users", "list"}, upperTable(kUserColumns, users)},
      {"users find", {"users", "find", std::to_string(first.pin2)}, upperTable(kUserColumns, {userRow(first)})},
      {"users add", {"users", "add", "4242", "--name", "Shape", "--card", "77", "--privilege", "2"},
       confirmation("user 4242 written", 1), "", nullptr,
       [&] {
         // The verb has run twice by now; the second run writes the same user again. The privilege
         // is compared through level(), so the test asks for the level as given on the command
         // line, not for the stored byte.
         const sim::TerminalUser* u = user(4242);
         ASSERT_NE(u, nullptr);
         EXPECT_EQ(u->name, "Shape");
         EXPECT_EQ(u->card, 77u);
         EXPECT_EQ(level(u->privilege), "2");
       }},
      {"users delete", {"users", "delete", std::to_string(last.pin2)},
       confirmation("user " + std::to_string(last.pin2) + " deleted", 1), "",
       [&] {
         // The first run finds the user in place; only after that run has deleted it is it added
         // again for the second.
         if (!user(last.pin2)) sim.addUser(last);
       },
       [&] { EXPECT_EQ(user(last.pin2), nullptr); }},
      {"options get", {"options", "get", "~SerialNumber", "~Platform"},
       upperTable({"name", "value"},
                  {{"~SerialNumber", sim.option("~SerialNumber")}, {"~Platform", sim.option("~Platform")}})},
      {"options set", {"options", "set", "VOLUME=33"}, confirmation("1 option written", 1), "", nullptr,
       [&] { EXPECT_EQ(sim.option("VOLUME"), "33"); }},
      {"time get", {"time", "get"}, value("time", "2026-05-17 08:30:15"), "",
       [&] { sim.setClock(2026, 5, 17, 8, 30, 15); }},
      {"time set", {"time", "set", "2028-02-29 23:59:58"}, confirmation("clock set to 2028-02-29 23:59:58", 1), "",
       nullptr,
       [&] {
         uint32_t t = 0;
         // Fails if no time was set at all. The date is a leap day two seconds before midnight, so
         // a wrong carry or month length would show in the encoded value.
         ASSERT_TRUE(sim.lastTimeSet(&t));
         EXPECT_EQ(t, deviceTime(2028, 2, 29, 23, 59, 58));
       }},
      {"door open", {"door", "open", "3"}, confirmation("door opened", 1), "", nullptr,
       [&] { EXPECT_EQ(sim.unlockCount(), unlocks + 2); }},
      {"enroll", {"enroll", std::to_string(first.pin2), "0"},
       confirmation("enrolment of user " + std::to_string(first.pin2) +
                        ", finger 0 started: the terminal asks for the finger",
                    1),
      },
  };
  for (const Case& c : cases) expectShapes(runner(), c);
}

TEST_F(OvxctlShapesTerminalTest, LogsTemplatesFacesAndPhotosInEachFormat) {
  // Taken before the cases, as are the lists below, since the last cases erase users and logs from
  // the terminal.
  const auto pins = pin2s();
  Rows att;
  for (const auto& l : sim.attLogs())
    att.push_back({std::to_string(pins.at(l.pin)), timeText(l.time), std::to_string(l.codeA),
                   std::to_string(l.codeB)});
  const auto ops = sim.opLogs();
  // A template the converter reads beside the sample's, which it does not:
  // listed with the bytes it reads of each.
  const Bytes print = readableTemplate(1);
  // readableTemplate returns an empty vector when it fails, and an empty template would make the
  // cases below meaningless.
  ASSERT_GE(print.size(), 50u);
  const sim::TerminalUser owner = sim.users().front();
  // Added before `held` is read, so the expected list contains it. Finger 9 is the one the get and
  // delete cases use; the put case writes finger 8.
  sim.addTemplate({owner.pin, 9, 1, print});
  const auto held = sim.templates();
  const std::string ownerId = std::to_string(owner.pin2);
  // tmplPath serves three cases in turn: a template, a face and the raw read. Each one's check
  // reads the file before the next case overwrites it.
  const std::string tmplPath = testPath("shape-template.bin"), putPath = testPath("shape-put.bin"),
                    facePath = testPath("shape-face.bin"), photoPath = testPath("shape-photo.jpg");
  writeFile(putPath, print);
  // Indexes 0 and 3 leave a gap. Listing up to index 5 must print these two alone, with no row for
  // an index that holds nothing.
  sim.addFace({"1001", 0, Bytes(700, 0x5A)});
  sim.addFace({"1001", 3, Bytes(90, 0x11)});
  writeFile(facePath, Bytes(300, 0x22));
  // The photo of January falls within the delete case's --until 2026-01-31, the one of February
  // added below does not and has to survive.
  const sim::TerminalPhoto jan{"20260105083000-1001.jpg", deviceTime(2026, 1, 5, 8, 30, 0), 0,
                               {0xFF, 0xD8, 0xFF, 0xE0, 'J', 'F', 'I', 'F', 0xFF, 0xD9}};
  sim.addPhoto(jan);
  sim.addPhoto({"20260210174500-1002.jpg", deviceTime(2026, 2, 10, 17, 45, 0), 0, {1, 2, 3}});
  auto hasPhoto = [&](const std::string& name) {
    for (const auto& p : sim.photos())
      if (p.name == name) return true;
    return false;
  };

  const Case cases[] = {
      {"logs", {"logs"}, upperTable({"user", "time", "verify", "state"}, att)},
      {"logs --ops", {"logs", "--ops"},
       fromJson({"operator", "time", "operation", "p1", "p2", "p3", "p4"},
                [&](const json& rows) {
                  ASSERT_EQ(rows.size(), ops.size());
                  for (size_t i = 0; i < ops.size(); ++i) {
                    SCOPED_TRACE(i);
                    // Internal number 0 belongs to no user and is printed as it is; looking it up
                    // in the map would throw. The values of p1 to p4 are not compared with the
                    // simulator, but the human and CSV forms must repeat them.
                    EXPECT_EQ(rows[i]["operator"], ops[i].pin ? std::to_string(pins.at(ops[i].pin)) : "0");
                    EXPECT_EQ(rows[i]["time"], timeText(ops[i].time));
                    EXPECT_EQ(rows[i]["operation"], std::to_string(ops[i].operation));
                  }
                })},
      {"templates list", {"templates", "list"},
       fromJson({"user", "finger", "bytes"},
                [&](const json& rows) {
                  // Sets, so the order of the list is left open. The size is checked only for the
                  // added template, whose bytes are known; for the sample's own templates only
                  // user and finger count.
                  std::set<std::pair<std::string, std::string>> got, want;
                  for (const auto& r : rows) {
                    got.insert({r["user"].get<std::string>(), r["finger"].get<std::string>()});
                    if (r["user"] == ownerId && r["finger"] == "9") {
                      EXPECT_EQ(r["bytes"], std::to_string(print.size()));
                    }
                  }
                  for (const auto& t : held) want.insert({std::to_string(pins.at(t.pin)), std::to_string(t.finger)});
                  EXPECT_EQ(got, want);
                })},
      {"templates get", {"templates", "get", ownerId, "9", "-o", tmplPath},
       confirmation(std::to_string(print.size()) + " bytes written to " + tmplPath,
                    static_cast<long long>(print.size())),
       "", nullptr, [&] { EXPECT_EQ(slurp(tmplPath), std::string(print.begin(), print.end())); }},
      {"templates delete", {"templates", "delete", ownerId, "9"},
       confirmation("template " + ownerId + " 9 deleted", 1), "",
       [&] {
         // The JSON run deletes the template, so it is put back for the human run.
         if (!hasTemplate(owner.pin, 9)) sim.addTemplate({owner.pin, 9, 1, print});
       },
       [&] { EXPECT_FALSE(hasTemplate(owner.pin, 9)); }},
      {"templates put", {"templates", "put", ownerId, "8", putPath},
       confirmation("template " + ownerId + " 8 written (" + std::to_string(print.size()) + " bytes read)", 1), "",
       nullptr, [&] { EXPECT_TRUE(hasTemplate(owner.pin, 8)); }},
      {"faces list", {"faces", "list", "1001", "--max-index", "5"},
       upperTable({"user", "index", "bytes"}, {{"1001", "0", "700"}, {"1001", "3", "90"}})},
      {"faces get", {"faces", "get", "1001", "3", "-o", tmplPath},
       confirmation("90 bytes written to " + tmplPath, 90), "", nullptr,
       [&] { EXPECT_EQ(slurp(tmplPath), std::string(90, '\x11')); }},
      {"faces put", {"faces", "put", "1002", "1", facePath}, confirmation("face 1002 1 written (300 bytes)", 1), "",
       nullptr,
       [&] {
         // Looks for the face by user, index and size; its bytes are not compared.
         bool stored = false;
         for (const auto& f : sim.faces()) stored = stored || (f.userId == "1002" && f.index == 1 && f.data.size() == 300);
         EXPECT_TRUE(stored);
       }},
      {"photos list", {"photos", "list"},
       upperTable({"name"}, {{"20260105083000-1001.jpg"}, {"20260210174500-1002.jpg"}})},
      {"photos get", {"photos", "get", jan.name, "-o", photoPath},
       confirmation(std::to_string(jan.data.size()) + " bytes written to " + photoPath,
                    static_cast<long long>(jan.data.size())),
       "", nullptr, [&] { EXPECT_EQ(slurp(photoPath), std::string(jan.data.begin(), jan.data.end())); }},
      {"photos delete", {"photos", "delete", "--until", "2026-01-31", "--yes"},
       confirmation("photos from 2000-01-01 00:00:00 to 2026-01-31 23:59:59 deleted", 1), "",
       [&] {
         // Adds the January photo again after the first run has deleted it, so that both runs have
         // something in range.
         if (!hasPhoto(jan.name)) sim.addPhoto(jan);
       },
       [&] {
         EXPECT_FALSE(hasPhoto(jan.name));
         EXPECT_TRUE(hasPhoto("20260210174500-1002.jpg"));
       }},
      {"read", {"read", "13", "-o", tmplPath}, confirmation("% bytes written to " + tmplPath, std::nullopt), "",
       nullptr, [&] { EXPECT_GT(slurp(tmplPath).size(), 1024u); }},
      // Last: they erase what the cases above read.
      {"clear logs", {"clear", "logs", "--yes"}, confirmation("the attendance log erased", 1), "", nullptr,
       [&] { EXPECT_TRUE(sim.attLogs().empty()); }},
      {"clear ops", {"clear", "ops", "--yes"}, confirmation("the operation log erased", 1), "", nullptr,
       [&] { EXPECT_TRUE(sim.opLogs().empty()); }},
      {"clear all", {"clear", "all", "--yes"}, confirmation("every user, template and log erased", 1), "", nullptr,
       [&] { EXPECT_TRUE(sim.users().empty()); }},
  };
  // Runs in array order. The clear cases must remain last, with "clear all" at the very end.
  for (const Case& c : cases) expectShapes(runner(), c);
  for (const auto& p : {tmplPath, putPath, facePath, photoPath}) std::remove(p.c_str());
}

TEST_F(OvxctlShapesTerminalTest, BackupRestoreAndFollowedEventsInEachFormat) {
  // A copy taken up front, because the events pushed at the end still need a user of the sample.
  const auto users = sim.users();  // (the restore below replaces them)
  ASSERT_FALSE(users.empty());
  std::vector<uint8_t> memory(65536);
  // Steps of 5 modulo 256 visit every byte value before repeating: 1, 6, 11 and so on, reaching 0
  // at index 51. A lost or shifted byte in the image therefore shows in the comparison.
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 5 + 1);
  sim.setBlockList({1, 4});
  sim.setMemoryBlock(0xFF880000u, memory);
  // Written by the backup case and read by the restore case, so the two cannot change places.
  const std::string image = testPath("shape-backup.img");
  const Case cases[] = {
      {"backup", {"backup", image}, confirmation("backup of % bytes written to " + image, std::nullopt), "", nullptr,
       [&] {
         struct stat st {};
         ASSERT_EQ(::stat(image.c_str(), &st), 0);
         EXPECT_GT(st.st_size, 0);
         // Only the file's owner may read or write the image.
         EXPECT_EQ(st.st_mode & 0777, 0600u);
       }},
      {"restore", {"restore", image, "--yes"}, confirmation("terminal restored from " + image, 1), "", nullptr,
       [&] {
         Bytes restored;
         ASSERT_TRUE(sim.file("restore", &restored));
         // The upload may be longer than the block; only its first 65536 bytes are compared.
         ASSERT_GE(restored.size(), memory.size());
         EXPECT_TRUE(std::equal(memory.begin(), memory.end(), restored.begin()));
       }},
  };
  for (const Case& c : cases) expectShapes(runner(), c);
  // The backup's JSON result is the size of the image it wrote.
  const ToolRun b = terminal({"backup", image, "--json"});
  ASSERT_EQ(b.exitCode, 0) << b.err;
  EXPECT_EQ(json::parse(b.out), json({{"result", slurp(image).size()}}));
  std::remove(image.c_str());

  // Followed events: the header once (human, CSV), then a line per event
  // (JSON: an object per line). Only the time is the computer's.
  for (const char* format : {"", "--csv"}) {
    SCOPED_TRACE(format);
    // Pushed anew in each round, because the round before has taken its event.
    sim.pushAttendanceEvent(users[0], 1, 0);
    std::vector<std::string> verb = {"rtlog", "--follow", "--count", "1", "--max-seconds", "30", "--interval", "100"};
    if (*format) verb.push_back(format);
    const ToolRun r = terminal(verb);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto got = lines(r.out);
    ASSERT_EQ(got.size(), 2u) << r.out;
    const std::string pin2 = std::to_string(users[0].pin2);
    if (*format) {
      EXPECT_EQ(got[0], "time,event,length,data,text");
      // "YYYY-MM-DD hh:mm:ss" is 19 characters, so the comma is at index 19 and the known part
      // starts at 20. The size check keeps substr from throwing.
      ASSERT_GT(got[1].size(), 20u);
      EXPECT_EQ(got[1][19], ',');
      const std::string rest = got[1].substr(20);
      // The data is printed in hexadecimal, and ASCII digits are 30 to 39, so an id in digits
      // begins with a 3.
      EXPECT_EQ(rest.substr(0, 6), "1,32,3") << rest;  // event 1, 32 bytes, the id's digits first
      EXPECT_EQ(rest.substr(rest.size() - pin2.size() - 1), "," + pin2) << rest;
    } else {
      // The widths are fixed beforehand: TIME 19 + 2 = 21 columns (4 letters, 17 blanks), DATA 64
      // hexadecimal digits for 32 bytes + 2 = 66 (4 letters, 62 blanks).
      EXPECT_EQ(got[0], "TIME" + std::string(17, ' ') + "EVENT  LENGTH  DATA" + std::string(62, ' ') + "TEXT");
      ASSERT_GT(got[1].size(), 21u);
      EXPECT_EQ(got[1].substr(19, 2), "  ");
      const std::string rest = got[1].substr(21);
      // EVENT takes 5 + 2 = 7 columns and LENGTH 6 + 2 = 8, together 15. The data fills the next
      // 64, then come two blanks, and the text starts at 15 + 66 = 81.
      EXPECT_EQ(rest.substr(0, 15), "1      32      ") << rest;
      EXPECT_EQ(rest.substr(15 + 64, 2), "  ") << rest;
      EXPECT_EQ(rest.substr(15 + 66), pin2) << rest;
    }
  }
}

// The library takes a user number no user has for an internal number: the
// verbs that change or read one user's data look the number up first, so
// such a number reaches nobody (here the internal numbers of the sample's
// users 1001-1200 are 1-200).
TEST_F(OvxctlShapesTerminalTest, UserNumbersNoUserHasReachNobody) {
  const auto pins = pin2s();
  // The two preconditions of the test: 1 is the internal number of user 1001, and that user has a
  // template for finger 6. Without them a number taken the wrong way would hit nothing and go
  // unnoticed.
  ASSERT_EQ(pins.at(1), 1001u);
  ASSERT_TRUE(hasTemplate(1, 6));
  const std::string path = testPath("shape-nobody.bin");
  writeFile(path, readableTemplate(1));
  const size_t users = sim.users().size(), templates = sim.templates().size();
  // Forgets earlier traffic, so that the packet check after the loop covers these verbs only.
  sim.clearPackets();
  const struct {
    std::vector<std::string> verb;
    std::string error;
  } cases[] = {
      {{"users", "delete", "1"}, "users delete 1 failed: 0 no such user (X_QueryUserInfo)"},
      {{"templates", "delete", "1", "6"}, "templates delete 1 6 failed: 0 no such user (X_QueryUserInfo)"},
      {{"templates", "get", "1", "6", "-o", path}, "templates get 1 6 failed: 0 no such user (X_QueryUserInfo)"},
      {{"templates", "put", "1", "6", path}, "templates put 1 6 failed: 0 no such user (X_QueryUserInfo)"},
      {{"enroll", "1", "6"}, "enroll 1 6 failed: 0 no such user (X_QueryUserInfo)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Each failure names X_QueryUserInfo, the lookup that comes before the change, and exits with
    // 1 because the terminal was reached.
    expectFailureLine(terminal(c.verb), 1, c.error);
  }
  EXPECT_EQ(sim.users().size(), users);
  EXPECT_EQ(sim.templates().size(), templates);
  // Unchanged counts alone could hide a command the terminal had received and ignored, so the
  // packets are checked as well: none of these commands may have arrived.
  for (uint16_t command : {9, 10, 18, 19, 61}) EXPECT_TRUE(sim.packetsOf(command).empty()) << command;
  // Their own numbers reach them.
  const ToolRun del = terminal({"users", "delete", "1001"});
  ASSERT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(user(1001), nullptr);
  // Exactly one user fewer, after the five refused verbs left the count alone.
  EXPECT_EQ(sim.users().size(), users - 1);
  std::remove(path.c_str());
}

// Every verb that reaches the terminal, and the function that connects for it.
std::vector<Failure> terminalVerbs(const std::string& file, const std::string& absent) {
  // The higher verbs connect through X_Connect_NETEX; version, option, free-sizes, raw and read
  // through XEMBPRO_INIT. `file` has to exist, as several verbs read it, and `absent` must not, as
  // the test later checks that no verb has created it. The destructive verbs carry --yes, so that
  // it is the connection that fails and not a missing confirmation.
  return {
      {{"info"}, "X_Connect_NETEX"},
      {{"users", "list"}, "X_Connect_NETEX"},
      {{"users", "add", "77"}, "X_Connect_NETEX"},
      {{"users", "delete", "77"}, "X_Connect_NETEX"},
      {{"users", "find", "77"}, "X_Connect_NETEX"},
      {{"options", "get", "~Platform"}, "X_Connect_NETEX"},
      {{"options", "set", "VOLUME=1"}, "X_Connect_NETEX"},
      {{"time", "get"}, "X_Connect_NETEX"},
      {{"time", "set", "--now"}, "X_Connect_NETEX"},
      {{"door", "open"}, "X_Connect_NETEX"},
      {{"enroll", "77", "1"}, "X_Connect_NETEX"},
      {{"photos", "list"}, "X_Connect_NETEX"},
      {{"photos", "get", "p.jpg", "-o", absent}, "X_Connect_NETEX"},
      {{"photos", "delete", "--yes"}, "X_Connect_NETEX"},
      {{"clear", "logs", "--yes"}, "X_Connect_NETEX"},
      {{"logs"}, "X_Connect_NETEX"},
      {{"logs", "--ops", "--since", "2026-01-01"}, "X_Connect_NETEX"},
      {{"rtlog"}, "X_Connect_NETEX"},
      {{"rtlog", "--follow", "--max-seconds", "1"}, "X_Connect_NETEX"},
      {{"templates", "list"}, "X_Connect_NETEX"},
      {{"templates", "get", "77", "1", "-o", absent}, "X_Connect_NETEX"},
      {{"templates", "put", "77", "1", file}, "X_Connect_NETEX"},
      {{"templates", "delete", "77", "1"}, "X_Connect_NETEX"},
      {{"faces", "list", "77"}, "X_Connect_NETEX"},
      {{"faces", "get", "77", "1", "-o", absent}, "X_Connect_NETEX"},
      {{"faces", "put", "77", "1", file}, "X_Connect_NETEX"},
      {{"backup", absent}, "X_Connect_NETEX"},
      {{"restore", file, "--yes"}, "X_Connect_NETEX"},
      {{"firmware", file, "--yes"}, "X_Connect_NETEX"},
      {{"batch", "-"}, "X_Connect_NETEX", R"([{"pin2": 77, "name": "No One"}])"},
      {{"version"}, "XEMBPRO_INIT"},
      {{"option", "get", "~Platform"}, "XEMBPRO_INIT"},
      {{"option", "set", "VOLUME=1"}, "XEMBPRO_INIT"},
      {{"free-sizes"}, "XEMBPRO_INIT"},
      {{"raw", "1100"}, "XEMBPRO_INIT"},
      {{"read", "13", "-o", absent}, "XEMBPRO_INIT"},
  };
}

TEST_F(OvxctlShapesTerminalTest, EveryVerbNamesAClosedPortAndARefusedKey) {
  const std::string file = testPath("shape-input.bin"), absent = testPath("shape-unwritten.bin");
  // A template the converter can read, so that "templates put" has valid input and fails at the
  // connection.
  writeFile(file, readableTemplate(1));
  const std::string closed = closedText();
  sim.setCommKey(1234);
  const size_t users = sim.users().size(), templates = sim.templates().size();
  for (const Failure& f : terminalVerbs(file, absent)) {
    SCOPED_TRACE(f.verb[0] + (f.verb.size() > 1 ? " " + f.verb[1] : ""));
    std::vector<std::string> args = {"terminal", "--connect", closed, "--timeout", "2000"};
    args.insert(args.end(), f.verb.begin(), f.verb.end());
    // The terminal client reports a closed port as -2, where the panel client says -203.
    expectFailureLine(runTool(args, f.input), 1, "connect failed: -2 link not opened (" + f.function + ")");

    std::vector<std::string> verb = f.verb;
    verb.push_back("--json");
    // Here the extra connection text is the second argument and the input the third, the other way
    // round from panel().
    const ToolRun refused = terminal(verb, ",passwd=98765", f.input);
    expectFailureObject(refused, 1, connectError(f.function, -6, "authentication refused"));
    // The wrong key must not appear anywhere on standard error, the library's log included.
    EXPECT_EQ(refused.err.find("98765"), std::string::npos) << refused.err;
  }
  std::remove(file.c_str());
  // No verb may create its output before it is connected. The unchanged counts below show that
  // add, delete, clear and batch did not get through either.
  EXPECT_NE(::access(absent.c_str(), F_OK), 0);
  EXPECT_EQ(sim.users().size(), users);
  EXPECT_EQ(sim.templates().size(), templates);
}

// Dates that are none are named before anything is sent, as lines and as
// JSON objects.
TEST_F(OvxctlShapesTerminalTest, BadDatesAreNamedLinesBeforeConnecting) {
  const struct {
    std::vector<std::string> verb;
    std::string error;
  } cases[] = {
      {{"logs", "--since", "2026-02-30"},
       "logs: --since \"2026-02-30\" is not a date (YYYY-MM-DD [hh:mm:ss], 2000-2099)"},
      {{"logs", "--ops", "--until", "2026-01-01 24:00:00"},
       "logs: --until \"2026-01-01 24:00:00\" is not a date (YYYY-MM-DD [hh:mm:ss], 2000-2099)"},
      {{"photos", "list", "--since", "January"}, "photos list: --since \"January\" is not a date (YYYY-MM-DD [hh:mm:ss])"},
      {{"photos", "delete", "--until", "2026-04-31", "--yes"},
       "photos delete: --until \"2026-04-31\" is not a date (YYYY-MM-DD [hh:mm:ss])"},
      {{"photos", "list", "--since", "2026-03-01", "--until", "2026-02-01"}, "photos list: --until is before --since"},
      {{"time", "set", "1999-12-31 23:59:59"}, "time set: \"1999-12-31 23:59:59\" is not a time (YYYY-MM-DD hh:mm:ss, 2000-2099)"},
  };
  // Cleared here so that the empty list after the loop proves that no verb sent a packet in either
  // format.
  sim.clearPackets();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Code 2, as for other faults of the command line; a connection that failed would give 1.
    expectFailureLine(terminal(c.verb), 2, c.error);
    std::vector<std::string> verb = c.verb;
    verb.push_back("--json");
    // The object holds only "error". The function, code and name of a connect error are missing
    // because no library call was made.
    expectFailureObject(terminal(verb), 2, json({{"error", c.error}}));
  }
  EXPECT_TRUE(sim.packets().empty());
}

// ---------------------------------------------------------------- device and report

class OvxctlShapesDeviceTest : public OvxctlPanelAndTerminalTest {
 protected:
  Runner device(const std::string& text, const std::string& kind) {
    // Captures by value, since the returned function is called after device() has ended and its
    // reference parameters may be gone.
    return [=](const std::vector<std::string>& verb, const std::string& input) {
      std::vector<std::string> args = {"device", "--connect", text, "--timeout", "3000", "--kind", kind};
      args.insert(args.end(), verb.begin(), verb.end());
      return runTool(args, input);
    };
  }
};

TEST_F(OvxctlShapesDeviceTest, EveryVerbOfEitherKindInEachFormat) {
  Rows terminalUsers;
  for (const auto& u : terminal.users()) terminalUsers.push_back(userRow(u));
  // The columns in the order the tool prints them. The comparison with the full table proves that
  // no password column is added.
  const std::vector<std::string> panelUserFields = {"Pin", "CardNo", "Name", "Group", "StartDate", "EndDate",
                                                    "Privilege"};
  // The terminal's door case expects two more, one for each run of a confirmation.
  const int unlocks = terminal.unlockCount();
  const struct {
    const char* kind;
    Case c;
  } cases[] = {
      {"panel",
       {"panel info", {"info"},
        upperTable({"name", "value"},
                   {{"kind", "panel"},
                    {"locks", sim.param("LockCount")},
                    {"SerialNumber", sim.param("SerialNumber")},
                    {"FirmVer", sim.param("FirmVer")},
                    {"DeviceName", sim.param("DeviceName")}})}},
      {"terminal",
       {"terminal info", {"info"},
        upperTable({"name", "value"},
                   {{"kind", "terminal"},
                    {"locks", "1"},
                    {"~SerialNumber", terminal.option("~SerialNumber")},
                    {"~DeviceName", terminal.option("~DeviceName")},
                    {"~Platform", terminal.option("~Platform")}})}},
      {"panel",
       {"panel door open", {"door", "open", "2", "3"}, confirmation("panel lock 2 opened", 0), "", nullptr,
        [&] {
          const auto c = sim.controls();
          // Two controls, from the JSON and the human run. The panel is new for this test and no
          // other case here opens its door.
          ASSERT_EQ(c.size(), 2u);
          EXPECT_EQ(c.back().p1, 2);
          EXPECT_EQ(c.back().p3, 3);
        }}},
      {"terminal",
       {"terminal door open", {"door", "open", "1", "1"}, confirmation("terminal lock 1 opened", 1), "", nullptr,
        [&] { EXPECT_EQ(terminal.unlockCount(), unlocks + 2); }}},
      // The panel's user table, its password field left out.
      {"panel",
       {"panel users list", {"users", "list"}, table(panelUserFields, panelRows(sim, "user", panelUserFields))}},
      {"terminal", {"terminal users list", {"users", "list"}, upperTable(kUserColumns, terminalUsers)}},
  };
  for (const auto& k : cases)
    expectShapes(device(std::string(k.kind) == "panel" ? connection() : terminalText(), k.kind), k.c);

  // A panel's followed events: the header once, then its events (JSON: an
  // object per line). The events queued so far are taken first.
  ASSERT_EQ(panel({"rtlog"}).exitCode, 0);
  // An event left over from before would appear as an additional line in the outputs below.
  ASSERT_EQ(sim.pendingEvents(), 0u);
  for (const auto& e : sampleEvents()) sim.pushEvent(e);
  // No --count is given, so the run ends after its one second, and both events must have been
  // printed by then.
  const ToolRun j = device(connection(), "panel")({"rtlog", "--follow", "--max-seconds", "1", "--json"}, "");
  ASSERT_EQ(j.exitCode, 0) << j.err;
  const auto got = lines(j.out);
  ASSERT_EQ(got.size(), 2u) << j.out;
  // Parsed before comparing, so the order of keys within the object does not matter.
  EXPECT_EQ(json::parse(got[0]), json::parse(R"({"time": "2026-12-21 08:01:12", "pin": "1", "card": "10203040",
      "door": "1", "event": "0", "inout": "0", "verified": "1"})"));
  EXPECT_EQ(json::parse(got[1]), json::parse(R"({"time": "2026-12-21 08:05:40", "pin": "4", "card": "10203043",
      "door": "3", "event": "27", "inout": "0", "verified": "1"})"));
  // The run before has taken the events, so they are pushed again for this format, and once more
  // for the human one.
  for (const auto& e : sampleEvents()) sim.pushEvent(e);
  const ToolRun csv = device(connection(), "panel")({"rtlog", "--follow", "--max-seconds", "1", "--csv"}, "");
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  EXPECT_EQ(csv.out, "time,pin,card,door,event,inout,verified\n"
                     "2026-12-21 08:01:12,1,10203040,1,0,0,1\n"
                     "2026-12-21 08:05:40,4,10203043,3,27,0,1\n");
  // For people the columns are set before any event is seen: the time's
  // width, eight characters for the others.
  for (const auto& e : sampleEvents()) sim.pushEvent(e);
  const ToolRun human = device(connection(), "panel")({"rtlog", "--follow", "--max-seconds", "1"}, "");
  ASSERT_EQ(human.exitCode, 0) << human.err;
  // The time takes 19 + 2 columns and the others 8 + 2. The card number fills its 8 exactly, and
  // "1" is followed by 9 blanks. aligned() cannot give this text, because it fits the columns to
  // the cells.
  EXPECT_EQ(human.out, "time                 pin       card      door      event     inout     verified\n"
                       "2026-12-21 08:01:12  1         10203040  1         0         0         1\n"
                       "2026-12-21 08:05:40  4         10203043  3         27        0         1\n");
}

TEST_F(OvxctlShapesDeviceTest, EveryVerbNamesAClosedPortAndARefusedKey) {
  sim.setPassword("panel-secret");
  // Both devices need a key, so that the loop can have either one refuse it.
  terminal.setCommKey(1234);
  const std::vector<std::vector<std::string>> verbs = {
      {"info"}, {"door", "open", "1", "1"}, {"users", "list"}, {"rtlog", "--follow", "--max-seconds", "1"}};
  const std::string closed = closedText();
  for (const auto& verb : verbs)
    for (const char* kind : {"panel", "terminal", "any"}) {
      SCOPED_TRACE(verb[0] + std::string(" ") + kind);
      // Whatever the kind, even "terminal", the unified API reports a closed port with the same
      // code and as OvxConnect, while the terminal client itself gives -2.
      expectFailureLine(device(closed, kind)(verb, ""), 1, "connect failed: -203 the link did not open (OvxConnect)");
      // Either kind's refusal of the key reads as the panel client's code.
      std::vector<std::string> asJson = verb;
      asJson.push_back("--json");
      // "any" is tried on the panel's port, so it goes with the panel's kind of password; only
      // "terminal" sends the numeric key.
      const std::string text = std::string(kind) == "terminal" ? terminalText(",passwd=98765")
                                                               : connection(",passwd=wrong-secret");
      const ToolRun refused = device(text, kind)(asJson, "");
      expectFailureObject(refused, 1, connectError("OvxConnect", -14, "ERR_CMD_COMKEY_ERROR"));
      // Both wrong keys are looked for in each round, although only one was sent.
      EXPECT_EQ(refused.err.find("98765"), std::string::npos) << refused.err;
      EXPECT_EQ(refused.err.find("secret"), std::string::npos) << refused.err;
    }
  // The door verb is among those refused, so an entry here would mean that a lock was driven
  // without the right key.
  EXPECT_TRUE(sim.controls().empty());
}

TEST_F(OvxctlShapesTerminalTest, ReportInEachFormatAndItsFailures) {
  const std::string page = testPath("shape-report.html");
  std::remove(page.c_str());
  auto report = [&](const std::string& text, std::vector<std::string> more) {
    // Two fixed days and one report type; the caller adds only what varies, the output path and
    // the format.
    std::vector<std::string> args = {"report", "--connect", text, "--timeout", "3000", "--from", "2026-11-02",
                                     "--to",   "2026-11-03", "--type", "abnormity"};
    args.insert(args.end(), more.begin(), more.end());
    return runTool(args);
  };
  // Report has no verb words, so what expectShapes passes as the verb is just "-o" and the page,
  // with the format added. The standard input is not used.
  const Runner run = [&](const std::vector<std::string>& verb, const std::string&) {
    return report(connection(), verb);
  };
  // JSON and CSV give the type and path as a row, people get a sentence, so the human text
  // replaces the aligned table.
  Shape written = table({"type", "path"}, {{"abnormity", page}});
  written.humanText = "abnormity report written to " + page + "\n";
  expectShapes(run, {"report", {"-o", page}, written, "", nullptr,
                     [&] { EXPECT_EQ(slurp(page).rfind("<html>", 0), 0u); }});
  // Removed after the successful runs; otherwise the check that the failures leave no page would
  // find this one.
  std::remove(page.c_str());

  // Failures leave no page behind.
  sim.setCommKey(1234);
  expectFailureLine(report(closedText(), {"-o", page}), 1, "connect failed: -2 link not opened (X_Connect_NETEX)");
  expectFailureObject(report(connection(",passwd=98765"), {"-o", page, "--json"}), 1,
                      connectError("X_Connect_NETEX", -6, "authentication refused"));
  EXPECT_NE(::access(page.c_str(), F_OK), 0);
  // A page that cannot be written is refused before connecting, not
  // announced as written.
  const std::string nowhere = testPath("no-such-folder") + "/report.html";
  // The key is the right one this time, so the only thing to refuse is the page. Code 2 and the
  // missing "connect failed" show that it was noticed before any connection.
  expectFailureLine(report(connection(",passwd=1234"), {"-o", nowhere}), 2,
                    "cannot write " + nowhere + ": No such file or directory");
  expectFailureObject(report(connection(",passwd=1234"), {"-o", nowhere, "--json"}), 2,
                      json({{"error", "cannot write " + nowhere + ": No such file or directory"}}));
}

// ---------------------------------------------------------------- verbs the tool does not know

TEST(OvxctlShapes, UnknownVerbsAreNamedAtEveryLevel) {
  // The connection texts lead to no simulator. That is enough, since a wrong word is to be refused
  // from the command line alone. The message names the level where the word stood and the help
  // that belongs to it, down to "ovxctl panel param".
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"frobnicate"}, "ovxctl: unknown verb \"frobnicate\" (see ovxctl --help)"},
      {{"panel", "--connect", "protocol=TCP,address=127.0.0.1,passwd=unseen-pw", "frobnicate"},
       "ovxctl panel: unknown verb \"frobnicate\" (see ovxctl panel --help)"},
      {{"panel", "--connect", "protocol=TCP", "param", "list"},
       "ovxctl panel param: unknown verb \"list\" (see ovxctl panel param --help)"},
      {{"terminal", "--connect", "protocol=TCP", "frobnicate"},
       "ovxctl terminal: unknown verb \"frobnicate\" (see ovxctl terminal --help)"},
      {{"terminal", "--connect", "protocol=TCP", "users", "rename"},
       "ovxctl terminal users: unknown verb \"rename\" (see ovxctl terminal users --help)"},
      {{"terminal", "--connect", "protocol=TCP", "templates", "copy"},
       "ovxctl terminal templates: unknown verb \"copy\" (see ovxctl terminal templates --help)"},
      {{"device", "--connect", "protocol=TCP", "frobnicate"},
       "ovxctl device: unknown verb \"frobnicate\" (see ovxctl device --help)"},
      {{"device", "--connect", "protocol=TCP", "door", "shut"},
       "ovxctl device door: unknown verb \"shut\" (see ovxctl device door --help)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const ToolRun r = runTool(c.args);
    expectFailureLine(r, 2, c.error);
    // The second case has a password in its connection text, and the error must not echo the
    // command line with it. For the other cases the check holds trivially.
    EXPECT_EQ(r.err.find("unseen-pw"), std::string::npos);
    std::vector<std::string> asJson = c.args;
    // The option comes after the unknown word and must still be honoured, so the error is an
    // object.
    asJson.push_back("--json");
    expectFailureObject(runTool(asJson), 2, json({{"error", c.error}}));
  }
  // A verb left out is still said to be missing; a word after a whole verb
  // is not expected.
  const ToolRun missing = runTool({"terminal", "--connect", "protocol=TCP", "users"});
  EXPECT_EQ(missing.exitCode, 2);
  ASSERT_FALSE(missing.errors.empty());
  // Only the first line is fixed; further lines may follow it.
  EXPECT_EQ(missing.errors[0], "A subcommand is required");
  // The command is complete and valid up to its last word, so that word alone can be the reason
  // for the refusal.
  const ToolRun extra = runTool({"report", "--connect", "protocol=TCP", "--from", "2026-01-01", "--to", "2026-01-02",
                                 "--type", "punches", "-o", "/dev/null", "extra"});
  EXPECT_EQ(extra.exitCode, 2);
  ASSERT_FALSE(extra.errors.empty());
  EXPECT_EQ(extra.errors[0], "The following argument was not expected: extra");
}

}  // namespace
}  // namespace ovx::test
