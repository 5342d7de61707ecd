// The attendance store from fuzz bytes: the five input files are cut from
// the input, opened, and one report run is made over them.
//   byte 0     flags: bit 0 write the three reports, bit 1 user-number width
//              5 (sorted user lists) instead of 9, bit 2 a second run over
//              the same files
//   byte 1     period length in days (low 6 bits)
//   bytes 2-5  period start (u32, device time)
//   then five sections, each a u16 byte count and that many bytes (cut to
//   what is left): log, user, department, time-class and rules file.
// The run: Openattdb, Initssratt, the look-ups, the calculation for the
// first users of the user list, the reports, SSRfree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "att_fuzz_checks.h"
#include "att_fuzz_dir.h"
#include "attendance/att_pin2width.h"
#include "ovx/attendance.h"

namespace {

constexpr int kMaxUsers = 4;

struct Cursor {
  const uint8_t* p;
  size_t n;
  // The next section: its u16 count, then the bytes.
  std::pair<const uint8_t*, size_t> section() {
    if (n < 2) return {p, 0};
    size_t len = static_cast<size_t>(p[0] | (p[1] << 8));
    p += 2;
    n -= 2;
    if (len > n) len = n;
    const uint8_t* start = p;
    p += len;
    n -= len;
    return {start, len};
  }
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void lookUps(const _SSRUser_& u) {
  _DEPT dept;
  GetDeptByid(u.Group, &dept);
  for (uint16_t slot : u.TimeClass) {
    _TimeClass tc;
    if (GetSchByid(slot, &tc) == 1) check(tc.Id == slot);
  }
  _SSRUser_ copy;
  const _SSRUser_* found = FDB_GetUser(u.PIN, &copy);
  check(found != nullptr && found->PIN == u.PIN && copy.PIN == u.PIN);
}

// The user's punches of the period: in it, the user's, time-ordered.
void punches(uint16_t pin, uint32_t start, uint32_t end) {
  static _SSRAttLog_ logs[64];
  const int n = FDB_GetAttLog(pin, start, end, logs, 64);
  check(n >= 0 && n <= 64);
  for (int i = 0; i < n; ++i) {
    check(logs[i].PIN == pin && logs[i].Time != 0 && logs[i].Time >= start && logs[i].Time <= end);
    if (i > 0) check(logs[i - 1].Time <= logs[i].Time);
  }
}

// Users of the list: none empty, one department when asked for, ascending
// numbers when the width is 5.
void checkList(const _SSRUserNode_* list, int group, bool sorted) {
  for (const _SSRUserNode_* n = list; n != nullptr; n = n->Next) {
    check(n->User.PIN != 0);
    if (group != 0) check(n->User.Group == static_cast<uint8_t>(group));
    if (sorted && n->Next != nullptr) check(n->User.PIN <= n->Next->User.PIN);
  }
}

void freeList(_SSRUserNode_* list) {
  while (list != nullptr) {
    _SSRUserNode_* next = list->Next;
    std::free(list);
    list = next;
  }
}

void reports(uint32_t start, uint32_t end) {
  _TAttRules rules{};
  ReadAttRule(&rules);
  const std::string& dir = ovx::fuzz::scratchDir();
  if (OpenHtmFd(12, (dir + "abnormity.htm").c_str()) == 1) OutAttAbnorhtm(&rules, start, end);
  if (OpenHtmFd(13, (dir + "statistics.htm").c_str()) == 1) OutAttStathtm(&rules, start, end);
  if (OpenHtmFd(11, (dir + "punches.htm").c_str()) == 1) OutputAttLogRep2("x", start, end);
  char cell[256] = "";
  GetDayAttLog2(0, start, start + 86399, cell, sizeof cell);
  char tiny[8] = "ab";  // no day cell fits: refused, buffer unchanged
  check(GetDayAttLog2(0, start, start + 86399, tiny, sizeof tiny) == -1 && std::strcmp(tiny, "ab") == 0);
}

void oneRun(const std::string* paths, bool withReports, bool sorted, uint32_t start, uint32_t end) {
  check(Openattdb(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), paths[3].c_str(),
                  paths[4].c_str(), ovx::fuzz::scratchDir().c_str()) == 1);
  check(Initssratt() == 1);
  for (char k : {'i', 'o', '0', '1', 'I'}) IsSpecialType(k);
  _SSRUserNode_* list = GetUsermestolb(0);
  checkList(list, 0, sorted);
  if (list != nullptr && list->User.Group != 0) {
    _SSRUserNode_* group = GetUsermestolb(list->User.Group);
    check(group != nullptr);
    checkList(group, list->User.Group, sorted);
    freeList(group);
  }
  int done = 0;
  for (_SSRUserNode_* n = list; n != nullptr && done < kMaxUsers; n = n->Next, ++done) {
    lookUps(n->User);
    punches(n->User.PIN, start, end);
    Calcssruseratt(n->User.PIN, start, end);
    FDB_HaveAttLog(n->User.PIN, start, end);
  }
  freeList(list);
  if (withReports) reports(start, end);
  SSRfree();
  ovx::fuzz::checkDerivedFiles(ovx::fuzz::scratchDir());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 200000) return 0;
  const uint8_t flags = data[0];
  const uint32_t days = data[1] & 63;
  uint32_t start;
  std::memcpy(&start, data + 2, 4);  // byte order does not matter here
  const uint64_t end64 = static_cast<uint64_t>(start) + static_cast<uint64_t>(days) * 86400;
  const uint32_t end = end64 > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end64);
  ovx::att::setPin2Width((flags & 2) ? 5 : 9);

  Cursor c{data + 6, size - 6};
  static const char* const kNames[5] = {"attlog.dat", "user.dat", "dept.dat", "timeclass.dat",
                                        "rules.dat"};
  std::string paths[5];
  for (int i = 0; i < 5; ++i) {
    auto s = c.section();
    paths[i] = ovx::fuzz::putFile(kNames[i], s.first, s.second);
  }
  const bool sorted = (flags & 2) != 0;
  oneRun(paths, (flags & 1) != 0, sorted, start, end);
  if (flags & 4) oneRun(paths, (flags & 1) != 0, sorted, start, end);
  return 0;
}
