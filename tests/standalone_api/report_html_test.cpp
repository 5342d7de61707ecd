// Report data from a simulated terminal with text ids: the attendance log,
// the user table and the report sets saved as files byte for byte, and the
// attendance engine's HTML report written over those files.
#include <cstring>

#include "files_fixture.h"
#include "terminal_time.h"

namespace ovx::test {
namespace {

uint32_t at(int y, int mo, int d, int h, int mi) {
  return sim::term::encodeDeviceTime(sim::term::DateTime{y, mo, d, h, mi, 0});
}

std::string textOf(const std::string& path) {
  Bytes b;
  readBytes(path, &b);
  return std::string(b.begin(), b.end());
}

class ReportTest : public ApiNetTest {
 protected:
  void SetUp() override {
    ApiNetTest::SetUp();
    sim.setUserForm(sim::UserForm::Text72);
    sim.setAttLogForm(sim::AttLogForm::Text40);
    for (const auto& [pin, id, name] : {std::tuple<uint16_t, const char*, const char*>{1, "1001", "Ada"},
                                        {2, "1002", "Bob"}}) {
      sim::TerminalUser u{};
      u.pin = pin;
      u.userId = id;
      u.name = name;
      sim.addUser(u);
    }
    sim.addAttLog({1, at(2024, 3, 1, 8, 2), 1, 0, 0});
    sim.addAttLog({1, at(2024, 3, 1, 17, 31), 1, 1, 0});
    sim.addAttLog({2, at(2024, 3, 1, 9, 15), 1, 0, 0});
  }
  ScratchDir dir;
};

TEST_P(ReportTest, SavedSetsAndTheHtmlReport) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  const std::string logs = dir.file("att.dat"), users = dir.file("user.dat"),
                    rules = dir.file("rules.dat"), depts = dir.file("dept.dat"),
                    shifts = dir.file("class.dat");
  // Nothing held yet.
  EXPECT_EQ(X_SSR_SaveDate(h, logs.c_str(), 1), 0);
  EXPECT_EQ(X_SSR_SaveDate(h, rules.c_str(), 3), 0);
  EXPECT_EQ(X_SSR_SaveDate(h, logs.c_str(), 9), 0);

