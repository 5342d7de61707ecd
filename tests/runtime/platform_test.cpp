/*
 * Exercises the platform layer: hex dumps, the tick clock and sleep, dynamic loading and the span
 * timer. Each dump test creates a `LogCapture` before calling `pd_dump`, then passes it to
 * `debugLines`, which checks level and tag and returns the bare texts to compare. Calls written
 * with a leading `::` go to the global names, the others are looked up from inside `ovx`. Sleeps
 * are checked against lower bounds, because a scheduler may wake a thread late.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <string>
#include <vector>

#include "ovx/platform.h"
#include "runtime/platform.h"
#include "runtime/stat_timer.h"
#include "support/log_capture.h"

namespace ovx {
namespace {

// Uses EXPECT, since ASSERT cannot return from a function that has a result; a line with a wrong
// level or tag is reported and still returned.
std::vector<std::string> debugLines(const test::LogCapture& capture) {
  std::vector<std::string> out;
  for (const auto& l : capture.lines()) {
    EXPECT_EQ(l.level, LogLevel::Debug);
    EXPECT_EQ(l.tag, "OVX");
    out.push_back(l.text);
  }
  return out;
}

TEST(PlatformDump, TwentyBytesGiveTitleFullLineAndPaddedTail) {
  test::LogCapture capture;
  std::string data = "0123456789ABCDEF";
  // The explicit length 4 is needed because the literal starts with a zero byte, where the plain
  // constructor would stop. 16 + 4 bytes give the 20 in the title.
  data += std::string("\x00 ~\x7f", 4);
  pd_dump("frame", data.data(), static_cast<int>(data.size()));
  const auto lines = debugLines(capture);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "frame:20\n");
  EXPECT_EQ(lines[1],
            "000000: 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46   0123456789ABCDEF\n");
  // 4 byte columns, 12 three-space fillers, two spaces, 4 characters; the
  // space and the control bytes print as '.'.
  EXPECT_EQ(lines[2], "000010: 00 20 7e 7f " + std::string(36, ' ') + "  " + "..~.\n");
}

TEST(PlatformDump, OffsetsCountFromTheStartAndExactMultiplesEndCleanly) {
  test::LogCapture capture;
  std::vector<char> data(48, 'x');
  pd_dump(nullptr, data.data(), 48);
  const auto lines = debugLines(capture);
  // A null title writes no title line, so all three lines are data: 48 / 16 = 3. Index 1 therefore
  // starts at byte 16 (hex 10) and index 2 at byte 32 (hex 20).
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(0, 8), "000010: ");
  EXPECT_EQ(lines[2].substr(0, 8), "000020: ");
  // 8 for the offset, 48 for the hex columns, 2 spaces, 16 characters and the newline: 75 in all.
  EXPECT_EQ(lines[2].size(), 8u + 16 * 3 + 2 + 16 + 1);
}

TEST(PlatformDump, EmptyOrMissingInputWritesOnlyTheTitle) {
  test::LogCapture capture;
  pd_dump("empty", "abc", 0);
  pd_dump(nullptr, "abc", 0);
  pd_dump("negative", "abc", -5);
  pd_dump(nullptr, nullptr, 10);  // no data: nothing to read
  const auto lines = debugLines(capture);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "empty:0\n");
  EXPECT_EQ(lines[1], "negative:-5\n");
}

TEST(PlatformDump, ExportedNameWritesTheSameLines) {
  test::LogCapture capture;
  ::pd_dump("x", "A", 1);
  const auto lines = debugLines(capture);
  ASSERT_EQ(lines.size(), 2u);
  // One byte is present, so 15 missing columns of three spaces make the 45.
  EXPECT_EQ(lines[1], "000000: 41 " + std::string(45, ' ') + "  A\n");
}

TEST(PlatformClock, TicksFollowTheWallClockInMilliseconds) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  const uint32_t expected =
      static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
  const uint32_t ticks = pd_get_ticks();
  // Unsigned subtraction stays right when the 32-bit count wraps; a tick behind `expected` would
  // turn into a huge difference and fail.
  EXPECT_LE(ticks - expected, 50u);
  EXPECT_LE(::pd_get_ticks() - ticks, 50u);
}


TEST(PlatformClock, SleepSplitsSecondsAndMicroseconds) {
  // 30 ms needs only the microsecond part, while 1500 ms is one whole second plus 500000
  // microseconds.
  for (int ms : {30, 1500}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pd_msleep(ms), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_GE(took.count(), ms) << ms;
  }
  EXPECT_EQ(pd_msleep(0), 0);
}

TEST(PlatformLoader, OpensResolvesAndReportsErrors) {
  void* lib = pd_dlopen("libc.so.6", 0);
  ASSERT_NE(lib, nullptr) << pd_dlerror();
  EXPECT_NE(pd_dlsym(lib, "strlen"), nullptr);
  EXPECT_EQ(pd_dlsym(lib, "ovx_no_such_symbol"), nullptr);
  EXPECT_NE(pd_dlerror(), nullptr);
  EXPECT_EQ(pd_dlclose(lib), 0);
  EXPECT_EQ(::pd_dlopen("/nonexistent/libovxmissing.so", 0), nullptr);
  // Kept in a variable because the text is used twice, and `dlerror` clears its error once read.
  const char* err = ::pd_dlerror();
  ASSERT_NE(err, nullptr);
  EXPECT_NE(std::string(err).find("libovxmissing"), std::string::npos);
}

TEST(PlatformStatTimer, MeasuresTheSpanBetweenStamps) {
  CStatTimer timer;
  EXPECT_EQ(timer.GetMicroSeconds(), 0);
  timer.SetStartTime();
  pd_msleep(20);
  timer.SetEndTime();
  EXPECT_GE(timer.GetMicroSeconds(), 20000);
  EXPECT_GE(timer.GetMilliSeconds(), 20);
  // Whole seconds are truncated, so a span of about 20 ms counts as 0.
  EXPECT_EQ(timer.GetSeconds(), 0);
  EXPECT_EQ(timer.GetMilliSeconds(), timer.GetMicroSeconds() / 1000);
  timer.Initialize();
  EXPECT_EQ(timer.GetStartTime().tv_sec, 0);
  EXPECT_EQ(timer.GetEndTime().tv_usec, 0);
  const uint32_t a = CStatTimer::GetCurrentTime();
  pd_msleep(2);
  // The difference is in microseconds: a 2 ms sleep must add at least 2000.
  EXPECT_GE(CStatTimer::GetCurrentTime() - a, 2000u);
}

}  // namespace
}  // namespace ovx
