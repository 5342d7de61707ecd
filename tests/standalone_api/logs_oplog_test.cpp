// The operation log: the 16-byte and 60-byte text-id records against what
// the terminal holds, the user-number translation of operators and of the
// user named by enrolments and deletions, the ranged read with its request
// bytes, firmware older than "Ver 5.04", refusals without a fallback, the
// clears and the generic table read.
#include "logs_fixture.h"

namespace ovx::test {
namespace {

sim::TerminalOpLog simOp(uint16_t pin, uint8_t operation, uint32_t time, uint16_t p0,
                         uint16_t p1 = 0, uint16_t p2 = 0, uint16_t p3 = 0,
                         const std::string& text = "") {
  sim::TerminalOpLog l;
  l.pin = pin;
  l.operation = operation;
  l.time = time;
  l.params[0] = p0;
  l.params[1] = p1;
  l.params[2] = p2;
  l.params[3] = p3;
  l.text = text;
  return l;
}

sim::TerminalUser simUser(uint16_t pin, uint32_t pin2, const std::string& id = "") {
  sim::TerminalUser u;
  u.pin = pin;
  u.pin2 = pin2;
  u.userId = id;
  return u;
}

struct Op {
  int op = 0, operation = 0;
  int params[4] = {0, 0, 0, 0};
  sim::term::DateTime at;
  std::string text;
};

std::vector<Op> enumerateOps(void* h, int* last) {
  std::vector<Op> out;
  int r = 0;
  while (out.size() < 1000) {
    Op o;
    auto& t = o.at;
    r = X_GetOpLog(h, &o.op, &o.operation, o.params, &t.year, &t.month, &t.day, &t.hour,
                   &t.minute, &t.second);
    if (r != 1) break;
    out.push_back(o);
  }
  *last = r;
  return out;
}

std::vector<Op> enumerateRanged(void* h, int* last) {
  std::vector<Op> out;
  int r = 0;
  while (out.size() < 1000) {
    Op o;
    char text[24];
    std::memset(text, '#', sizeof(text));
    auto& t = o.at;
    r = X_GetOpLogEx(h, &o.op, &o.operation, o.params, &t.year, &t.month, &t.day, &t.hour,
                     &t.minute, &t.second, text);
    if (r != 1) break;
    o.text.assign(text, strnlen(text, sizeof(text)));
    out.push_back(o);
  }
  *last = r;
  return out;
}

class OpLogTest : public LogsTest {
 protected:
  void addOps() {
    const uint32_t t = devTime(2026, 10, 30, 9, 0, 0);
    sim.addUser(simUser(1, 1001, "ADM-1"));
    sim.addUser(simUser(2, 1002, "U-2"));
    sim.addUser(simUser(3, 0, "U-3"));
    sim.addOpLog(simOp(1, 6, t, 2, 6, 0, 0, "enrol"));      // fingerprint of user 2
    sim.addOpLog(simOp(1, 12, t + 60, 3, 0, 0, 0, "x"));   // user 3 has no second number
    sim.addOpLog(simOp(2, 30, t + 120, 1, 7, 8, 9));       // user 1
    sim.addOpLog(simOp(1, 5, t + 180, 2, 0xFFFF, 0, 1));   // settings: params as sent
    sim.addOpLog(simOp(1, 9, t + 240, 0));                 // no user named
    sim.addOpLog(simOp(3, 4, devTime(2026, 11, 5, 7, 0, 0), 0, 0, 0, 0, "menu"));
  }
  // The terminal's records, with the translations of wide user numbers.
  std::vector<Op> expected(bool translated) const {
    const std::map<int, int> second = {{1, 1001}, {2, 1002}};
    auto tr = [&](int pin) {
      const auto it = second.find(pin);
      return translated && it != second.end() ? it->second : pin;
    };
    std::vector<Op> out;
    for (const auto& l : sim.opLogs()) {
      Op o;
      o.op = tr(l.pin);
      o.operation = l.operation;
      for (int i = 0; i < 4; ++i) o.params[i] = l.params[i];
      const bool namesUser = (l.operation >= 6 && l.operation <= 12) || l.operation == 30;
      if (namesUser && o.params[0] != 0) o.params[0] = tr(o.params[0]);
      o.at = sim::term::decodeDeviceTime(l.time);
      o.text = l.text;
      out.push_back(o);
    }
    return out;
  }
};

::testing::AssertionResult sameOps(const std::vector<Op>& got, const std::vector<Op>& want,
                                   bool text) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " records, want " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    const Op& g = got[i];
    const Op& w = want[i];
    bool same = g.op == w.op && g.operation == w.operation && sameTime(g.at, w.at);
    for (int k = 0; k < 4; ++k) same = same && g.params[k] == w.params[k];
    if (text) same = same && g.text == w.text;
    if (!same)
      return ::testing::AssertionFailure()
             << "record " << i << ": operator " << g.op << " (want " << w.op << "), operation "
             << g.operation << ", params " << g.params[0] << "," << g.params[1] << ","
             << g.params[2] << "," << g.params[3] << " (want " << w.params[0] << ","
             << w.params[1] << "," << w.params[2] << "," << w.params[3] << "), text '" << g.text
             << "' (want '" << w.text << "')";
  }
  return ::testing::AssertionSuccess();
}

