// The month's attendance reports made as the demo makes them (the built
// ovxctl against the TFT sample terminal, simulated in this process) and
// opened in headless Chromium: the GB2312 pages decode, their titles and rows
// render, the abnormity rows with the sample's known late arrivals, early
// leaves and absences. Pages and screenshots are kept under the build
// directory (test-artefacts/tools/).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "ovxctl_fixture.h"
#include "support/browser.h"
#include "terminal_sim.h"

namespace ovx::test {
namespace {

namespace fs = std::filesystem;

// The sample's people with punches in November (200 less the two who left).
constexpr int kUsers = 198;

class OvxctlReportBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = findChromium();
    if (!browser_) GTEST_SKIP() << "no chromium installed (set OVX_CHROMIUM or install chromium)";
    artefacts_ = fs::path(OVX_BINARY_DIR) / "test-artefacts" / "tools";
    fs::create_directories(artefacts_);
    std::string error;
    ASSERT_TRUE(sim.loadDataFile(std::string(OVX_SOURCE_DIR) + "/sim/terminal/sample-terminal-tft.txt", &error))
        << error;
    sim::TerminalSimOptions opts;
    opts.tcpPort = 0;
    ASSERT_TRUE(sim.start(opts, &error)) << error;
  }
  void TearDown() override { sim.stop(); }

  // ovxctl report over the whole of November; the page's path.
  std::string report(const std::string& type) {
    const std::string page = (artefacts_ / ("november-" + type + ".html")).string();
    fs::remove(page);
    const ToolRun r = runTool({"report", "--connect",
                               "protocol=TCP,address=127.0.0.1,port=" + std::to_string(sim.tcpPort()), "--from",
                               "2026-11-01", "--to", "2026-11-30", "--type", type, "-o", page});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, type + " report written to " + page + "\n");
    return page;
  }

  // The rendered DOM; the screenshot beside the page.
  std::string render(const std::string& page) {
    const std::string png = fs::path(page).replace_extension(".png").string();
    const RenderedPage r = renderPage(*browser_, page, png, 1400, 900);
    EXPECT_TRUE(r.domFinished) << "browser did not finish in time";
    EXPECT_TRUE(r.shotFinished) << "browser did not finish in time";
    EXPECT_GT(r.screenshot.size(), 1000u) << "no screenshot";
    EXPECT_EQ(r.screenshot.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    return r.dom;
  }

  // The pieces of the DOM that begin with `mark`: its table rows ("<tr>"),
  // the sheets of the punch report.
  static std::vector<std::string> pieces(const std::string& dom, const std::string& mark) {
    std::vector<std::string> out;
    for (size_t p = dom.find(mark); p != std::string::npos;) {
      const size_t next = dom.find(mark, p + mark.size());
      out.push_back(dom.substr(p, next == std::string::npos ? std::string::npos : next - p));
      p = next;
    }
    return out;
  }
  static std::vector<std::string> rows(const std::string& dom) { return pieces(dom, "<tr>"); }
  // The first row that holds every one of `texts`, or "".
  static std::string rowWith(const std::vector<std::string>& all, const std::vector<std::string>& texts) {
    for (const auto& r : all) {
      bool every = true;
      for (const auto& t : texts) every = every && r.find(t) != std::string::npos;
      if (every) return r;
    }
    return "";
  }

  std::optional<std::string> browser_;
  fs::path artefacts_;
  sim::TerminalSim sim;
};

