// HTML reports: byte-exact pages for a small case, the cell formats of the
// units and empty times, and the report file functions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "attendance/report_fixture.h"

namespace {

using namespace ovx::test::att;

// The expected pages show this day as 05-10.
const std::uint32_t D = devTime(2024, 5, 10);
std::uint32_t at(int day, int h, int m) { return D + static_cast<std::uint32_t>(day * 86400 + h * 3600 + m * 60); }

// %T and %H are markers that head() replaces, not printf conversions.
const char kHeadFmt[] =
    "<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=text/html; charset=gb2312>\r\n"
    "<title>%T</title>\r\n</head>\r\n<body>\r\n<p align=center>%H</p>\r\n";

std::string head(const std::string& title, const std::string& heading) {
  std::string s = kHeadFmt;
  // The title goes in first, so it must not contain %H itself, or the heading would land there.
  s.replace(s.find("%T"), 2, title);
  s.replace(s.find("%H"), 2, heading);
  return s;
}

const std::string kAbnHeader =
    "<tr>\r\n <td width=8% rowspan=2>日期</td>\r\n <td width=8% rowspan=2>工号</td>\r\n"
    " <td width=8% rowspan=2>姓名</td>\r\n <td width=8% rowspan=2>部门</td>\r\n"
    " <td width=8% rowspan=2>班次</td>\r\n <td width=11%>上班时间</td>\r\n"
    " <td width=11%>签到时间</td>\r\n <td width=12% rowspan=2>异常</td>\r\n"
    " <td width=8% rowspan=2>工作时长</td>\r\n <td width=3% rowspan=2>加班 </td>\r\n"
    " <td width=7% rowspan=2>请假</td>\r\n <td width=9% rowspan=2>其它</td>\r\n</tr>\r\n"
    "<tr>\r\n <td width=11%>上班时间</td>\r\n <td width=11%>签到时间</td>\r\n</tr>\r\n";

// Expected texts are kept in UTF-8 and converted to GB2312 only for the comparison with the page
// bytes.
const std::string kStatHeader =
    "<tr>\r\n<td width=8%>工号</td>\r\n<td width=8%>姓名</td>\r\n<td width=8%>部门</td>\r\n"
    "<td width=8%>应到</td>\r\n<td width=8%>实到</td>\r\n<td width=8%>迟到</td>\r\n"
    "<td width=8%>早退</td>\r\n<td width=8%>旷工</td>\r\n<td width=9%>工作时长</td>\r\n"
    "<td width=8%>请假</td>\r\n<td width=9%>加班</td>\r\n<td width=9%>其它</td>\r\n</tr>\r\n";

// The cells hold a full-width space, not an ASCII one. The text also closes the row, so only
// another row or the end of the table can follow.
const std::string kSpaces =
    "<td width=7%>　</td>\r\n<td width=7%>　</td>\r\n<td width=9%>　</td>\r\n</tr>\r\n";

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { smallCase(f); }
  void TearDown() override { SSRfree(); }
  // Reads the rules through the engine, so a run must be open.
  _TAttRules rules() {
    _TAttRules r{};
    EXPECT_EQ(ReadAttRule(&r), 1);
    return r;
  }
  // Runs the calculation of user 9 over `days` days and writes one report.
  std::string report(int kind, int days = 1, bool calc = true) {
    // The engine works from the files, so every punch and record has to be in f before this point.
    f.write();
    f.open();
    // The end is the start of the last day: days = 1 gives D itself and days = 3 gives D + 172800.
    // The last day still counts in full.
    std::uint32_t end = D + static_cast<std::uint32_t>(days - 1) * 86400;
    if (calc) Calcssruseratt(9, D, end);
    return write(kind, end);
  }
  std::string write(int kind, std::uint32_t end) {
    // The page is read back right after the output function returns, with no closing call in
    // between, so that function has to leave a complete file.
    std::string path = f.path("report.htm");
    EXPECT_EQ(OpenHtmFd(kind, path.c_str()), 1);
    _TAttRules r = rules();
    if (kind == 12) {
      EXPECT_EQ(OutAttAbnorhtm(&r, D, end), 1);
    } else if (kind == 13) {
      EXPECT_EQ(OutAttStathtm(&r, D, end), 1);
    } else if (kind == 11) {
      EXPECT_EQ(OutputAttLogRep2("Att", D, end), 1);
    }
    return readText(path);
  }
  AttFiles f;
};