TEST_P(OpLogTest, RecordsAsHeldAndRequests) {
  addOps();
  struct Case {
    const char* name;
    const char* firmware;
    int mode;
    uint16_t command;
  };
  for (const Case& c : {Case{"network preset: log read", nullptr, 1, 34},
                        Case{"current, mode 0: log read", kNewFirmware, 0, 34},
                        Case{"current, mode 1: data-set read", kNewFirmware, 1, 120}}) {
    SCOPED_TRACE(c.name);
    void* h = openWith(c.firmware);
    ASSERT_NE(h, nullptr);
    sim.clearPackets();
    ASSERT_EQ(X_ReadOpLog(h, c.mode), 1);
    const auto q = queriesFor(c.command);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], c.command == 120 ? (Bytes{4, 0, 0, 0, 0, 0, 0, 0}) : Bytes(8, 0));
    const auto release = received(121);
    ASSERT_EQ(release.size(), c.command == 120 ? 1u : 0u);
    if (!release.empty()) {
      EXPECT_EQ(release[0].data, Bytes{4});
    }
    int last = -9;
    EXPECT_TRUE(sameOps(enumerateOps(h, &last), expected(false), false));
    EXPECT_EQ(last, 0);
  }
}

TEST_P(OpLogTest, WideUserNumbersTranslated) {
  addOps();
  void* h = open();
  ASSERT_NE(h, nullptr);
  int width = 0;
  ASSERT_EQ(X_GetPINWidth(h, &width), 1);
  ASSERT_GT(width, 5);
  int last = -9;
  // Downloaded by the first call.
  EXPECT_TRUE(sameOps(enumerateOps(h, &last), expected(true), false));
  EXPECT_EQ(last, 0);
}

TEST_P(OpLogTest, TextIdRecords) {
  addOps();
  sim.addOpLog(simOp(2, 7, devTime(2012, 3, 7, 8, 5, 9), 1, 2, 3));
  sim.setOpLogForm(sim::OpLogForm::Text60);
  void* h = open();
  ASSERT_NE(h, nullptr);
  const auto logs = sim.opLogs();
  const std::map<int, std::string> ids = {{1, "ADM-1"}, {2, "U-2"}, {3, "U-3"}};
  for (size_t i = 0; i < logs.size(); ++i) {
    SCOPED_TRACE(i);
    char op[24], second[24], timeText[17];
    std::memset(op, '#', sizeof(op));
    std::memset(second, '#', sizeof(second));
    int operation = -1, params[3] = {-1, -1, -1};
    ASSERT_EQ(X_SSR_GetOpLog(h, op, second, &operation, timeText, params), 1);
    EXPECT_EQ(std::string(op, strnlen(op, 24)), ids.at(logs[i].pin));
    const auto named = ids.find(logs[i].params[0]);
    EXPECT_EQ(std::string(second, strnlen(second, 24)), named == ids.end() ? "" : named->second);
    EXPECT_EQ(operation, logs[i].operation);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(params[k], logs[i].params[k]);
    const auto at = sim::term::decodeDeviceTime(logs[i].time);
    char want[32];
    std::snprintf(want, sizeof(want), "%02d-%02d-%04d %02d:%02d", at.month, at.day, at.year,
                  at.hour, at.minute);
    EXPECT_STREQ(timeText, want);
    if (i + 1 == logs.size()) {
      EXPECT_STREQ(timeText, "03-07-2012 08:05") << "no seconds";
    }
  }
  char timeText[17] = "unchanged";
  EXPECT_EQ(X_SSR_GetOpLog(h, nullptr, nullptr, nullptr, timeText, nullptr), 0);
  EXPECT_STREQ(timeText, "unchanged");
}

