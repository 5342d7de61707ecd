// Damaged attendance sets: each gives the records before the damage and
// then a clean end of enumeration (0, again on every later call, with no
// second download and no read past the set), never a crash or a read past
// the buffer (the sanitizers watch).
#include "logs_fixture.h"

namespace ovx::test {
namespace {

enum class Form { Compact, Extended, Text40 };

struct BadCase {
  const char* name;
  Form form;
  Bytes set;            // as the terminal answers it, byte count included
  size_t records;       // handed out before the end
  uint32_t lastTime;    // time of the last record handed out (compact cases)
};

Bytes extended(uint32_t user, uint32_t time) {
  Bytes b;
  putLe(b, user, 4);
  putLe(b, time, 4);
  b.push_back(1);
  b.push_back(2);
  putLe(b, 0, 2);
  putLe(b, 9, 4);
  return b;
}

Bytes text40(const std::string& id, uint32_t time) {
  Bytes b;
  putLe(b, 1, 2);
  putField(b, id, 24);
  b.push_back(1);
  putLe(b, time, 4);
  b.push_back(0);
  putLe(b, 0, 4);
  putLe(b, 0, 4);
  return b;
}

Bytes cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

std::vector<BadCase> badCases() {
  const uint32_t t = devTime(2026, 11, 2, 8, 0, 0);
  const uint32_t top = 0x7FFFFF00u;  // close below the last device time 0x7FFFFFFF
  const Bytes a = longRecord(5, 1, 0, t);
  Bytes countTooBig;
  putLe(countTooBig, 100, 4);
  countTooBig = cat(countTooBig, a);
  Bytes countTooSmall;
  putLe(countTooSmall, 8, 4);
  countTooSmall = cat(countTooSmall, cat(a, shortRecord(5, 1, 1, 60)));
  return {
      {"ends inside a long record", Form::Compact, counted(cat(a, cut(longRecord(6, 0, 0, t), 6))),
       1, t},
      {"ends inside a short record", Form::Compact, counted(cat(a, cut(shortRecord(6, 0, 0, 9), 2))),
       1, t},
      {"ends after the PIN of a record", Form::Compact, counted(cat(a, {0x06})), 1, t},
      {"short record first: no base time", Form::Compact,
       counted(cat(shortRecord(5, 1, 0, 30), a)), 0, 0},
      {"delta past the last device time", Form::Compact,
       counted(cat(cat(longRecord(5, 0, 0, top), shortRecord(5, 0, 0, 0xFF)),
                   shortRecord(5, 0, 0, 0x100))),
       2, top + 0xFF},
      {"end marker", Form::Compact, counted(cat(cat(a, {0xFF, 0xFF, 0x00, 0x00}), a)), 1, t},
      {"byte count above what came", Form::Compact, countTooBig, 1, t},
      {"byte count below what came", Form::Compact, countTooSmall, 1, t},
      {"no byte count at all", Form::Compact, {0x08, 0x00}, 0, 0},
      {"extended record cut", Form::Extended,
       counted(cat(extended(1001, t), cut(extended(1002, t), 10))), 1, t},
      {"text-id record cut", Form::Text40, counted(cat(text40("A-1", t), cut(text40("B-2", t), 39))),
       1, t},
  };
}

TEST_P(LogsTest, DamagedSetsEndCleanly) {
  for (const BadCase& c : badCases()) {
    SCOPED_TRACE(c.name);
    sim.setAttLogBytes(c.set);
    void* h = open();
    ASSERT_NE(h, nullptr);
    api(h).extendFormat = c.form == Form::Extended ? 1 : 0;
    sim.clearPackets();
    int last = -9;
    std::vector<Punch> got;
    if (c.form == Form::Text40) {
      api(h).pinWidth = 24;
      got = enumerateSsr(h, &last);
    } else {
      got = enumerate(h, c.form == Form::Extended, &last);
    }
    // A set with no record at all is downloaded again by each call, like an
    // empty log; a damaged one is kept and keeps ending.
    const bool empty = api(h).attLogDataLength == 0;
    EXPECT_EQ(last, 0);
    ASSERT_EQ(got.size(), c.records);
    if (c.records > 0 && c.form != Form::Text40) {
      EXPECT_EQ(got.back().time(), c.lastTime);
    }
    const size_t cursor = api(h).attLogCursor;
    for (int i = 0; i < 3; ++i) {
      const int r = c.form == Form::Text40
                        ? X_SSR_GetLog(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr)
                        : X_GetLog(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
      EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(api(h).attLogCursor, cursor) << "the cursor stays where it stopped";
    if (!empty) {
      EXPECT_EQ(queriesFor(13).size(), 1u) << "no second download";
    }
    X_Close(h);
  }
}

// A short record at the start of a set is not added to the base time of a
// set enumerated before it.
TEST_P(LogsTest, NoBaseTimeFromAnEarlierSet) {
  const uint32_t t = devTime(2026, 11, 2, 8, 0, 0);
  sim.setAttLogBytes(counted(longRecord(5, 1, 0, t)));
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(enumerate(h).size(), 1u);
  sim.setAttLogBytes(counted(cat(shortRecord(5, 1, 0, 30), longRecord(6, 1, 0, t + 5000))));
  ASSERT_EQ(X_ReadLog(h, 1), 1);
  int last = -9;
  EXPECT_TRUE(enumerate(h, false, &last).empty());
  EXPECT_EQ(last, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, LogsTest, ::testing::Values(Net::Tcp), netName);

}  // namespace
}  // namespace ovx::test