TEST_F(OvxctlReportBrowserTest, TheMonthsAbnormityReportRendersItsRows) {
  const std::string dom = render(report("abnormity"));
  EXPECT_NE(dom.find("<title>考勤异常</title>"), std::string::npos) << dom.substr(0, 2000);
  EXPECT_NE(dom.find("Brightwater Foods Ltd"), std::string::npos);
  EXPECT_NE(dom.find("日期:11-01&nbsp;至&nbsp;11-30"), std::string::npos);
  const auto all = rows(dom);
  // Two header rows, then a row per user and scheduled day: every day of
  // the month and none after it (the device calendar has an 11-31).
  EXPECT_EQ(all.size(), 2u + kUsers * 30) << all.size();
  EXPECT_EQ(rowWith(all, {">11-31<"}), "");

  // Known days of the sample: a late check-in on the day shift (08:27:05)
  // and on the late shift (14:14:36), an early leave (16:07:01), a weekday
  // without punches, and a night shift whose check-out is the next morning.
  const struct {
    std::vector<std::string> texts;
  } known[] = {
      {{">11-03<", "Fatima Costa", "Day shift", "08:27", "迟到(27分钟)"}},
      {{">11-03<", "Hana Moreau", "Late shift", "14:14", "迟到(14分钟)"}},
      {{">11-03<", "David Dahl", "16:07", "早退(52分钟)"}},
      {{">11-04<", "Sami Eriksen", "旷工"}},
      {{">11-09<", "Sami Varga", "Night shift", "21:50", "05:01", "早退(58分钟)"}},
  };
  for (const auto& k : known) EXPECT_NE(rowWith(all, k.texts), "") << k.texts[1];
  int late = 0, early = 0, absent = 0;
  for (const auto& r : all) {
    late += r.find("迟到(") != std::string::npos;
    early += r.find("早退(") != std::string::npos;
    absent += r.find("旷工") != std::string::npos;
  }
  // About 8 % of the attended shifts come late, 5 % leave early; weekends
  // are scheduled days without punches, so absences are many.
  EXPECT_GT(late, 200);
  EXPECT_GT(early, 150);
  EXPECT_GT(absent, kUsers * 8);
}

TEST_F(OvxctlReportBrowserTest, TheMonthsStatisticsHaveARowPerUser) {
  const std::string dom = render(report("statistics"));
  EXPECT_NE(dom.find("<title>考勤统计</title>"), std::string::npos) << dom.substr(0, 2000);
  const auto all = rows(dom);
  EXPECT_EQ(all.size(), 1u + kUsers);  // the header, then one row per user
  const std::string fatima = rowWith(all, {"000001004", "Fatima Costa", "Day shift"});
  ASSERT_NE(fatima, "");
  // Hours scheduled and attended, late and early minutes, absences counted.
  for (const char* unit : {"(小时)", "(分钟)", "(次)"}) EXPECT_NE(fatima.find(unit), std::string::npos) << unit;
}

TEST_F(OvxctlReportBrowserTest, TheMonthsPunchSheetsHaveASheetPerUser) {
  const std::string dom = render(report("punches"));
  EXPECT_NE(dom.find("<title>punches 2026-11-01 - 2026-11-30</title>"), std::string::npos) << dom.substr(0, 2000);
  EXPECT_NE(dom.find("流水纪录"), std::string::npos);
  const auto sheets = pieces(dom, "<table border=\"1\" width=\"102%\"");
  EXPECT_EQ(sheets.size(), static_cast<size_t>(kUsers));
  // Fatima Costa's sheet: a cell per day; her 1 November (a Sunday) is
  // empty, her 3rd holds 08:27:05, 12:13:00, 12:43:22 and 17:00:32.
  const auto days = pieces(rowWith(sheets, {"Fatima Costa"}), "<td width=\"6%\" height=\"1\" align=\"center\">");
  ASSERT_GE(days.size(), 30u);
  EXPECT_NE(days[0].find(">&nbsp;</td>"), std::string::npos) << days[0];
  std::vector<std::string> shown;  // the cell's ">hh:mm</td>" texts
  const std::string& d = days[2];
  for (size_t p = d.find(':'); p != std::string::npos; p = d.find(':', p + 1))
    if (p >= 3 && d[p - 3] == '>' && d.compare(p + 3, 5, "</td>") == 0) shown.push_back(d.substr(p - 2, 5));
  EXPECT_EQ(shown, (std::vector<std::string>{"08:27", "12:13", "12:43", "17:00"})) << days[2];
}

}  // namespace
}  // namespace ovx::test
