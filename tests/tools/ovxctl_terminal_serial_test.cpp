// ovxctl's terminal verbs over a serial line: the built tool opens the
// slave of a pseudo-terminal pair, the sample terminal is served on the
// master in this process. Over serial links the library reads the
// terminal's firmware version and options at connect (network links keep
// the oldest version), so batch updates go through and firmware files are
// checked against the terminal's own version. The same simulator also
// listens on TCP for the comparisons.
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "ovxctl_fixture.h"
#include "sim/terminal/terminal_codec.h"
#include "template/template_codec.h"
#include "terminal_serial.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// A raw pseudo-terminal pair: the simulator takes the master, the slave's
// path goes into the connection text. The slave stays open here so that
// the master outlives each ovxctl run's close of its own end.
class Pty {
 public:
  Pty() {
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) return;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    path_ = name;
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  int releaseMaster() {
    const int m = master_;
    master_ = -1;
    return m;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
};

std::string scratch(const std::string& name) {
  return testPath("serial-" + name);
}

// The converter's output for `t` (what an upload of it carries).
Bytes convertedAgain(const Bytes& t) {
  Bytes in(t);
  in.resize(t.size() + tpl::kMaxTemplateRead, 0);
  Bytes out(tpl::kMaxTemplateSize, 0);
  const int n = tpl::testTemplate41(in.data(), in.size(), out.data(), out.size());
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

enum class Link { Serial, Tcp };

// The sample terminal, also served on a pseudo-terminal pair.
class OvxctlTerminalSerialTest : public OvxctlSampleTerminalTest {
 protected:
  void SetUp() override {
    OvxctlSampleTerminalTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(pty.ok());
    sim::TerminalSerialOptions so;
    so.fd = pty.releaseMaster();
    so.busAddress = busAddress;
    ASSERT_TRUE(serial.start(so, &error)) << error;
  }
  void TearDown() override {
    serial.stop();
    OvxctlSampleTerminalTest::TearDown();
  }
  std::string connection(Link link, const std::string& extra = "") const {
    if (link == Link::Tcp) return "protocol=TCP,address=127.0.0.1,port=" + std::to_string(sim.tcpPort()) + extra;
    return "protocol=RS232,port=" + pty.path() + ",baudrate=115200" + extra;
  }
  ToolRun run(const std::string& text, const std::vector<std::string>& verb) {
    std::vector<std::string> args = {"terminal", "--connect", text};
    args.insert(args.end(), verb.begin(), verb.end());
    return runTool(args);
  }
  ToolRun terminal(const std::vector<std::string>& verb, Link link = Link::Serial) {
    return run(connection(link), verb);
  }
  std::optional<sim::TerminalUser> user(uint32_t pin2) const {
    for (const auto& u : sim.users())
      if (u.pin2 == pin2) return u;
    return std::nullopt;
  }
  std::optional<Bytes> storedTemplate(uint16_t pin, uint8_t finger) const {
    for (const auto& t : sim.templates())
      if (t.pin == pin && t.finger == finger) return t.data;
    return std::nullopt;
  }

  uint8_t busAddress = 0;
  Pty pty;
  sim::TerminalSerial serial{sim};
};

TEST_F(OvxctlTerminalSerialTest, InfoAndVersionOverTheLine) {
  const ToolRun r = terminal({"info", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> got;
  for (const auto& row : json::parse(r.out)) got[row["name"]] = row["value"];
  EXPECT_EQ(got["firmware"], "Ver 6.60 Apr 28 2015");
  EXPECT_EQ(got["serial_number"], sim.option("~SerialNumber"));
  EXPECT_EQ(got["users"], std::to_string(sim.users().size()));
  // The connect read the version (once: the engine keeps it for info) and
  // the options.
  EXPECT_EQ(sim.packetsOf(1100).size(), 1u);
  bool osRead = false;
  for (const auto& p : sim.packetsOf(11)) osRead = osRead || std::string(p.data.begin(), p.data.end()).rfind("~OS", 0) == 0;
  EXPECT_TRUE(osRead);
  const ToolRun human = terminal({"info"});
  ASSERT_EQ(human.exitCode, 0) << human.err;
  const auto rows = lines(human.out);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1], "firmware             Ver 6.60 Apr 28 2015");

  // The engine-level verbs take the same text.
  const ToolRun v = terminal({"version"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  EXPECT_EQ(v.out, "Ver 6.60 Apr 28 2015\n");
  const ToolRun o = terminal({"option", "get", "~Platform", "--json"});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(json::parse(o.out), json::parse(R"([{"name": "~Platform", "value": "PW6000"}])"));
}

TEST_F(OvxctlTerminalSerialTest, BatchAppliesWhatTheFileSays) {
  const Bytes print = readableTemplate(11);
  ASSERT_GE(print.size(), 50u);
  ASSERT_EQ(convertedAgain(print), print);
  const std::string tmplPath = scratch("batch-template.bin");
  writeFile(tmplPath, std::string(print.begin(), print.end()));
  const auto clara = user(1002);
  ASSERT_TRUE(clara);
  ASSERT_FALSE(storedTemplate(1, 3));
  ASSERT_TRUE(storedTemplate(2, 6));
  const size_t usersBefore = sim.users().size(), templatesBefore = sim.templates().size();
  size_t claraHad = 0;
  for (const auto& t : sim.templates()) claraHad += t.pin == clara->pin;
  ASSERT_GT(claraHad, 0u);

  const std::string path = scratch("batch.json");
  writeFile(path, R"([{"pin2": 4301, "name": "Batch 1", "card": 777, "password": "12", "privilege": 3, "group": 4},
                      {"pin2": 4302, "name": "Batch 2", "enabled": false},
                      {"pin2": 1002, "delete": true},
                      {"pin2": 4301, "finger": 5, "template": ")" + tmplPath + R"("},
                      {"pin2": 1001, "finger": 3, "template": ")" + tmplPath + R"("},
                      {"pin2": 1001, "finger": 6, "delete": true}])");
  const ToolRun r = terminal({"batch", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "6 changes sent in one batch\n");
  // One transfer, applied as kind 12; no single user or template writes.
  ASSERT_EQ(sim.packetsOf(110).size(), 1u);
  EXPECT_EQ(sim.packetsOf(110)[0].data, (Bytes{12, 0, 0, 0, 0, 0, 8, 0}));
  for (uint16_t single : {8, 10, 18, 19}) EXPECT_TRUE(sim.packetsOf(single).empty()) << single;
  EXPECT_TRUE(sim.file("batch", nullptr));
  // The terminal takes punches again afterwards.
  EXPECT_TRUE(sim.deviceEnabled());

  const auto a = user(4301), b = user(4302);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->name, "Batch 1");
  EXPECT_EQ(a->card, 777u);
  EXPECT_EQ(a->password, "12");
  EXPECT_EQ(a->group, 4);
  EXPECT_EQ(b->name, "Batch 2");
  EXPECT_EQ(b->password, "");
  EXPECT_EQ(b->card, 0u);
  EXPECT_FALSE(user(1002));
  EXPECT_EQ(sim.users().size(), usersBefore + 1);
  // As the users list shows them: privilege and enabled as written.
  const ToolRun list = terminal({"users", "list", "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::map<std::string, json> rows;
  for (const auto& row : json::parse(list.out)) rows[row["pin2"].get<std::string>()] = row;
  ASSERT_TRUE(rows.count("4301") && rows.count("4302"));
  EXPECT_EQ(rows["4301"]["privilege"], "3");
  EXPECT_EQ(rows["4301"]["enabled"], "yes");
  EXPECT_EQ(rows["4302"]["privilege"], "0");
  EXPECT_EQ(rows["4302"]["enabled"], "no");
  EXPECT_EQ(rows.count("1002"), 0u);

  // Templates: the new user's and user 1001's finger 3 hold the file's
  // bytes; Clara's went with her, 1001's finger 6 was deleted.
  EXPECT_EQ(storedTemplate(a->pin, 5), print);
  EXPECT_EQ(storedTemplate(1, 3), print);
  EXPECT_FALSE(storedTemplate(1, 6));
  for (const auto& t : sim.templates()) EXPECT_NE(t.pin, clara->pin);
  const size_t templatesAfter = templatesBefore - claraHad - 1 + 2;
  EXPECT_EQ(sim.templates().size(), templatesAfter);

  // JSON; a template add keeps an existing one unless --overwrite.
  const Bytes other = readableTemplate(12);
  ASSERT_NE(other, print);
  writeFile(tmplPath, std::string(other.begin(), other.end()));
  writeFile(path, R"([{"pin2": 1001, "finger": 3, "template": ")" + tmplPath + R"("}])");
  const ToolRun kept = terminal({"batch", path, "--json"});
  ASSERT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_EQ(json::parse(kept.out), json::parse(R"({"result": 1})"));
  EXPECT_EQ(storedTemplate(1, 3), print);
  const ToolRun replaced = terminal({"batch", path, "--overwrite", "--json"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(storedTemplate(1, 3), other);
  EXPECT_EQ(sim.templates().size(), templatesAfter);
  std::remove(tmplPath.c_str());
  std::remove(path.c_str());
}

TEST_F(OvxctlTerminalSerialTest, BadBatchFilesAreRefusedBeforeConnecting) {
  const std::string path = scratch("bad-batch.json");
  const std::string none = scratch("no-such-template.bin");
  const std::string entry = "batch: " + path + ": entry 1: ";
  struct Case {
    std::string text;
    std::string error;  // empty: only the start of the line is checked
  };
  const Case cases[] = {
      {"{}", "batch: " + path + ": a JSON array of users"},
      {R"([{"pin2": 5, "name": "Nine Byte"}])", ""},
      {R"([{"pin2": 5, "finger": 10, "template": "x"}])", entry + "a template entry needs a finger 0-9"},
      {R"([{"pin2": 5, "template": "x"}])", entry + "a template entry needs a finger 0-9"},
      {R"([{"pin2": 5, "finger": 1}])", entry + "a template entry names its template file (or has \"delete\": true)"},
      {R"([{"pin2": 5, "finger": 1, "name": "A", "delete": true}])",
       entry + "a template entry has pin2, finger and template (or delete) only"},
      {R"([{"pin2": 5, "finger": 1, "template": ")" + none + R"("}])",
       entry + "cannot read " + none + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(path, c.text);
    const ToolRun b = terminal({"batch", path});
    EXPECT_EQ(b.exitCode, 2);
    ASSERT_EQ(b.errors.size(), 1u) << b.err;
    if (c.error.empty())
      EXPECT_EQ(b.errors[0].rfind("batch: " + path + ": ", 0), 0u) << b.errors[0];
    else
      EXPECT_EQ(b.errors[0], c.error);
  }
  // Nothing was sent: no connect at all.
  EXPECT_TRUE(sim.packetsOf(1000).empty());
  std::remove(path.c_str());
}

// The sample's own templates are not of a format the library's converter
// reads (their upload is refused before sending, on every link); a
// converted one travels over serial and TCP alike.
TEST_F(OvxctlTerminalSerialTest, TemplatesPutStoresTheBytesTemplatesGetRead) {
  const Bytes print = readableTemplate(21);
  ASSERT_GE(print.size(), 50u);
  ASSERT_EQ(convertedAgain(print), print);
  sim.addTemplate({1, 2, 1, print});  // user 1001, finger 2
  struct Case {
    Link link;
    const char* pin2;
    uint16_t pin;
    const char* finger;
  };
  for (const Case c : {Case{Link::Serial, "1003", 3, "7"}, Case{Link::Tcp, "1004", 4, "8"}}) {
    SCOPED_TRACE(c.pin2);
    const std::string path = scratch(std::string("template-") + c.pin2 + ".bin");
    const ToolRun get = terminal({"templates", "get", "1001", "2", "-o", path}, c.link);
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(slurp(path), std::string(print.begin(), print.end()));
    ASSERT_FALSE(storedTemplate(c.pin, static_cast<uint8_t>(std::stoi(c.finger))));
    const ToolRun put = terminal({"templates", "put", c.pin2, c.finger, path}, c.link);
    ASSERT_EQ(put.exitCode, 0) << put.err;
    EXPECT_EQ(put.out, std::string("template ") + c.pin2 + " " + c.finger + " written (" +
                           std::to_string(print.size()) + " bytes read)\n");
    EXPECT_EQ(storedTemplate(c.pin, static_cast<uint8_t>(std::stoi(c.finger))), print);
    // And read back through the tool, as JSON.
    const ToolRun again = terminal({"templates", "get", c.pin2, c.finger, "-o", path, "--json"}, c.link);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(json::parse(again.out), json::parse("{\"result\": " + std::to_string(print.size()) + "}"));
    EXPECT_EQ(slurp(path), std::string(print.begin(), print.end()));
    std::remove(path.c_str());
  }
}

TEST_F(OvxctlTerminalSerialTest, BadTextsUnopenableLinesAndSilentDevices) {
  const std::string regular = scratch("not-a-line");
  writeFile(regular, "x");
  struct Case {
    std::string text;
    std::vector<std::string> verb;
    int exitCode;
    std::string error;
  };
  const std::string line = pty.path();
  const Case cases[] = {
      {"protocol=RS232,baudrate=115200", {"info"}, 2,
       "terminal: the connection text names no port (the serial device, e.g. port=/dev/ttyUSB0)"},
      {"protocol=RS232,port=" + line + ",baudrate=12345", {"info"}, 2,
       "terminal: baudrate 12345 is not a rate this system sets (e.g. 9600, 19200, 38400, 57600, 115200)"},
      {"protocol=RS232,port=" + line + ",baudrate=fast", {"version"}, 2,
       "terminal: baudrate fast is not a rate this system sets (e.g. 9600, 19200, 38400, 57600, 115200)"},
      {"protocol=RS485,port=" + line + ",deviceid=0", {"info"}, 2,
       "terminal: deviceid (the RS485 bus address) must be a number 1-255"},
      {"protocol=RS485,port=" + line + ",deviceid=256", {"version"}, 2,
       "terminal: deviceid (the RS485 bus address) must be a number 1-255"},
      {"protocol=rs232,port=" + line, {"info"}, 2, "terminal: protocol must be TCP, UDP, RS232 or RS485"},
      {"protocol=RS232,port=/dev/ovx-no-such-line", {"info"}, 1,
       "connect failed: -2 link not opened (X_Connect_COM): /dev/ovx-no-such-line: No such file or directory"},
      {"protocol=RS232,port=" + regular, {"users", "list"}, 1,
       "connect failed: -2 link not opened (X_Connect_COM): " + regular + " is not a serial device"},
      {"protocol=RS232,port=/dev/ovx-no-such-line", {"version"}, 1,
       "connect failed: -2 link not opened (XEMBPRO_INIT): /dev/ovx-no-such-line: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ToolRun r = run(c.text, c.verb);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    ASSERT_EQ(r.errors.size(), 1u) << r.err;
    EXPECT_EQ(r.errors[0], c.error);
  }
  std::remove(regular.c_str());

  // The same under --json: function, code and name.
  const ToolRun j = run("protocol=RS232,port=/dev/ovx-no-such-line", {"info", "--json"});
  EXPECT_EQ(j.exitCode, 1);
  ASSERT_EQ(j.errors.size(), 1u) << j.err;
  const json e = json::parse(j.errors[0]);
  EXPECT_EQ(e["function"], "X_Connect_COM");
  EXPECT_EQ(e["code"], -2);
  EXPECT_EQ(e["name"], "link not opened");
}

// A terminal on an RS-485 bus answers only frames with its address.
class OvxctlTerminalBusTest : public OvxctlTerminalSerialTest {
 protected:
  OvxctlTerminalBusTest() { busAddress = 7; }
};

TEST_F(OvxctlTerminalBusTest, TheBusAddressPicksTheTerminal) {
  const std::string base = "protocol=RS485,port=" + pty.path() + ",baudrate=38400";
  const ToolRun right = run(base + ",deviceid=7", {"users", "find", "1001", "--json"});
  ASSERT_EQ(right.exitCode, 0) << right.err;
  EXPECT_EQ(json::parse(right.out)[0]["name"], "Farid Da");
  const ToolRun engine = run(base + ",deviceid=7", {"version"});
  ASSERT_EQ(engine.exitCode, 0) << engine.err;
  EXPECT_EQ(engine.out, "Ver 6.60 Apr 28 2015\n");

  // Nobody answers address 8: the connect gives up after its time-out.
  const auto start = std::chrono::steady_clock::now();
  const ToolRun silent = run(base + ",deviceid=8", {"info"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(silent.exitCode, 1);
  ASSERT_EQ(silent.errors.size(), 1u) << silent.err;
  EXPECT_EQ(silent.errors[0], "connect failed: -5 connect not accepted (X_Connect_COM)");
  EXPECT_EQ(sim.packetsOf(1000).size(), 2u);  // the two that reached address 7
}

// A firmware container is checked against the firmware the handle knows:
// the terminal's own over serial, the oldest level over TCP (which also
// takes every terminal for one without an operating system).
TEST_F(OvxctlTerminalSerialTest, FirmwareFilesAreCheckedAgainstTheTerminalsVersion) {
  Bytes payload(3001);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13 + 5);
  static const char kHex[] = "0123456789ABCDEF";
  auto container = [&](const std::string& versionLine) {
    std::string s = "; made by the test\n" + versionLine + "\nFirmwareLength=" + std::to_string(payload.size()) +
                    "\nFirmwareCheckSum=" +
                    std::to_string(sim::term::packetChecksum(payload.data(), payload.size())) + "\n";
    for (size_t at = 0, n = 0; at < payload.size(); at += 200, ++n) {
      s += "Data" + std::to_string(n) + "=";
      for (size_t i = at; i < std::min(payload.size(), at + 200); ++i) {
        s += kHex[payload[i] >> 4];
        s += kHex[payload[i] & 15];
      }
      s += "\n";
    }
    return s;
  };
  const std::string path = scratch("firmware.txt");
  const std::string refused =
      " failed: 4 refused: not for this terminal, not newer, short or a wrong checksum (X_UpdateFirmware)";
  struct Case {
    const char* what;
    std::string versionLine;
    Link link;
    bool sent;
  };
  const Case cases[] = {
      {"newer, for terminals with OS, serial", "XEM200_FirmwareVersion=Ver 9.99 Jan 01 2030", Link::Serial, true},
      {"newer, for terminals with OS, TCP", "XEM200_FirmwareVersion=Ver 9.99 Jan 01 2030", Link::Tcp, false},
      {"older than the terminal's, serial", "XEM200_FirmwareVersion=Ver 6.39 Aug 19 2009", Link::Serial, false},
      {"without OS, serial", "FirmwareVersion=Ver 9.99 Jan 01 2030", Link::Serial, false},
      {"older than the terminal's, without OS, TCP", "FirmwareVersion=Ver 6.39 Aug 19 2009", Link::Tcp, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim.setFile("firmware", {});
    writeFile(path, container(c.versionLine));
    const ToolRun r = terminal({"firmware", path, "--yes"}, c.link);
    Bytes got;
    ASSERT_TRUE(sim.file("firmware", &got));
    if (c.sent) {
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out, "firmware " + path + " sent\n");
      EXPECT_EQ(got, payload);
    } else {
      EXPECT_EQ(r.exitCode, 1);
      ASSERT_EQ(r.errors.size(), 1u) << r.err;
      EXPECT_EQ(r.errors[0], "firmware " + path + refused);
      EXPECT_TRUE(got.empty());
    }
  }
  // Sent, in JSON: the library's result.
  sim.setFile("firmware", {});
  writeFile(path, container(cases[0].versionLine));
  const ToolRun j = terminal({"firmware", path, "--yes", "--json"}, Link::Serial);
  ASSERT_EQ(j.exitCode, 0) << j.err;
  EXPECT_EQ(json::parse(j.out), json::parse(R"({"result": 1})"));
  Bytes got;
  ASSERT_TRUE(sim.file("firmware", &got));
  EXPECT_EQ(got, payload);
  std::remove(path.c_str());
}

// The realtime log the terminal keeps (command 90) needs firmware of
// Ver 6.01 or later, which only serial links know; events are followed on
// either.
TEST_F(OvxctlTerminalSerialTest, RealtimeRecordsAndEventsOverTheLine) {
  Bytes record(16);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0xA0 + i);
  sim.pushRealtimeLog(1, record);
  sim.pushRealtimeLog(3, Bytes(16, 0x11));
  const ToolRun tcp = terminal({"rtlog"}, Link::Tcp);
  EXPECT_EQ(tcp.exitCode, 1);
  ASSERT_EQ(tcp.errors.size(), 1u) << tcp.err;
  EXPECT_EQ(tcp.errors[0], "rtlog (this link keeps no realtime records: use --follow) failed: -100 not supported (X_ReadRTLog)");
  const ToolRun held = terminal({"rtlog", "--json"});
  ASSERT_EQ(held.exitCode, 0) << held.err;
  const json rows = json::parse(held.out);
  ASSERT_EQ(rows.size(), 2u) << held.out;
  EXPECT_EQ(rows[0]["event"], "1");
  EXPECT_EQ(rows[0]["data"].get<std::string>().substr(0, 32), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
  EXPECT_EQ(rows[1]["event"], "3");
  EXPECT_EQ(rows[1]["data"].get<std::string>().substr(0, 32), std::string(16, '1') + std::string(16, '1'));
  EXPECT_EQ(sim.pendingRealtimeLogs(), 0u);
  // The same records in CSV: each stamped with the time it was read, its
  // 18 bytes (the 16 sent, zero-filled), no printable text in them.
  sim.pushRealtimeLog(1, record);
  sim.pushRealtimeLog(3, Bytes(16, 0x11));
  const ToolRun csv = terminal({"rtlog", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const auto csvRows = lines(csv.out);
  ASSERT_EQ(csvRows.size(), 3u) << csv.out;
  EXPECT_EQ(csvRows[0], "time,event,length,data,text");
  for (size_t i = 1; i < 3; ++i) {
    ASSERT_EQ(csvRows[i].size(), 19u + 1 + 5 + 36 + 1) << csvRows[i];
    EXPECT_EQ(csvRows[i].substr(19), (i == 1 ? ",1,18,a0a1a2a3a4a5a6a7a8a9aaabacadaeaf0000,"
                                             : ",3,18," + std::string(32, '1') + "0000,"));
  }

  const auto users = sim.users();
  sim.pushAttendanceEvent(users[0], 1, 0);
  sim.pushAttendanceEvent(users[1], 2, 1);
  const ToolRun follow =
      terminal({"rtlog", "--follow", "--count", "2", "--max-seconds", "30", "--interval", "100", "--json"});
  ASSERT_EQ(follow.exitCode, 0) << follow.err;
  const auto got = lines(follow.out);
  ASSERT_EQ(got.size(), 2u) << follow.out;
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const json e = json::parse(got[i]);
    EXPECT_EQ(e["event"], "1");
    EXPECT_EQ(e["text"], std::to_string(users[i].pin2));
  }
}

// Backup and restore go through the same library calls on either link: the
// image made over the line is the one made over TCP.
TEST_F(OvxctlTerminalSerialTest, BackupOverTheLineEqualsBackupOverTcp) {
  Bytes memory(65536);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + 3);
  sim.setBlockList({1, 4});
  sim.setMemoryBlock(0xFF880000u, memory);
  const std::string overLine = scratch("backup-serial.img"), overTcp = scratch("backup-tcp.img");
  const ToolRun b = terminal({"backup", overLine, "--json"});
  ASSERT_EQ(b.exitCode, 0) << b.err;
  const std::string image = slurp(overLine);
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(json::parse(b.out), json::parse("{\"result\": " + std::to_string(image.size()) + "}"));
  ASSERT_EQ(terminal({"backup", overTcp}, Link::Tcp).exitCode, 0);
  EXPECT_EQ(slurp(overTcp), image);

  const ToolRun r = terminal({"restore", overLine, "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "terminal restored from " + overLine + "\n");
  Bytes restored;
  ASSERT_TRUE(sim.file("restore", &restored));
  ASSERT_GE(restored.size(), memory.size());
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), restored.begin()));
  std::remove(overLine.c_str());
  std::remove(overTcp.c_str());
}

}  // namespace
}  // namespace ovx::test
