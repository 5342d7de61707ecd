// The three reports opened in headless Chromium: the GB2312 page is decoded,
// the title and the table rows render, and a screenshot is kept under the
// build directory (test-artefacts/attendance/).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "attendance/report_fixture.h"

namespace {

using namespace ovx::test::att;
namespace fs = std::filesystem;

// Midnight of the first day of the period; the fixture's shifts and punches are offsets from it in
// seconds.
const std::uint32_t D = devTime(2024, 5, 10);
std::uint32_t at(int day, int h, int m) { return D + static_cast<std::uint32_t>(day * 86400 + h * 3600 + m * 60); }

// The browser: $OVX_CHROMIUM, else chromium or chromium-browser on PATH.
std::optional<std::string> findChromium() {
  // An empty value counts as unset. A value that names no executable file ends the search without
  // trying PATH, so the tests skip instead of using another browser.
  if (const char* env = std::getenv("OVX_CHROMIUM"); env != nullptr && *env != 0) {
    if (::access(env, X_OK) == 0) return std::string(env);
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The name is the outer loop, so chromium in the last directory still wins over chromium-browser
  // in the first.
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::size_t start = 0;
    // For "/usr/bin:/bin" start goes 0, 9, 14, and 14 is past the length 13. An empty entry has
    // end equal to start and is passed over.
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return std::nullopt;
}

// finished means the process was reaped before the deadline, not that it succeeded: a failed execv
// exits with 127 and still counts. status is the raw wait status and stays -1 when pipe or fork
// fails.
struct RunResult {
  bool finished = false;
  int status = -1;
  std::string out;
};

// Runs the browser with a bounded run time, collecting its standard output.
RunResult runBounded(const std::vector<std::string>& args, int timeoutMs) {
  RunResult r;
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return r;
  std::vector<char*> argv;
  // The pointers borrow the text of args. They are built before the fork, so the child has only
  // system calls left to make.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  // The child leads its own process group, so that kill(-pid) below also reaches the helpers it
  // starts.
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 2);
    ::close(pipeFd[0]);
    ::setpgid(0, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  if (pid < 0) {
    ::close(pipeFd[0]);
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[65536];
  // Reading ends at end of file, which comes only when every copy of the write end is closed; the
  // parent has to close its own first.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{pipeFd[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    // A timeout or an interrupted poll goes round again, where the time left is worked out anew
    // and ends the loop at the deadline.
    if (n <= 0) continue;
    ssize_t got = ::read(pipeFd[0], buf, sizeof buf);
    if (got <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(got));
  }
  ::close(pipeFd[0]);
  // The output is complete; give the browser the rest of the time to exit.
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t w = ::waitpid(pid, &r.status, WNOHANG);
    if (w == pid) {
      r.finished = true;
      break;
    }
    ::usleep(20000);
  }
  // The blocking waitpid after the kill reaps the child, so no zombie is left behind.
  if (!r.finished) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &r.status, 0);
  }
  ::kill(-pid, SIGKILL);  // stray helper processes of the browser's group
  return r;
}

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

  std::vector<std::string> browserArgs(const std::string& profile) {
    std::vector<std::string> a = {*browser_, "--headless", "--disable-gpu", "--disable-quic",
                                  "--no-first-run", "--disable-background-networking",
                                  "--disable-component-update", "--disable-sync",
                                  "--user-data-dir=" + profile,
                                  // No name resolves: the page is local, nothing else is fetched.
                                  "--host-resolver-rules=MAP * ~NOTFOUND"};
    // Chromium refuses to start as root while its sandbox is on.
    if (::geteuid() == 0) a.push_back("--no-sandbox");
    return a;
  }

  // Rendered DOM of the page, and a screenshot of it next to the page.
  std::string render(const std::string& page, const std::string& png) {
    // The page is loaded twice, once for the DOM and once for the image, each time with an emptied
    // profile so that no state carries over.
    fs::path profile = artefacts_ / ("profile-" + fs::path(png).stem().string());
    fs::remove_all(profile);
    fs::create_directories(profile);
    std::string url = "file://" + page;
    auto dump = browserArgs(profile.string());
    dump.push_back("--dump-dom");
    dump.push_back(url);
    RunResult dom = runBounded(dump, 60000);
    EXPECT_TRUE(dom.finished) << "browser did not finish in time";

    fs::remove_all(profile);
    fs::create_directories(profile);
    auto shot = browserArgs(profile.string());
    shot.push_back("--window-size=1200,700");
    shot.push_back("--screenshot=" + (artefacts_ / png).string());
    shot.push_back(url);
    // An image from an earlier run would otherwise satisfy the checks below even if the browser
    // wrote none.
    fs::remove(artefacts_ / png);
    RunResult s = runBounded(shot, 60000);
    EXPECT_TRUE(s.finished) << "browser did not finish in time";
    std::string bytes = readText((artefacts_ / png).string());
    EXPECT_GT(bytes.size(), 1000u) << "no screenshot";
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    fs::remove_all(profile);
    return dom.out;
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