TEST_F(ReportTest, AbnormityPageSmallCase) {
  // 08:06 is 360 s after the shift start and 16:50 is 600 s before its end, hence 6 and 10
  // minutes. The time between them is 8 h 44 min, and the work cell shows the whole hours, 8.
  f.punch(9, at(0, 8, 6), 0);
  f.punch(9, at(0, 16, 50), 1);
  std::string page = report(12);
  std::string expected =
      head("考勤异常", "考勤异常") +
      "<p align=left>ACME</p>\r\n<p align=left>日期:05-10&nbsp;至&nbsp;05-10</p>\r\n"
      "<table border=1 width=98%>\r\n" +
      kAbnHeader +
      "<tr>\r\n<td width=8%>05-10</td>\r\n<td width=8%>00009</td>\r\n<td width=8%>Zhang</td>\r\n"
      "<td width=8%>Sales</td>\r\n<td width=8%>Day</td>\r\n<td width=11%>08:00\r\n<p>17:00</td>\r\n"
      "<td width=11%>08:06\r\n<p>16:50</td>\r\n<td width=12%>迟到(6分钟)\r\n<p>早退(10分钟)</td>\r\n"
      "<td width=8%>8</td>\r\n" +
      kSpaces + "</table>\r\n</body>\r\n</html>\r\n";
  // The comparison in UTF-8 gives a readable difference when it fails; the next one checks the
  // bytes themselves.
  EXPECT_EQ(utf8FromGb2312(page), expected);
  EXPECT_EQ(page, gb2312(expected));
}

TEST_F(ReportTest, StatisticsPageSmallCase) {
  f.punch(9, at(0, 8, 6), 0);
  f.punch(9, at(0, 16, 50), 1);
  std::string page = report(13);
  // Attended time is the full 540 minutes of the shift although the user came late and left early;
  // those minutes appear only in their own cells. Absence is in days because the fourth unit code
  // of the small case is 3.
  std::string expected =
      head("考勤统计", "考勤统计") +
      "<p align=left>ACME</p>\r\n<p align=left>日期:05-10&nbsp;至&nbsp;05-10</p>\r\n"
      "<table border=1 width=100%>\r\n" +
      kStatHeader +
      "<tr>\r\n<td width=8%>00009</td>\r\n<td width=8%>Zhang</td>\r\n<td width=8%>Sales</td>\r\n"
      "<td width=8%>540(分钟)</td>\r\n<td width=8%>540(分钟)</td>\r\n<td width=8%>6(分钟)</td>\r\n"
      "<td width=8%>10(分钟)</td>\r\n<td width=8%>0(天)</td>\r\n<td width=8%>8</td>\r\n"
      "<td width=8%>&nbsp</td>\r\n<td width=9%>&nbsp</td>\r\n<td width=9%>&nbsp</td>\r\n</tr>\r\n"
      "</table>\r\n</body>\r\n</html>\r\n";
  EXPECT_EQ(page, gb2312(expected));
}

// One inner row for each time, or a single blank row for a day without punches.
std::string dayCellText(const std::vector<std::string>& times) {
  std::string s = "<td width=6% height=1 align=center>\r\n<table border=0 cellpadding=0 cellspacing=0 width=59%>\r\n";
  for (const std::string& t : times) s += "<tr>\r\n<td width=100% align=left>" + t + "</td>\r\n</tr>\r\n";
  if (times.empty()) s += "<tr>\r\n<td width=100% align=left>&nbsp;</td>\r\n</tr>\r\n";
  return s + "</table>\r\n</td>\r\n";
}

