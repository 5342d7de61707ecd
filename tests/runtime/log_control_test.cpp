// The application's log control: level, callback in place of the platform
// log, and the library version.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ovx/log.h"
#include "ovx/version.h"
#include "runtime/log.h"

namespace ovx {
namespace {

// Holds its own copies of the tag and line, so a test can compare them after the callback has
// returned.
struct Received {
  int level;
  std::string tag;
  std::string line;
};

// The cast is unchecked: `context` must be the address of a `std::vector<Received>` that stays
// alive for as long as this callback is set.
void collect(int level, const char* tag, const char* line, void* context) {
  static_cast<std::vector<Received>*>(context)->push_back({level, tag, line});
}

// Restores the defaults whatever a test leaves behind.
class LogControl : public ::testing::Test {
 protected:
  // GoogleTest calls this before the fixture's members are destroyed, so the callback holding
  // `&got` is dropped while `got` still exists.
  void TearDown() override {
    ovx_set_log_callback(nullptr, nullptr);
    ovx_set_log_level(OVX_LOG_INFO);
  }
  std::vector<Received> got;
};

TEST_F(LogControl, CallbackGetsLinesAtOrAboveTheLevelWithoutTheirNewline) {
  ovx_set_log_callback(collect, &got);
  ASSERT_EQ(ovx_set_log_level(OVX_LOG_WARN), 0);
  // Info is below the warning level just set, so three log calls leave two entries.
  OVX_LOGI("not this\n");
  // The trailing newline is cut before the callback sees the text: "warn 5\n" arrives as "warn 5".
  OVX_LOGW("warn %d\n", 5);
  OVX_LOGE("error");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].level, OVX_LOG_WARN);
  EXPECT_EQ(got[0].tag, "OVX");
  EXPECT_EQ(got[0].line, "warn 5");
  EXPECT_EQ(got[1].level, OVX_LOG_ERROR);

  // `got` is not cleared here, so the debug line becomes the third entry, at index 2.
  ASSERT_EQ(ovx_set_log_level(OVX_LOG_DEBUG), 0);
  EXPECT_TRUE(logEnabled(LogLevel::Debug));
  OVX_LOGD("dump");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].line, "dump");
}

TEST_F(LogControl, SilentPassesNothingAndBadLevelsChangeNothing) {
  ovx_set_log_callback(collect, &got);
  // Neither 2 nor 9 is accepted as a level. After both refusals the info line below still arrives,
  // which shows that the default level stayed in force.
  EXPECT_EQ(ovx_set_log_level(2), -1);
  EXPECT_EQ(ovx_set_log_level(9), -1);
  OVX_LOGI("still at info");
  ASSERT_EQ(ovx_set_log_level(OVX_LOG_SILENT), 0);
  OVX_LOGE("nobody hears this");
  EXPECT_FALSE(logEnabled(LogLevel::Error));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, "still at info");
}

// Without a callback the level applies to the platform log (standard error
// on hosts) as well.
TEST_F(LogControl, LevelAppliesToThePlatformLog) {
  ASSERT_EQ(ovx_set_log_level(OVX_LOG_WARN), 0);
  ::testing::internal::CaptureStderr();
  OVX_LOGI("info line not written");
  OVX_LOGW("warning line written");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("info line not written"), std::string::npos) << err;
  EXPECT_NE(err.find("warning line written"), std::string::npos) << err;

  ASSERT_EQ(ovx_set_log_level(OVX_LOG_SILENT), 0);
  EXPECT_FALSE(logEnabled(LogLevel::Error));
  ::testing::internal::CaptureStderr();
  OVX_LOGE("error line not written");
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
}

TEST_F(LogControl, NullCallbackGivesTheLinesBackAndTheOldOneIsNotCalledAgain) {
  ovx_set_log_callback(collect, &got);
  OVX_LOGW("first");
  // `got` stays at one entry although a second warning is logged after this call.
  ovx_set_log_callback(nullptr, nullptr);
  OVX_LOGW("to the platform log");
  ASSERT_EQ(got.size(), 1u);
}

// `replaceSelf` is registered with a null context, so it takes the vector for `collect` from here;
// it must be set before the first line is logged.
std::vector<Received>* gSecond = nullptr;

// Replaces itself with `collect` on its first line.
void replaceSelf(int, const char*, const char*, void*) { ovx_set_log_callback(collect, gSecond); }

// "one" is consumed by `replaceSelf`, which records nothing, so only "two" reaches `got`. A logger
// that held a non-recursive lock during the callback, and took the same lock in the setter, would
// hang here.
TEST_F(LogControl, CallbackMayReplaceItselfFromInside) {
  gSecond = &got;
  ovx_set_log_callback(replaceSelf, nullptr);
  OVX_LOGW("one");
  OVX_LOGW("two");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, "two");
}

TEST(LibraryVersion, TextMatchesTheHeader) {
  char expected[32];
  std::snprintf(expected, sizeof expected, "%d.%d.%d", OVX_VERSION_MAJOR, OVX_VERSION_MINOR,
                OVX_VERSION_PATCH);
  EXPECT_STREQ(ovx_version(), expected);
}

}  // namespace
}  // namespace ovx
