/*
 * Checks the log macros through a LogCapture, which collects the lines written while it exists.
 * Each test creates the capture before logging and then reads back a list of lines with level, tag
 * and text.
 */
#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace ovx {
namespace {

TEST(Log, SinkReceivesFormattedLinesAtEveryLevelWithTag) {
  test::LogCapture capture;
  OVX_LOGD("debug %d", 1);
  OVX_LOGI("info %s", "two");
  OVX_LOGW("warn %02x", 0xA);
  OVX_LOGE("error");
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].level, LogLevel::Debug);
  EXPECT_EQ(lines[0].text, "debug 1");
  EXPECT_EQ(lines[1].text, "info two");
  EXPECT_EQ(lines[2].text, "warn 0a");
  EXPECT_EQ(lines[3].level, LogLevel::Error);
  for (const auto& l : lines) EXPECT_EQ(l.tag, "OVX");
}

TEST(Log, DebugIsSkippedWithoutSinkAndEnabledWithOne) {
  setLogLevel(LogLevel::Info);
  // These checks must come before the capture is created, because its sink switches Debug on even
  // though the level is still Info.
  EXPECT_FALSE(logEnabled(LogLevel::Debug));
  EXPECT_TRUE(logEnabled(LogLevel::Error));
  test::LogCapture capture;
  EXPECT_TRUE(logEnabled(LogLevel::Debug));
}

TEST(Log, LongLinesAreCutNotOverrun) {
  test::LogCapture capture;
  std::string big(10000, 'x');
  OVX_LOGI("%s", big.c_str());
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  // Of the 10000 characters 4095 remain, and the cut line still arrives as one entry.
  EXPECT_EQ(lines[0].text.size(), 4095u);
}

}  // namespace
}  // namespace ovx