TEST_F(ReportTest, PunchLogPageThreeDays) {
  // A user without punches in the period gets no sheet, so this name must not appear in the page.
  append(f.users, userRecord(11, "NoPunch", 1, {1, 0, 0, 0}, "11"));
  // The later punch is stored first, yet the page lists 08:06 before 16:50.
  f.punch(9, at(0, 16, 50), 1);
  f.punch(9, at(0, 8, 6), 0);
  f.punch(9, at(2, 9, 0), 0);
  f.punch(9, at(3, 9, 0), 0);  // after the period
  // No calculation is run, since this report comes from the raw punches and not from derived
  // records.
  std::string page = report(11, 3, false);
  std::string numbers1, numbers2;
  char buf[80];
  for (int d = 1; d <= 31; ++d) {
    std::snprintf(buf, sizeof buf, "<td width=6%% height=32 align=center>%02d</td>", d);
    (d <= 16 ? numbers1 : numbers2) += buf;
  }
  std::string expected =
      head("Att", "流水纪录") + "<p align=left>Att:</p>\r\n<p>　</p>\r\n" +
      "<table border=1 width=102% height=1 cellspacing=1 cellpadding=0>\r\n<tr>\r\n"
      "<td width=100% height=32 align=center colspan=16>\r\n"
      "<p align = left>Att:9&nbsp;&nbsp;Att:Zhang&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Att:Sales</p>\r\n"
      "</td>\r\n</tr>\r\n<tr>\r\n" +
      numbers1 + "\r\n</tr>\r\n<tr>\r\n" + dayCellText({"08:06", "16:50"}) + dayCellText({}) +
      dayCellText({"09:00"}) + "</tr>\r\n<tr>\r\n" + numbers2 +
      "<td width=6% height=32 align=center>&nbsp;</td>\r\n</tr>\r\n<tr>\r\n"
      "<td width=6% height=1 align=center>\r\n<p align=left>&nbsp;</p>\r\n</td>\r\n</tr>\r\n"
      "</table>\r\n<p>　</p>\r\n</body>\r\n</html>\r\n";
  EXPECT_EQ(utf8FromGb2312(page), expected);
}

// late, early and workTime are in seconds, while start is an absolute time. The default class 1
// and user 9 exist in the small case, so a case that passes other numbers tests a failed look-up.
_AttAbnormite abn(std::int32_t late, std::int32_t early, std::uint8_t absent, std::int32_t start,
                  std::int32_t workTime, std::uint8_t classId = 1, std::uint32_t user = 9) {
  _AttAbnormite a{};
  a.UserNo = user;
  a.ClassId = classId;
  a.Absent = absent;
  a.AttDate = D;
  a.StartTime = start;
  a.EndTime = static_cast<std::int32_t>(at(0, 17, 0));
  a.Late = late;
  a.Early = early;
  a.WorkTime = workTime;
  return a;
}

