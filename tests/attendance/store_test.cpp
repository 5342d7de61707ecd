// Attendance store: files, rules, look-ups, user list and punch loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "attendance/att_files_fixture.h"
#include "attendance/att_pin2width.h"
#include "ovx/attendance.h"

namespace {

using namespace ovx::test::att;

// There is no common set-up: each test fills f and opens the run itself, while TearDown closes
// whatever is still open.
class StoreTest : public ::testing::Test {
 protected:
  void TearDown() override { SSRfree(); }
  AttFiles f;
};

TEST_F(StoreTest, StatusCodesMapToPunchKinds) {
  // The index is the status code. Codes 6 and 7 give N, the same as values outside the table.
  const char expected[] = {'I', 'O', 'T', 'B', 'i', 'o', 'N', 'N'};
  for (int code = 0; code < 8; ++code) EXPECT_EQ(FormatssrStatus(code), expected[code]) << code;
  EXPECT_EQ(FormatssrStatus(-1), 'N');
  EXPECT_EQ(FormatssrStatus(255), 'N');
}

TEST_F(StoreTest, RulesLoadAndShortRulesFileKeepsPrevious) {
  RulesSetup setup;
  setup.company = "First";
  setup.lateMinutes = 11;
  f.rules = rulesRecord(setup);
  f.users = userRecord(1, "A", 0, {1, 0, 0, 0}, "1");
  f.classes = classRecord(1, "C", 8, 0, 17, 0);
  f.write();
  f.open();
  _TAttRules r{};
  ASSERT_EQ(ReadAttRule(&r), 1);
  EXPECT_STREQ(r.CompanyName, "First");
  EXPECT_EQ(r.NoInRule, 1);  // read as stored; only the engine's copy is cleared
  EXPECT_EQ(LoadAttRule(), 1);
  SSRfree();

  // 135 bytes: not a rules record.
  Bytes shorter = f.rules;
  shorter.resize(135);
  writeFile(f.rulesPath(), shorter);
  f.open();
  EXPECT_EQ(ReadAttRule(&r), 0);
  EXPECT_EQ(LoadAttRule(), 0);
  // The shift carries the late tolerance it was built with, which shows the rules in force. They
  // came from the first run and have outlived SSRfree and the failed load.
  _ScheduleShift* s = GetEasyWorkTime(1, 0, 86399, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ShLateTol, 11);  // the rules of the last good load stay
  SSRfree();

  // A missing rules file is created empty and reads as no rules.
  std::filesystem::remove(f.rulesPath());
  f.open();
  EXPECT_EQ(ReadAttRule(&r), 0);
  EXPECT_EQ(ReadAttRule(nullptr), 0);
}

TEST_F(StoreTest, DepartmentBeyondSixteenthRecordIsNotFound) {
  // Only the first 16 records are searched, so number 17 is in the file but is not found.
  for (int i = 1; i <= 17; ++i) append(f.depts, deptRecord(static_cast<std::uint8_t>(i), "D" + std::to_string(i)));
  f.write();
  f.open();
  _DEPT d{};
  ASSERT_EQ(GetDeptByid(16, &d), 1);
  EXPECT_STREQ(d.Name, "D16");
  EXPECT_EQ(GetDeptByid(17, &d), 0);
  // 16 + 256 is 272, and its low 8 bits are 16 again.
  EXPECT_EQ(GetDeptByid(16 + 256, &d), 1);  // low 8 bits compared
}

TEST_F(StoreTest, UserAndClassLookupsFindFirstRecord) {
  append(f.users, userRecord(7, "Seven", 1, {1, 0, 0, 0}, "0007"));
  // Two users and two classes share a number here; the first record in the file has to win.
  append(f.users, userRecord(7, "Second", 1, {2, 0, 0, 0}, "0007b"));
  append(f.classes, classRecord(3, "Day", 8, 0, 17, 0));
  append(f.classes, classRecord(3, "Other", 9, 0, 18, 0));
  f.write();
  f.open();
  _SSRUser_ u{};
  // 65543 has the low 16 bits 7. The returned record and the copy in u must hold the same bytes.
  const _SSRUser_* got = FDB_GetUser(7 + 65536, &u);  // low 16 bits compared
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(u.Name, "Seven");
  EXPECT_EQ(std::memcmp(got, &u, sizeof u), 0);
  EXPECT_EQ(FDB_GetUser(8, &u), nullptr);
  _TimeClass c{};
  ASSERT_EQ(GetSchByid(3, &c), 1);
  EXPECT_EQ(std::string(c.Name, 3), "Day");
  EXPECT_EQ(GetSchByid(4, &c), 0);
}

TEST_F(StoreTest, TruncatedTablesReadOnlyWholeRecords) {
  append(f.users, userRecord(1, "One", 0, {1, 0, 0, 0}, "1"));
  // The filler doubles as a marker: if the partial record were read, its number would be 0xEEEE,
  // which is looked up below. The punch tail does the same with 0x0101.
  f.users.resize(f.users.size() + 71, 0xEE);  // a partial second record
  f.punch(1, devTime(2024, 3, 1, 8, 0));
  f.logs.resize(f.logs.size() + 39, 0x01);  // a partial second punch
  f.classes = classRecord(1, "C", 8, 0, 17, 0);
  f.classes.resize(19);                 // not even one class record
  f.write();
  f.open();
  EXPECT_NE(FDB_GetUser(1, nullptr), nullptr);
  EXPECT_EQ(FDB_GetUser(0xEEEE, nullptr), nullptr);
  _SSRAttLog_ logs[4];
  EXPECT_EQ(FDB_GetAttLog(1, 0, 0xFFFFFFFFu, logs, 4), 1);
  EXPECT_EQ(FDB_GetAttLog(0x0101, 0, 0xFFFFFFFFu, logs, 4), 0);
  EXPECT_EQ(GetSchByid(1, nullptr), 0);
}

TEST_F(StoreTest, UserListSkipsEmptySlotsFiltersGroupAndSorts) {
  append(f.users, userRecord(0, "Empty", 0, {1, 0, 0, 0}, ""));
  // 0x9000 would be negative as a signed 16-bit number and sort first. It is expected last, so
  // numbers compare as unsigned.
  append(f.users, userRecord(0x9000, "Big", 2, {0, 0, 0, 0}, "a"));
  append(f.users, userRecord(5, "Five", 1, {0, 0, 0, 0}, "b"));
  append(f.users, userRecord(5, "FiveAgain", 2, {0, 0, 0, 0}, "c"));
  append(f.users, userRecord(3, "Three", 2, {0, 0, 0, 0}, "d"));
  f.write();
  f.open();
  // The caller owns the list and releases each node with free, so Next has to be read before the
  // node goes.
  auto names = [](_SSRUserNode_* head) {
    std::vector<std::string> out;
    while (head != nullptr) {
      out.emplace_back(head->User.Name);
      _SSRUserNode_* next = head->Next;
      std::free(head);
      head = next;
    }
    return out;
  };
  // Group 0 selects everybody. The two users numbered 5 stay in file order, and the slot with
  // number 0 is left out.
  EXPECT_EQ(names(GetUsermestolb(0)),
            (std::vector<std::string>{"Three", "Five", "FiveAgain", "Big"}));
  // 258 has the low 8 bits 2, so this selects group 2.
  EXPECT_EQ(names(GetUsermestolb(2 + 256)), (std::vector<std::string>{"Three", "FiveAgain", "Big"}));
  ovx::att::setPin2Width(9);  // other widths keep file order
  EXPECT_EQ(names(GetUsermestolb(0)),
            (std::vector<std::string>{"Big", "Five", "FiveAgain", "Three"}));
  // The width outlives this test's run, so it is put back to 5 for the tests that follow in the
  // same process.
  ovx::att::setPin2Width(5);
}

TEST_F(StoreTest, OnlyEmptyUserGivesNoList) {
  f.users = userRecord(0, "Nobody", 0, {1, 0, 0, 0}, "");
  f.write();
  f.open();
  EXPECT_EQ(GetUsermestolb(0), nullptr);
}

TEST_F(StoreTest, PunchesLoadTimeOrderedWithinPeriodAndLimit) {
  std::uint32_t d = devTime(2024, 3, 1);
  // The punches of user 1 are stored out of order, and the period includes both ends: d - 1 and d
  // + 86400 fall just outside.
  f.punch(1, d + 500, 1);
  f.punch(2, d + 100, 0);
  f.punch(1, d + 300, 0);
  f.punch(1, 0, 0);            // empty record
  f.punch(1, d + 86400, 0);    // outside
  f.punch(1, d + 400, 6);
  f.punch(1, d - 1, 0);        // outside
  f.write();
  f.open();
  _SSRAttLog_ logs[8];
  ASSERT_EQ(FDB_GetAttLog(1, d, d + 86399, logs, 8), 3);
  std::uint32_t times[3];
  // The time sits at byte 27 of the record, which is not a multiple of 4, so it is copied out
  // bytewise.
  for (int i = 0; i < 3; ++i) std::memcpy(&times[i], reinterpret_cast<const char*>(&logs[i]) + 27, 4);
  EXPECT_EQ(times[0], d + 300);
  EXPECT_EQ(times[1], d + 400);
  EXPECT_EQ(times[2], d + 500);
  EXPECT_EQ(FDB_GetAttLog(1, d, d + 86399, logs, 2), 2);   // stops at max
  // The three punches of user 1 and the one of user 2. The record with time 0 is not counted here
  // either.
  EXPECT_EQ(FDB_GetAttLog(0, d, d + 86399, logs, 8), 4);   // user 0: everybody
  EXPECT_EQ(FDB_GetAttLog(1, d, d + 86399, logs, 0), 0);
  EXPECT_EQ(FDB_GetAttLog(1, d, d + 86399, nullptr, 8), 0);
}

TEST_F(StoreTest, DerivedFilesRecreatedPerRunInOwnDirectory) {
  AttFiles second;
  f.users = userRecord(1, "A", 0, {1, 0, 0, 0}, "1");
  f.classes = classRecord(1, "C", 8, 0, 17, 0);
  std::uint32_t d = devTime(2024, 3, 1);
  // An arrival without a departure, which gives one abnormity record once the day is calculated.
  f.punch(1, d + 8 * 3600);
  f.write();
  f.open();
  Calcssruseratt(1, d, d);
  SSRfree();
  ASSERT_EQ(f.abnormities().size(), 1u);

  // The same input files, but another directory for the derived ones. No calculation follows, so
  // the four files there must exist and be empty.
  Openattdb(f.logPath().c_str(), f.userPath().c_str(), f.deptPath().c_str(),
            f.classPath().c_str(), f.rulesPath().c_str(), second.dir().c_str());
  Initssratt();
  SSRfree();
  EXPECT_EQ(f.abnormities().size(), 1u);  // the first directory is left alone
  for (const char* name : {"RecAbnormite.dat", "attexception.dat", "AttAbnormite.dat", "AttDay.dat"}) {
    EXPECT_TRUE(std::filesystem::exists(second.path(name))) << name;
    EXPECT_EQ(std::filesystem::file_size(second.path(name)), 0u) << name;
  }
}

TEST_F(StoreTest, SecondThreadCannotOpenWhileRunIsOpen) {
  f.users = userRecord(1, "A", 0, {1, 0, 0, 0}, "1");
  f.write();
  f.open();
  // launch::async forces a second thread. A deferred call would run on this thread inside get()
  // and would count as the owner.
  auto other = std::async(std::launch::async, [&] {
    int opened = Openattdb(f.logPath().c_str(), f.userPath().c_str(), f.deptPath().c_str(),
                           f.classPath().c_str(), f.rulesPath().c_str(), f.dir().c_str());
    bool user = FDB_GetUser(1, nullptr) != nullptr;
    SSRfree();  // not the owner: must not end the run
    return std::make_pair(opened, user);
  });
  // get() waits for the other thread, so its SSRfree is over before the owner's run is checked.
  auto [opened, user] = other.get();
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(user);
  EXPECT_NE(FDB_GetUser(1, nullptr), nullptr);  // the owner's run is intact
  SSRfree();
  // Once the owner has ended its run, a different thread can open one.
  auto after = std::async(std::launch::async, [&] {
    int ok = Openattdb(f.logPath().c_str(), f.userPath().c_str(), f.deptPath().c_str(),
                       f.classPath().c_str(), f.rulesPath().c_str(), f.dir().c_str());
    SSRfree();
    return ok;
  });
  EXPECT_EQ(after.get(), 1);
}

TEST_F(StoreTest, CallsWithoutOpenStoreFindNothing) {
  // Closing with no run open has to be tolerated, as the fixtures do it after tests that closed
  // their run themselves.
  SSRfree();
  EXPECT_EQ(FDB_GetUser(1, nullptr), nullptr);
  EXPECT_EQ(GetSchByid(1, nullptr), 0);
  EXPECT_EQ(GetDeptByid(1, nullptr), 0);
  EXPECT_EQ(GetUsermestolb(0), nullptr);
  EXPECT_EQ(Calcssruseratt(1, 0, 100), 0);
}

}  // namespace
