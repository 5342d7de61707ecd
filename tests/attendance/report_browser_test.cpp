// The three reports opened in headless Chromium: the GB2312 page is decoded,
// the title and the table rows render, and a screenshot is kept under the
// build directory (test-artefacts/attendance/).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "attendance/report_fixture.h"
#include "support/browser.h"

namespace {

using namespace ovx::test::att;
using ovx::test::findChromium;
using ovx::test::renderPage;
namespace fs = std::filesystem;

// Midnight of the first day of the period; the fixture's shifts and punches are offsets from it in
// seconds.
const std::uint32_t D = devTime(2024, 5, 10);
std::uint32_t at(int day, int h, int m) { return D + static_cast<std::uint32_t>(day * 86400 + h * 3600 + m * 60); }

class ReportBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = findChromium();
    // A skip here leaves out the test body but not TearDown, which then calls SSRfree with no run
    // open.
    if (!browser_) GTEST_SKIP() << "no chromium installed (set OVX_CHROMIUM or install chromium)";
    artefacts_ = fs::path(OVX_BINARY_DIR) / "test-artefacts" / "attendance";
    fs::create_directories(artefacts_);
    smallCase(f);
    append(f.users, userRecord(12, "Li", 1, {1, 0, 0, 0}, "12"));
    // Against 08:00-17:00, user 9 is 6 minutes late and 10 early on the first day and on time on
    // the second. User 12 has no punch on the first day and only an arrival on the second. Two
    // users over two days give the four shifts of the abnormity page.
    f.punch(9, at(0, 8, 6), 0);
    f.punch(9, at(0, 16, 50), 1);
    f.punch(9, at(1, 7, 58), 0);
    f.punch(9, at(1, 17, 3), 1);
    f.punch(12, at(1, 8, 0), 0);
    f.write();
    f.open();
    for (int u : {9, 12}) Calcssruseratt(u, D, D + 86400);
  }
  void TearDown() override { SSRfree(); }

  std::string writeReport(int kind, const std::string& name) {
    std::string path = (artefacts_ / name).string();
    EXPECT_EQ(OpenHtmFd(kind, path.c_str()), 1);
    _TAttRules r{};
    EXPECT_EQ(ReadAttRule(&r), 1);
    // Kinds other than 12 and 13 fall through to the punch log, whose first argument becomes the
    // page title.
    if (kind == 12) {
      OutAttAbnorhtm(&r, D, D + 86400);
    } else if (kind == 13) {
      OutAttStathtm(&r, D, D + 86400);
    } else {
      OutputAttLogRep2("\xd4\xb1\xb9\xa4", D, D + 86400);  // 员工 in GB2312
    }
    return path;
  }

  // Rendered DOM of the page, and a screenshot of it next to the page.
  std::string render(const std::string& page, const std::string& png) {
    const auto r = renderPage(*browser_, page, (artefacts_ / png).string());
    EXPECT_TRUE(r.domFinished) << "browser did not finish in time";
    EXPECT_TRUE(r.shotFinished) << "browser did not finish in time";
    EXPECT_GT(r.screenshot.size(), 1000u) << "no screenshot";
    EXPECT_EQ(r.screenshot.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    return r.dom;
  }

  static int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
  }

  std::optional<std::string> browser_;
  fs::path artefacts_;
  AttFiles f;
};

TEST_F(ReportBrowserTest, AbnormityReportRenders) {
  std::string dom = render(writeReport(12, "abnormity.htm"), "abnormity.png");
  // The page is stored as GB2312 and the dumped DOM is compared as UTF-8, so a match shows that
  // the declared charset was applied.
  EXPECT_NE(dom.find("<title>考勤异常</title>"), std::string::npos) << dom;
  EXPECT_EQ(count(dom, "<tr>"), 2 + 4);  // two header rows, four shifts
  EXPECT_NE(dom.find("迟到(6分钟)"), std::string::npos);
  EXPECT_NE(dom.find("早退(10分钟)"), std::string::npos);
  EXPECT_NE(dom.find("旷工"), std::string::npos);
  EXPECT_NE(dom.find("Zhang"), std::string::npos);
}

TEST_F(ReportBrowserTest, StatisticsReportRenders) {
  std::string dom = render(writeReport(13, "statistics.htm"), "statistics.png");
  EXPECT_NE(dom.find("<title>考勤统计</title>"), std::string::npos) << dom;
  EXPECT_EQ(count(dom, "<tr>"), 1 + 2);  // header, two users
  // Two scheduled shifts of 540 minutes each.
  EXPECT_NE(dom.find("1080(分钟)"), std::string::npos);
  EXPECT_NE(dom.find("00012"), std::string::npos);
}

TEST_F(ReportBrowserTest, PunchLogReportRenders) {
  std::string dom = render(writeReport(11, "punchlog.htm"), "punchlog.png");
  EXPECT_NE(dom.find("<title>员工</title>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("流水纪录"), std::string::npos);
  EXPECT_NE(dom.find("17:03"), std::string::npos);
  // The DOM dump puts quotes round attribute values, unlike the written page. The inner day tables
  // have border 0 and are not counted.
  EXPECT_EQ(count(dom, "<table border=\"1\""), 2);  // one sheet per user with punches
}

}  // namespace