TEST_F(ReportTest, AbnormityCellFormats) {
  // lateUnit becomes the second unit code, the one that applies to lateness.
  struct Case {
    const char* name;
    _AttAbnormite rec;
    std::uint32_t lateUnit;
    std::string fragment;
  };
  const std::int32_t s8 = static_cast<std::int32_t>(at(0, 8, 0));
  // Amounts are cut to whole units: 61 s is 1 minute, 90000 s is 1 day, and 30 s is 0 minutes and
  // leaves the cell blank. Code 0 prints the 600 seconds undivided, and an unknown code such as 77
  // divides by 60. A start at exactly midnight is shown as blank, like an empty time. Work time is
  // in whole hours: 32760 s is 9.1 h and prints 9, 31440 s is 8.73 h and prints 8.
  const std::vector<Case> cases = {
      {"30 s in minutes", abn(30, 0, 0, s8, 0), 1, "<td width=12%>&nbsp\r\n<p>&nbsp</td>"},
      {"61 s in minutes", abn(61, 0, 0, s8, 0), 1, "<td width=12%>迟到(1分钟)\r\n<p>&nbsp</td>"},
      {"600 s, code 0", abn(600, 0, 0, s8, 0), 0, "<td width=12%>迟到(600次)\r\n"},
      {"7200 s in hours", abn(7200, 0, 0, s8, 0), 2, "<td width=12%>迟到(2小时)\r\n"},
      {"90000 s in days", abn(90000, 0, 0, s8, 0), 3, "<td width=12%>迟到(1天)\r\n"},
      {"unknown code: minutes", abn(120, 0, 0, s8, 0), 77, "<td width=12%>迟到(2分钟)\r\n"},
      {"absent shows only absent", abn(600, 600, 1, s8, 0), 1, "<td width=12%>旷工</td>\r\n"},
      {"shift at midnight", abn(0, 0, 0, static_cast<std::int32_t>(D), 0), 1,
       "<td width=11%>&nbsp\r\n<p>17:00</td>\r\n<td width=11%>&nbsp\r\n<p>&nbsp\r\n</td>"},
      {"work time 32760", abn(0, 0, 0, s8, 32760), 1, "<td width=8%>9</td>"},
      {"work time 31440", abn(0, 0, 0, s8, 31440), 1, "<td width=8%>8</td>"},
      {"unknown class", abn(0, 0, 0, s8, 0, 99), 1, "<td width=8%>未设定</td>"},
      {"unknown user", abn(0, 0, 0, s8, 0, 1, 4242), 1,
       "<td width=8%>05-10</td>\r\n<td width=8%>&nbsp</td>\r\n<td width=8%>&nbsp</td>\r\n"
       "<td width=8%>&nbsp</td>\r\n"},
  };
  for (const Case& c : cases) {
    // The cases share one test body, so the trace tells which of them failed.
    SCOPED_TRACE(c.name);
    RulesSetup r;
    r.units = {1, c.lateUnit, 1, 1};
    f.rules = rulesRecord(r);
    f.write();
    f.open();
    // This must follow the open, which empties the derived files. Without a calculation the
    // appended record is the only one on the page.
    appendDerived(f, "AttAbnormite.dat", &c.rec, sizeof c.rec);
    std::string page = utf8FromGb2312(write(12, D));
    EXPECT_NE(page.find(c.fragment), std::string::npos) << page;
    // The run is ended here so that the next pass can write new rules and open again.
    SSRfree();
  }
}

TEST_F(ReportTest, StatisticsUnits) {
  // 97200 s is 27 h, made up of 18 h attended and 9 h absent.
  _AttDay d{};
  d.UserNo = 9;
  d.ScheduledSeconds = 97200;
  d.AttendedSeconds = 64800;
  d.LateCount = 1;
  d.LateSeconds = 360;
  d.EarlyCount = 1;
  d.EarlySeconds = 600;
  d.AbsentCount = 1;
  d.AbsentSeconds = 32400;
  struct Case {
    std::array<std::uint32_t, 4> units;
    std::string cells;
  };
  // The first code applies to scheduled and attended time, the others to late, early and absent in
  // that order. With {1, 1, 2, 3}, 600 s early is 0 hours and 32400 s absent is 0 days. Code 0
  // prints the counts for late, early and absent, but plain seconds for the first two cells, which
  // have no count.
  const std::vector<Case> cases = {
      {{1, 1, 2, 3},
       "<td width=8%>1620(分钟)</td>\r\n<td width=8%>1080(分钟)</td>\r\n<td width=8%>6(分钟)</td>\r\n"
       "<td width=8%>0(小时)</td>\r\n<td width=8%>0(天)</td>\r\n"},
      {{0, 0, 0, 0},
       "<td width=8%>97200(次)</td>\r\n<td width=8%>64800(次)</td>\r\n<td width=8%>1(次)</td>\r\n"
       "<td width=8%>1(次)</td>\r\n<td width=8%>1(次)</td>\r\n"},
      {{2, 3, 1, 2},
       "<td width=8%>27(小时)</td>\r\n<td width=8%>18(小时)</td>\r\n<td width=8%>0(天)</td>\r\n"
       "<td width=8%>10(分钟)</td>\r\n<td width=8%>9(小时)</td>\r\n"},
  };
  for (const Case& c : cases) {
    RulesSetup r;
    r.units = c.units;
    f.rules = rulesRecord(r);
    f.write();
    f.open();
    appendDerived(f, "AttDay.dat", &d, sizeof d);
    std::string page = utf8FromGb2312(write(13, D));
    // The department cell anchors the match, so the five values must come directly after it.
    EXPECT_NE(page.find("<td width=8%>Sales</td>\r\n" + c.cells), std::string::npos) << page;
    SSRfree();
  }
}