  ASSERT_EQ(X_ReadLog(h, 1), 1);
  ASSERT_EQ(X_SSR_SaveDate(h, logs.c_str(), 1), 1);
  Bytes saved;
  ASSERT_TRUE(readBytes(logs, &saved));
  ASSERT_EQ(saved.size(), 3u * 40);
  EXPECT_EQ(saved[0] | saved[1] << 8, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[2])), "1001");

  ASSERT_EQ(X_ReadUserInfo(h), 1);
  ASSERT_EQ(X_SSR_SaveDate(h, users.c_str(), 2), 1);
  ASSERT_TRUE(readBytes(users, &saved));
  ASSERT_EQ(saved.size(), 2u * 72);
  // After one user was enumerated, the rest of the table from the cursor on,
  // never past its end.
  {
    int pin = 0, privilege = 0, enabled = 0, card = 0, group = 0, zones[4];
    char id[32] = {}, name[32] = {}, password[16] = {};
    ASSERT_EQ(SSR_X_GetUserInfo(h, &pin, id, name, &privilege, &enabled, password, &card, &group,
                                zones),
              1);
    const std::string rest = dir.file("rest.dat");
    ASSERT_EQ(X_SSR_SaveDate(h, rest.c_str(), 2), 1);
    Bytes tail;
    ASSERT_TRUE(readBytes(rest, &tail));
    EXPECT_EQ(tail, Bytes(saved.begin() + 72, saved.end()));
  }

  // Report sets: each read keeps its own records for saving.
  const Bytes department = patternBytes(2 * 44, 1), shift = patternBytes(3 * 60, 2);
  sim.setReportSet(36, department);
  sim.setReportSet(37, shift);
  ASSERT_EQ(X_SSR_ReadDPT(h), 1);
  ASSERT_EQ(X_SSR_ReadTurn(h), 1);
  ASSERT_EQ(X_SSR_ReadAttRule(h), 1);
  EXPECT_EQ(X_SSR_SaveDate(h, rules.c_str(), 3), 0);  // the terminal has no rules
  ASSERT_EQ(X_SSR_SaveDate(h, depts.c_str(), 4), 1);
  ASSERT_EQ(X_SSR_SaveDate(h, shifts.c_str(), 5), 1);
  ASSERT_TRUE(readBytes(depts, &saved));
  EXPECT_EQ(saved, department);
  ASSERT_TRUE(readBytes(shifts, &saved));
  EXPECT_EQ(saved, shift);
  EXPECT_EQ(X_SSR_SaveDate(h, logs.c_str(), 1), 0);  // the log set in the bulk buffer is gone

  const std::string out = dir.path() + "/";
  const std::string html = dir.file("log.htm");
  ASSERT_EQ(X_SSR_OutPutHtml(h, "", logs.c_str(), users.c_str(), depts.c_str(), shifts.c_str(),
                             2024, 3, 1, 0, 0, 0, 2024, 3, 1, 23, 59, 59, html.c_str(), out.c_str(),
                             rules.c_str(), 1, "March"),
            1);
  const std::string page = textOf(html);
  EXPECT_NE(page.find("March"), std::string::npos) << page;
  EXPECT_NE(page.find("Ada"), std::string::npos) << page;
  EXPECT_NE(page.find("08:02"), std::string::npos) << page;
  EXPECT_NE(page.find("17:31"), std::string::npos) << page;
  EXPECT_NE(page.find("09:15"), std::string::npos) << page;

  // One user by text id (the punch log lists the log file whole).
  const std::string one = dir.file("one.htm");
  ASSERT_EQ(X_SSR_OutPutHtml(h, "1002", logs.c_str(), users.c_str(), depts.c_str(),
                             shifts.c_str(), 2024, 3, 1, 0, 0, 0, 2024, 3, 1, 23, 59, 59,
                             one.c_str(), out.c_str(), rules.c_str(), 1, "Bob only"),
            1);
  const std::string onePage = textOf(one);
  EXPECT_NE(onePage.find("09:15"), std::string::npos) << onePage;
  const std::string stats = dir.file("stats.htm");
  ASSERT_EQ(X_SSR_OutPutHtml(h, "", logs.c_str(), users.c_str(), depts.c_str(), shifts.c_str(),
                             2024, 3, 1, 0, 0, 0, 2024, 3, 1, 23, 59, 59, stats.c_str(),
                             out.c_str(), rules.c_str(), 3, ""),
            1);
  // Statistics over the period (no shifts scheduled here: a table head only).
  const std::string statsPage = textOf(stats);
  EXPECT_NE(statsPage.find("03-01"), std::string::npos) << statsPage;
  EXPECT_NE(statsPage.find("</html>"), std::string::npos) << statsPage;
  EXPECT_EQ(X_SSR_OutPutHtml(h, "9999", logs.c_str(), users.c_str(), depts.c_str(),
                             shifts.c_str(), 2024, 3, 1, 0, 0, 0, 2024, 3, 1, 23, 59, 59,
                             one.c_str(), out.c_str(), rules.c_str(), 1, ""),
            0);
  sim.ackError(35, 1);
  EXPECT_EQ(X_SSR_ReadAttRule(h), 0);  // a plain refusal
}

INSTANTIATE_TEST_SUITE_P(Net, ReportTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

TEST(SaveDataToFile, ReplacesTheFileOrFails) {
  ScratchDir dir;
  const std::string path = dir.file("f.bin");
  const Bytes big = patternBytes(5000, 1), small = patternBytes(10, 2);
  EXPECT_EQ(SaveDataToFile(path.c_str(), big.data(), 5000), 5000);
  EXPECT_EQ(SaveDataToFile(path.c_str(), small.data(), 10), 10);
  Bytes got;
  ASSERT_TRUE(readBytes(path, &got));
  EXPECT_EQ(got, small);  // replaced, not overwritten in place
  EXPECT_EQ(SaveDataToFile(path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(SaveDataToFile(nullptr, small.data(), 10), -1);
  EXPECT_EQ(SaveDataToFile(path.c_str(), small.data(), -1), -1);
  EXPECT_EQ(SaveDataToFile(path.c_str(), nullptr, 5), -1);
  EXPECT_EQ(SaveDataToFile(dir.file("no/such/f").c_str(), small.data(), 10), -1);
}

}  // namespace
}  // namespace ovx::test