TEST_P(OpLogTest, RangedRecords) {
  addOps();
  void* h = open();
  ASSERT_NE(h, nullptr);
  int op = 0;
  EXPECT_EQ(X_GetOpLogEx(h, &op, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
            -2)
      << "no ranged set yet";
  sim.clearPackets();
  ASSERT_EQ(X_ReadOpLogEx(h, 2026, 10, 30, 9, 0, 30, 2026, 10, 30, 23, 59, 59, 0x01020304), 1);
  const auto req = received(2012);
  ASSERT_EQ(req.size(), 1u);
  Bytes want;
  putLe(want, 0x01020304, 4);
  putLe(want, devTime(2026, 10, 30, 9, 0, 30), 4);
  putLe(want, devTime(2026, 10, 30, 23, 59, 59), 4);
  EXPECT_EQ(req[0].data, want);
  std::vector<Op> inRange;
  for (const Op& o : expected(false))
    if (o.at.day == 30 && (o.at.minute > 0 || o.at.second >= 30)) inRange.push_back(o);
  ASSERT_EQ(inRange.size(), 4u);
  int last = -9;
  EXPECT_TRUE(sameOps(enumerateRanged(h, &last), inRange, true));
  EXPECT_EQ(last, 0);

  // A range with nothing in it.
  ASSERT_EQ(X_ReadOpLogEx(h, 2020, 1, 1, 0, 0, 0, 2020, 1, 2, 0, 0, 0, 0), 1);
  EXPECT_EQ(X_GetOpLogEx(h, &op, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
            0);
  sim.ackError(2012, 1);
  EXPECT_EQ(X_ReadOpLogEx(h, 2026, 1, 1, 0, 0, 0, 2026, 12, 31, 0, 0, 0, 0), 0);
  EXPECT_EQ(X_GetOpLogEx(h, &op, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
            -2)
      << "a refused read leaves no ranged set";
}

TEST_P(OpLogTest, ATemplateSetReadEndsTheRangedSet) {
  addOps();
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_ReadOpLogEx(h, 2026, 10, 30, 9, 0, 30, 2026, 10, 30, 23, 59, 59, 0), 1);
  // The template set lands in the same buffer: its bytes are no operation records.
  ASSERT_EQ(X_ReadTempData(h), 1);
  int op = -9;
  EXPECT_EQ(X_GetOpLogEx(h, &op, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
            -2);
  EXPECT_EQ(op, -9);
}

TEST_P(OpLogTest, OldFirmwareHasNoOperationLog) {
  addOps();
  void* h = openWith(kOldFirmware);
  ASSERT_NE(h, nullptr);
  sim.clearPackets();
  int params[4];
  char text[32];
  EXPECT_EQ(X_ReadOpLog(h, 1), 0);
  EXPECT_EQ(X_GetOpLog(h, nullptr, nullptr, params, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr),
            0);
  EXPECT_EQ(X_SSR_GetOpLog(h, nullptr, nullptr, nullptr, text, params), 0);
  EXPECT_EQ(X_ReadOpLogEx(h, 2026, 1, 1, 0, 0, 0, 2026, 12, 31, 0, 0, 0, 0), 0);
  EXPECT_EQ(X_GetOpLogEx(h, nullptr, nullptr, params, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, text),
            0);
  EXPECT_TRUE(sim.packets().empty()) << "nothing is asked";
}

TEST_P(OpLogTest, RefusedAndFailedWithoutFallback) {
  addOps();
  void* h = openWith(kNewFirmware);
  ASSERT_NE(h, nullptr);
  sim.ackError(1503, 1);
  EXPECT_EQ(X_ReadOpLog(h, 1), 0);
  sim.ackError(121, 1);
  EXPECT_EQ(X_ReadOpLog(h, 1), -2) << "the release answers for the read";
  sim.clearPackets();
  sim.setDataSetReads(false);
  EXPECT_EQ(X_ReadOpLog(h, 1), -2);
  EXPECT_TRUE(queriesFor(7).empty() && received(7).empty()) << "no table read";
  EXPECT_EQ(X_GetOpLog(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr),
            -2);
}

TEST_P(OpLogTest, ClearsAndTheGenericTableRead) {
  addOps();
  sim.addAttLog(sim::TerminalAttLog{});
  void* h = open();
  ASSERT_NE(h, nullptr);

  // The operation table by the table read: bare 16-byte records.
  uint8_t table[256];
  std::memset(table, 0xEE, sizeof(table));
  table[0] = 4;
  ASSERT_EQ(X_ReadData(h, table, sizeof(table)), 1);
  Bytes want;
  for (const auto& l : sim.opLogs()) {
    putLe(want, l.pin, 2);
    want.push_back(l.operation);
    want.push_back(0);
    putLe(want, l.time, 4);
    for (uint16_t p : l.params) putLe(want, p, 2);
  }
  EXPECT_EQ(Bytes(table, table + want.size()), want);
  uint8_t unknown[8] = {9};
  EXPECT_EQ(X_ReadData(h, unknown, sizeof(unknown)), -2);
  EXPECT_EQ(X_ReadData(h, unknown, 0), 4);
  EXPECT_EQ(X_ReadData(h, nullptr, 8), 4);

  struct Case {
    const char* name;
    int (*clear)(void*);
    uint16_t command;
    size_t (*held)(const sim::TerminalSim&);
  };
  const Case cases[] = {
      {"attendance", X_ClearLogData, 15, [](const sim::TerminalSim& s) { return s.attLogs().size(); }},
      {"operations", X_ClearOpLogData, 33, [](const sim::TerminalSim& s) { return s.opLogs().size(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.held(sim), 0u);
    sim.ackError(c.command, 1);
    EXPECT_EQ(c.clear(h), -2);
    EXPECT_GT(c.held(sim), 0u) << "refused: nothing cleared";
    EXPECT_EQ(c.clear(h), 1);
    EXPECT_EQ(c.held(sim), 0u);
    const auto sent = received(c.command);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1].data.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Links, OpLogTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