TEST_F(ReportTest, TextsFromFilesAreEscaped) {
  f.users = userRecord(9, "<b>A&B</b>", 1, {1, 0, 0, 0}, "9");
  f.punch(9, at(0, 8, 0), 0);
  std::string page = report(12);
  // The page is searched without conversion, as ASCII characters have the same bytes in GB2312.
  EXPECT_NE(page.find("<td width=8%>&lt;b&gt;A&amp;B&lt;/b&gt;</td>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

TEST_F(ReportTest, ReportFileFunctions) {
  f.write();
  f.open();
  std::string path = f.path("r.htm");
  EXPECT_EQ(OpenHtmFd(99, path.c_str()), 1);  // unknown kind: nothing done
  EXPECT_EQ(WriteHtml(99, "x"), 0);
  EXPECT_EQ(CloseHtmFd(99), 0);
  ASSERT_EQ(OpenHtmFd(14, path.c_str()), 1);
  EXPECT_EQ(WriteHtml(14, "ab"), 1);
  // An empty text reports 0 and writes nothing, but the file stays open for the next call.
  EXPECT_EQ(WriteHtml(14, ""), 0);
  EXPECT_EQ(WriteHtml(14, "cd"), 1);
  EXPECT_EQ(CloseHtmFd(14), 1);
  EXPECT_EQ(readText(path), "abcd");
  EXPECT_EQ(WriteHtml(14, "ef"), 0);  // closed
  EXPECT_EQ(OpenHtmFd(12, (f.dir() + "no/such/dir/r.htm").c_str()), 0);
  // Missing rules are refused with 0.
  EXPECT_EQ(OutAttAbnorhtm(nullptr, D, D), 0);
}

TEST_F(ReportTest, DayCellIntoBoundedBuffer) {
  f.punch(9, at(0, 8, 6), 0);
  f.write();
  f.open();
  std::string cell = dayCellText({"08:06"});
  // Room for the two bytes already there, the cell and the terminating zero.
  std::vector<char> buf(cell.size() + 3, 'x');
  // Three bytes, so the zero is copied too; the function appends at the end of the string it
  // finds.
  std::memcpy(buf.data(), "ab", 3);
  // One byte short, as the terminator no longer fits: the call returns -1. With the full size it
  // returns the whole length, including the "ab".
  EXPECT_EQ(GetDayAttLog2(9, D, D + 86399, buf.data(), static_cast<int>(cell.size()) + 2), -1);
  EXPECT_STREQ(buf.data(), "ab");  // unchanged when it does not fit
  EXPECT_EQ(GetDayAttLog2(9, D, D + 86399, buf.data(), static_cast<int>(buf.size())),
            static_cast<int>(cell.size() + 2));
  EXPECT_EQ(std::string(buf.data()), "ab" + cell);
  // The punch is at 08:06, yet a period from D to D finds it, so the end day is taken as a whole.
  EXPECT_EQ(FDB_HaveAttLog(9, D, D), 1);
  EXPECT_EQ(FDB_HaveAttLog(9, D + 86400, D + 5 * 86400), 0);
  EXPECT_EQ(FDB_HaveAttLog(8, D, D), 0);
}

TEST_F(ReportTest, NoUserFileWritesNoLogPage) {
  f.write();
  // Only the user path is wrong, pointing into a directory that does not exist. The rules still
  // load, which write() needs.
  Openattdb(f.logPath().c_str(), (f.dir() + "missing/u.dat").c_str(), f.deptPath().c_str(),
            f.classPath().c_str(), f.rulesPath().c_str(), f.dir().c_str());
  Initssratt();
  // write() also expects the report function to return 1, so a run without users is a success with
  // an empty page.
  EXPECT_EQ(write(11, D), "");
}

}  // namespace
